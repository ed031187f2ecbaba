#include "flow_editor/widget/palette_column.h"

#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"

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
  basic_ = new DraggableMenu(policy, content);
  other_ = new DraggableMenuOther(policy, content);
  column->addWidget(basic_);
  column->addWidget(other_);
  column->addStretch();
  setWidget(content);
  viewport()->setAutoFillBackground(true);
}

void PaletteColumn::setTheme(const menu::Theme &theme) {
  basic_->setTheme(theme);
  other_->setTheme(theme);
  QPalette p = viewport()->palette();
  if (p.color(QPalette::Window).rgba() == theme.fill) return;
  p.setColor(QPalette::Window, QColor::fromRgba(theme.fill));
  viewport()->setPalette(p);
}
