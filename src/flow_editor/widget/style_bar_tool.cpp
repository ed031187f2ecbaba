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
  StyleBar *current = bar();
  // The same item keeps its bar (and its working copies), resized to a new
  // width; new colours make it anew.
  const bool same = current && !item_.owner_before(item) && !item.owner_before(item_) && colors_ == colors;
  if (!same) {
    if (widget()) delete takeWidget();
    current = makeBar(colors, areaWidth);
    connect(current, &StyleBar::dialogClosed, &policy_, &LayerPolicySet::askTextFocus);
    setWidget(current);
    item_ = item;
    colors_ = colors;
  }
  // As wide as the area (its groups wrapped into more rows when the row needs
  // more), wider (and scrolled) only when a single group needs more.
  current->setBarWidth(std::max(areaWidth, current->leastWidth()));
  place(areaWidth, desktop);
  show();
  raise();
}

void StyleBarTool::place(int areaWidth, bool desktop) {
  const int barWidth = bar() ? bar()->width() : 0;
  const int barHeight = bar() ? bar()->height() : StyleBar::kBoxHeight;
  const int boxHeight = bar() ? bar()->box()->height() : StyleBar::kHeight;
  const bool scrolls = barWidth > areaWidth;
  setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int scrollBar = scrolls ? horizontalScrollBar()->sizeHint().height() : 0;
  setGeometry(0, desktop ? -2 : 0, areaWidth, barHeight + scrollBar);
  // The pointer goes through everywhere but over the box (with its shadow)
  // and the scroll bar.
  QRegion mask(0, 0, areaWidth, boxHeight + StyleBar::kShadow);
  if (scrolls) mask += QRegion(0, barHeight, areaWidth, scrollBar);
  setMask(mask);
}
