#include "flow_editor/widget/palette_column.h"

#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PaletteColumn::PaletteColumn(FlowPolicySet &policy, QWidget *parent, const menu::Theme &theme)
    : QScrollArea(parent), fill_(theme.fill) {
  setObjectName(QStringLiteral("paletteColumn"));
  setFixedWidth(kWidth);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("paletteColumnContent"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(12);
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  const QString titles[2] = {QStringLiteral("| 基础图形"), QStringLiteral("| 注释、泳道、时序")};
  for (int i = 0; i < 2; ++i) {
    headings_[i] = new QLabel(titles[i], content);
    headings_[i]->setObjectName(QStringLiteral("paletteHeading"));
    headings_[i]->setTextFormat(Qt::PlainText);
    headings_[i]->setFont(f);
    QPalette hp = headings_[i]->palette();
    hp.setColor(QPalette::WindowText, QColor::fromRgba(theme.ink));
    if (hp != headings_[i]->palette()) headings_[i]->setPalette(hp);
  }
  basic_ = new DraggableMenu(policy, content, theme);
  other_ = new DraggableMenuOther(policy, content, theme);
  column->addWidget(headings_[0]);
  column->addWidget(basic_);
  column->addWidget(headings_[1]);
  column->addWidget(other_);
  column->addStretch();
  setWidget(content);
  // The rounded box is painted; the corners show what lies beneath.
  content->setAutoFillBackground(false);  // setWidget turned it on
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  shadow_ = new QGraphicsDropShadowEffect(this);
  shadow_->setBlurRadius(6);
  shadow_->setOffset(0, 0);
  shadow_->setColor(Qt::black);
  setGraphicsEffect(shadow_);
}

void PaletteColumn::setShadowColor(const QColor &color) {
  const QColor c = color.isValid() ? color : QColor(Qt::black);
  if (shadow_->color() != c) shadow_->setColor(c);
}

void PaletteColumn::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(fill_));
  p.drawRoundedRect(QRectF(viewport()->rect()), 6, 6);
}

void PaletteColumn::setTheme(const menu::Theme &theme) {
  basic_->setTheme(theme);
  other_->setTheme(theme);
  for (QLabel *heading : headings_) {
    QPalette hp = heading->palette();
    hp.setColor(QPalette::WindowText, QColor::fromRgba(theme.ink));
    if (hp != heading->palette()) heading->setPalette(hp);
  }
  if (fill_ == theme.fill) return;
  fill_ = theme.fill;
  viewport()->update();
}
