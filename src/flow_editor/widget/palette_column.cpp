#include "flow_editor/widget/palette_column.h"

#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"

#include <QLabel>
#include <QVBoxLayout>

PaletteColumn::PaletteColumn(MyPolicySet &policy, QWidget *parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("paletteColumn"));
  setFixedWidth(kWidth);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("paletteColumnContent"));
  content->setAutoFillBackground(false);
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
  }
  basic_ = new DraggableMenu(policy, content);
  other_ = new DraggableMenuOther(policy, content);
  column->addWidget(headings_[0]);
  column->addWidget(basic_);
  column->addWidget(headings_[1]);
  column->addWidget(other_);
  column->addStretch();
  setWidget(content);
  viewport()->setAutoFillBackground(true);
}

void PaletteColumn::setTheme(const menu::Theme &theme) {
  basic_->setTheme(theme);
  other_->setTheme(theme);
  for (QLabel *heading : headings_) {
    QPalette hp = heading->palette();
    hp.setColor(QPalette::WindowText, QColor::fromRgba(theme.ink));
    if (hp != heading->palette()) heading->setPalette(hp);
  }
  QPalette p = viewport()->palette();
  if (p.color(QPalette::Window).rgba() == theme.fill) return;
  p.setColor(QPalette::Window, QColor::fromRgba(theme.fill));
  viewport()->setPalette(p);
}
