/*
 * Stacks two headings and two fixed-height palettes in one column inside a scroll area, since
 * together they can be taller than the menu. Colours arrive later through setColors as a single
 * style sheet, whose selectors match the object names given in the constructor, so a renamed
 * object loses its colours.
 */
#include "note_page/shape_menu.h"

#include "note_page/flow_palettes.h"
#include "ui_kit/thin_scroll_bar.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ShapeMenu::ShapeMenu(MyPolicySet *flow, QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("shapeMenu"));
  setFixedWidth(kWidth);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 6, 0, 6);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("shapeMenuScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);
  outer->addWidget(scroll_);
  // Has no parent at first; setWidget at the end of the constructor gives it to the scroll area,
  // which then owns it.
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("shapeMenuContent"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(8, 4, 8, 4);
  column->setSpacing(6);
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  const QString titles[2] = {QStringLiteral("| 基础图形"), QStringLiteral("| 注释、泳道、时序")};
  for (int i = 0; i < 2; ++i) {
    headings_[i] = new QLabel(titles[i], content);
    headings_[i]->setObjectName(QStringLiteral("shapeMenuHeading"));
    headings_[i]->setTextFormat(Qt::PlainText);
    headings_[i]->setFont(f);
  }
  basic_ = note_page::makeBasicPalette(flow, content);
  basic_->setFixedHeight(kBasicHeight);
  other_ = note_page::makeOtherPalette(flow, content);
  other_->setFixedHeight(kOtherHeight);
  column->addWidget(headings_[0]);
  column->addWidget(basic_);
  column->addWidget(headings_[1]);
  column->addWidget(other_);
  // Takes up the spare height when the menu is taller than its content, so the palettes stay at
  // the top.
  column->addStretch();
  scroll_->setWidget(content);
}

void ShapeMenu::setColors(const QColor &fill, const QColor &heading) {
  const QString style = QStringLiteral("#shapeMenu { background: %1; border-radius: 6px; }"
                                       "#shapeMenuScroll, #shapeMenuContent { background: transparent; }"
                                       "#shapeMenuHeading { color: %2; }")
                            .arg(fill.name(QColor::HexArgb), heading.name(QColor::HexArgb));
  // Both colours are part of the text, so one comparison covers the scroll bar's colour too.
  // style_ starts empty, so the first call gets through.
  if (style == style_) return;
  style_ = style;
  setStyleSheet(style_);
  thin_scroll_bar::apply(scroll_->verticalScrollBar(), heading);
}
