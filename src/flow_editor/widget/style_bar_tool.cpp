#include "flow_editor/widget/style_bar_tool.h"

#include "diagram_editor/policy/layer_policy_set.h"

#include <QRegion>
#include <QScrollBar>

StyleBarTool::StyleBarTool(LayerPolicySet &policy, QWidget *parent) : QScrollArea(parent), policy_(policy) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  hide();
}

std::shared_ptr<ComponentData> StyleBarTool::selectedComponent() const {
  const std::optional<QString> &id = policy_.selectedComponentId();
  if (!id || id->isEmpty() || !policy_.isInitialized()) return nullptr;
  return policy_.canvasReader().model->getAllComponents().value(*id);
}

StyleBar *StyleBarTool::bar() const { return qobject_cast<StyleBar *>(widget()); }

void StyleBarTool::refresh(bool shown, const StyleBarColors &colors, int areaWidth, bool desktop) {
  const std::shared_ptr<void> item = shown ? selected() : nullptr;
  if (!item) {
    item_.reset();
    if (widget()) delete takeWidget();
    hide();
    return;
  }
  const int width = StyleBar::widthFor(window()->width());
  StyleBar *current = bar();
  // The same item keeps its bar (and its working copies), resized to a new
  // window width; new colours make it anew.
  const bool same = current && !item_.owner_before(item) && !item.owner_before(item_) && colors_ == colors;
  if (same) {
    current->setBarWidth(width);
  } else {
    if (widget()) delete takeWidget();
    StyleBar *made = makeBar(colors, width);
    connect(made, &StyleBar::dialogClosed, &policy_, &LayerPolicySet::askTextFocus);
    setWidget(made);
    item_ = item;
    colors_ = colors;
  }
  place(areaWidth, desktop);
  show();
  raise();
}

void StyleBarTool::place(int areaWidth, bool desktop) {
  const int barWidth = bar() ? bar()->width() : 0;
  const bool scrolls = barWidth > areaWidth;
  const int bar = scrolls ? horizontalScrollBar()->sizeHint().height() : 0;
  setGeometry(0, desktop ? -2 : 0, areaWidth, StyleBar::kBoxHeight + bar);
  // The pointer goes through everywhere but over the box (with its shadow)
  // and the scroll bar.
  QRegion mask(0, 0, areaWidth, StyleBar::kHeight + StyleBar::kShadow);
  if (scrolls) mask += QRegion(0, StyleBar::kBoxHeight, areaWidth, bar);
  setMask(mask);
}
