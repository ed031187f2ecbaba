/*
 * Builds the overlay of a highlighted component (frame, option buttons, text editor, link handles,
 * resize corner) and carries out what its controls do. FlowPolicySet forwards the canvas's request
 * here, and the flags kept in that set, multiple selection and connecting, decide which parts
 * appear. Button, handle and drag callbacks keep the component's id and look it up again when they
 * run, because the component may be gone by then. Delayed work uses the set as its timer context,
 * so it is dropped if the set is destroyed.
 */
#include "flow_editor/policy/component_widgets_policy.h"

#include "base/focus_node.h"
#include "base/guarded.h"
#include "diagram_editor/utils/frame_item.h"
#include "diagram_editor/utils/painters.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/look/overlay_items.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcFlowPolicy)

namespace {
const QString kJunction = QStringLiteral("junction");
const QString kLane = QStringLiteral("lane");
const QString kLaneHorizontal = QStringLiteral("lane_horizontal");

bool isType(const ComponentData &c, const QString &type) { return c.type && *c.type == type; }
// Matches any type containing "lane", not just the two tiling ones below. The whole family goes
// without link handles; only the tiling lanes get the add and remove buttons and are resized as a
// row.
bool isLaneFamily(const ComponentData &c) { return c.type && c.type->contains(kLane); }
bool isTilingLane(const ComponentData &c) { return isType(c, kLane) || isType(c, kLaneHorizontal); }
}  // namespace

// ---- the overlay -------------------------------------------------------------------------

Descriptors FlowPolicySet::showCustomWidgetWithComponentDataOver(const BuildContext &context, const ComponentData &c) {
  return componentWidgets_.showCustomWidgetWithComponentDataOver(context, c);
}

Descriptors FlowComponentWidgetsPolicy::showCustomWidgetWithComponentDataOver(const BuildContext &context,
                                                                           const ComponentData &c) {
  Descriptors d;
  // The highlight flag lives in the dynamic data, so its presence is checked first.
  if (!c.hasDynamicData() || !c.dynamicData().isHighlightVisible()) return d;
  const bool junction = isType(c, kJunction);
  // True for a single selected component that is not a junction while no connection is being
  // drawn. Only then do the option buttons, the text editor, the handles and the resize corner
  // appear; the frame is drawn regardless.
  const bool q = !set_.isMultipleSelectionOn && !set_.isReadyToConnect && !junction;
  auto add = [&d, &context](DisplayItem item) {
    if (flow::showsOnCanvas(item.box, context)) d.items.push_back(std::move(item));
  };
  if (q)
    for (DisplayItem &item : componentTopOptions(c, context)) add(std::move(item));
  add(highlight(c, set_.isMultipleSelectionOn ? flow::kBlueAccent : flow::kRed));
  if (junction && !set_.isReadyToConnect)
    for (DisplayItem &item : junctionOptions(c, context)) add(std::move(item));
  if (!q) return d;
  auto [fill, request] = componentCenterOptions(c, context);
  add(std::move(fill));
  // Counted after the fill is added, so that the holes cover just the handles and the corner. A
  // hole for the fill would cut away the whole editor.
  const size_t pointerItems = d.items.size();
  if (!isLaneFamily(c)) {
    add(componentLinkRightOptions(c, context));
    add(componentLinkTopOptions(c, context));
    add(componentLinkLeftOptions(c, context));
    add(componentLinkBottomOptions(c, context));
  }
  add(resizeCorner(c));
  // The handles and the corner lie over the editor and keep the pointer.
  for (size_t i = pointerItems; i < d.items.size(); ++i) request.holes.push_back(d.items[i].box);
  // The box is empty when the component lies wholly off the canvas; no editor is made then.
  if (!request.box.isEmpty()) d.widgets.push_back(std::move(request));
  return d;
}

DisplayItem FlowComponentWidgetsPolicy::highlight(const ComponentData &c, QRgb colour) const {
  return frame_item::make(QRectF(set_.canvasReader().state->toCanvasCoordinates(c.position), c.size), colour);
}

std::vector<DisplayItem> FlowComponentWidgetsPolicy::componentTopOptions(const ComponentData &c,
                                                                       const BuildContext &context) {
  std::vector<DisplayItem> row;
  // The offset is in canvas units and does not scale. A 26 high button starting 36 above the
  // component ends 10 above it.
  QPointF at = set_.canvasReader().state->toCanvasCoordinates(c.position) - QPointF(20, 36);
  const QString id = c.id;
  auto button = [&](const char *tip, flow::Glyph glyph, std::function<void()> onPressed) {
    row.push_back(flow::OptionIcon::barButton(tip, glyph, std::move(onPressed), context).item(at, context));
    // One button width plus a gap of 12, so the five buttons start at -20, 18, 56, 94 and 132 from
    // the component's left edge. The 26 has to match the size set in barButton.
    at.rx() += 26 + 12;
  };
  FlowPolicySet *set = &set_;
  // Tiling lanes get two buttons in place of the five: they grow and shrink at the end of their
  // row.
  if (isTilingLane(c)) {
    at.rx() += 12;
    button("添加泳道", flow::Glyph::plus, [this, id] { addLane(id); });
    button("减少泳道", flow::Glyph::minus, [this, id] { removeLane(id); });
    return row;
  }
  button("删除(Delete)", flow::Glyph::trash, [this, id] { modifyComp(id, QStringLiteral("Delete")); });
  button("复制(Ctrl+D)", flow::Glyph::copy, [set, id] {
    const auto &all = set->canvasReader().model->getAllComponents();
    // A shared pointer of its own, so the source stays alive while duplicate() changes the model.
    const auto source = all.value(id);
    if (!source || !source->hasDynamicData()) return;
    const QString copy = set->duplicate(*source);
    // The copy goes on top, and the source loses its highlight and its options.
    set->canvasWriter().model->moveComponentToTheFront(copy);
    set->hideComponentHighlight(id);
    set->hideComponentOption();
  });
  button("删除所有连线", flow::Glyph::unlink, [set, id] {
    if (set->canvasReader().model->getAllComponents().contains(id))
      set->canvasWriter().model->removeComponentConnections(id);
  });
  button("移到顶层", flow::Glyph::toFront, [set, id] {
    if (set->canvasReader().model->getAllComponents().contains(id)) set->canvasWriter().model->moveComponentToTheFront(id);
  });
  button("移到底层", flow::Glyph::toBack, [set, id] {
    if (set->canvasReader().model->getAllComponents().contains(id)) set->canvasWriter().model->moveComponentToTheBack(id);
  });
  return row;
}

std::pair<DisplayItem, WidgetRequest> FlowComponentWidgetsPolicy::componentCenterOptions(
    const ComponentData &c, const BuildContext &context) const {
  const QRectF box(set_.canvasReader().state->toCanvasCoordinates(c.position), c.size);
  DisplayItem fill;
  fill.box = box;
  // The fill covers the component but never takes the pointer.
  fill.hit = [](QPointF) { return false; };
  // The fill as the shape shows it on the page it is painted on, so the
  // text field's ink, which follows that fill (or the page), reads on it;
  // the page first, so the body's own text does not show through.
  const QRgb stored = c.dynamicData().color();
  fill.paint = [stored](QPainter &p, QSizeF size) {
    const QRectF box(QPointF(), size);
    p.fillRect(box, diagram_paint::pageColour());
    p.fillRect(box, diagram_paint::shownFill(stored));
  };
  WidgetRequest request{kTextKind, c.id, box, {}};
  // A box larger than the canvas is cut to what shows.
  if (!context.canvasSize.isEmpty()) {
    // The same margin as in flow::showsOnCanvas. On an 800 wide canvas an editor from -500 to 2000
    // is cut to -32..832, while the fill keeps its full box.
    const double m = 32;
    request.box = box.intersected(QRectF(QPointF(-m, -m), context.canvasSize + QSizeF(2 * m, 2 * m)));
  }
  return {std::move(fill), std::move(request)};
}

DisplayItem FlowComponentWidgetsPolicy::linkHandle(const ComponentData &c, const BuildContext &context, QPointF topLeft,
                                                 const QString &side) {
  FlowPolicySet *set = &set_;
  const QString id = c.id;
  auto onPressed = [set, id, side] {
    ComponentData *component = set->canvasReader().model->getAllComponents().value(id).get();
    if (!component) return;
    // Both fields are set before the listeners are told, because the overlay built next reads
    // isReadyToConnect: the buttons, the editor and the handles then disappear and only the frame
    // stays.
    set->isReadyToConnect = true;
    set->connectStartPoint = side;
    component->notifyListeners();
  };
  // The glyph in the default colour: the scheme's surface.
  const flow::OptionIcon icon{0x00000000, 18, QStringLiteral("添加连线，点击后选择要连接的对象"), flow::Glyph::square,
                              std::nullopt, 18, std::move(onPressed), false};
  return icon.item(topLeft, context);
}

DisplayItem FlowComponentWidgetsPolicy::componentLinkTopOptions(const ComponentData &c, const BuildContext &context) {
  const QPointF anchor =
      set_.canvasReader().state->toCanvasCoordinates(c.position + QPointF(c.size.width() / 2, 0));
  // The handle is 18 across, so 9 centres it on the edge's midpoint; 11 puts its centre 2 above
  // the top edge.
  return linkHandle(c, context, anchor - QPointF(9, 11), QStringLiteral("top"));
}

DisplayItem FlowComponentWidgetsPolicy::componentLinkRightOptions(const ComponentData &c, const BuildContext &context) {
  const QPointF anchor =
      set_.canvasReader().state->toCanvasCoordinates(c.position + QPointF(c.size.width(), c.size.height() / 2));
  // The centre comes to lie 1 inside the right edge.
  return linkHandle(c, context, anchor - QPointF(10, 9), QStringLiteral("right"));
}

DisplayItem FlowComponentWidgetsPolicy::componentLinkBottomOptions(const ComponentData &c, const BuildContext &context) {
  const QPointF anchor =
      set_.canvasReader().state->toCanvasCoordinates(c.position + QPointF(c.size.width() / 2, c.size.height()));
  // Centred exactly on the bottom edge.
  return linkHandle(c, context, anchor - QPointF(9, 9), QStringLiteral("bottom"));
}

DisplayItem FlowComponentWidgetsPolicy::componentLinkLeftOptions(const ComponentData &c, const BuildContext &context) {
  const QPointF anchor = set_.canvasReader().state->toCanvasCoordinates(c.position + QPointF(0, c.size.height() / 2));
  // The centre comes to lie 3 outside the left edge.
  return linkHandle(c, context, anchor - QPointF(12, 9), QStringLiteral("left"));
}

std::vector<DisplayItem> FlowComponentWidgetsPolicy::junctionOptions(const ComponentData &c,
                                                                   const BuildContext &context) {
  // The 32 high buttons end 16 above the junction; the second one starts 40 to the right of the
  // first, its width plus a gap of 8.
  const QPointF at = set_.canvasReader().state->toCanvasCoordinates(c.position) - QPointF(24, 48);
  FlowPolicySet *set = &set_;
  const QString id = c.id;
  auto button = [&context](const char *tip, flow::Glyph glyph, std::function<void()> onPressed) {
    return flow::OptionIcon{0xDD000000, 32, QString::fromUtf8(tip), glyph, context.surface, 20, std::move(onPressed), true};
  };
  std::vector<DisplayItem> row;
  // Removes the junction at once, without the delay of modifyComp.
  row.push_back(button("delete", flow::Glyph::trash, [set, id] {
                  if (!set->canvasReader().model->getAllComponents().contains(id)) return;
                  set->canvasWriter().model->removeComponent(id);
                  set->hideComponentOption();
                }).item(at, context));
  row.push_back(button("connect", flow::Glyph::arrowRight, [set, id] {
                  ComponentData *component = set->canvasReader().model->getAllComponents().value(id).get();
                  if (!component) return;
                  set->isReadyToConnect = true;
                  component->notifyListeners();
                }).item(at + QPointF(32 + 8, 0), context));
  return row;
}

DisplayItem FlowComponentWidgetsPolicy::resizeCorner(const ComponentData &c) {
  const QPointF corner =
      set_.canvasReader().state->toCanvasCoordinates(c.position + QPointF(c.size.width(), c.size.height()));
  DisplayItem item = flow::resizeCorner(corner, Qt::SizeFDiagCursor);
  // The drag's last point, shared by the copies of this item a gesture holds.
  auto last = std::make_shared<std::optional<QPointF>>();
  const QString id = c.id;
  const bool lane = isTilingLane(c);
  item.onScaleStart = [last](const ScaleStartDetails &d) { *last = d.localFocalPoint; };
  item.onScaleUpdate = [this, last, id](const ScaleUpdateDetails &d) {
    // An update without a start, or after the end, has no point to measure from and is ignored.
    if (!*last) return;
    // The drag is measured on the canvas and the size in the model: at scale 2, a drag of 10
    // resizes by 5.
    const QPointF delta = (d.localFocalPoint - **last) / set_.canvasReader().state->scale();
    *last = d.localFocalPoint;
    resizeBy(id, delta);
  };
  // While a lane is dragged its followers stay where they are; they are moved up against it once,
  // after the drag has ended.
  item.onScaleEnd = [this, last, id, lane](const ScaleEndDetails &) {
    last->reset();
    if (!lane) return;
    QTimer::singleShot(retileDelay, &set_, guard(lcFlowPolicy, "lane re-tile", [this, id] { retileLanes(id); }));
  };
  return item;
}

// ---- actions ------------------------------------------------------------------------------

void FlowComponentWidgetsPolicy::modifyComp(const QString &componentId, const QString &action) {
  // The removal runs from the event loop, after the button's own handler has returned. Existence
  // is checked when the timer fires, so a second tap during the delay finds nothing left to
  // remove. Actions other than "Delete" do nothing.
  QTimer::singleShot(modifyDelay, &set_, guard(lcFlowPolicy, "component action", [this, componentId, action] {
                       if (action != QLatin1String("Delete")) return;
                       if (!set_.canvasReader().model->getAllComponents().contains(componentId)) return;
                       set_.canvasWriter().model->removeComponent(componentId);
                       set_.hideComponentOption();
                     }));
}

void FlowComponentWidgetsPolicy::onFocusChange(bool hasFocus) {
  if (hasFocus) return;
  // The page's node learns of the new focus after the editor lost it.
  QTimer::singleShot(0, &set_, guard(lcFlowPolicy, "editor focus", [this] {
                       auto *node = qobject_cast<FocusNode *>(set_.canvasFocusNode());
                       // Focus is requested only if the canvas node does not already have it.
                       if (node && !node->hasFocus()) node->requestFocus();
                     }));
}

QString FlowComponentWidgetsPolicy::lastLane(const ComponentData &lane) const {
  // Lanes of type "lane_horizontal" are stacked from top to bottom, so their row runs vertically;
  // plain lanes stand side by side. The flag names the direction of the row, not the lane's type.
  const bool vertical = isType(lane, kLaneHorizontal);
  const QString &type = vertical ? kLaneHorizontal : kLane;
  QString last = lane.id;
  double lastX = lane.position.x(), lastY = lane.position.y();
  // One walk: the row's y (the column's x) stays, so the largest x (y) wins.
  for (const auto &c : set_.canvasReader().model->getAllComponents()) {
    if (!isType(*c, type)) continue;
    // Coordinates are compared exactly: lanes belong to one row only if their y is identical. With
    // lanes at x 0, 200 and 400, starting from the first gives the one at 400; a lane on its own
    // gives itself.
    if (!vertical && c->position.y() == lastY && c->position.x() > lastX) {
      last = c->id;
      lastX = c->position.x();
    } else if (vertical && c->position.x() == lastX && c->position.y() > lastY) {
      last = c->id;
      lastY = c->position.y();
    }
  }
  return last;
}

void FlowComponentWidgetsPolicy::addLane(const QString &laneId) {
  const auto lane = set_.canvasReader().model->getAllComponents().value(laneId);
  if (!lane) return;
  // The new lane is copied from the last of the row, not from the tapped one, so it continues at
  // the open end.
  const auto last = set_.canvasReader().model->getAllComponents().value(lastLane(*lane));
  if (!last || !last->hasDynamicData()) return;
  const QString copy = set_.duplicate(*last, true, isType(*lane, kLaneHorizontal));
  // Sent to the back so that shapes standing on the lanes are not covered by the new one.
  set_.canvasWriter().model->moveComponentToTheBack(copy);
  set_.hideComponentHighlight(last->id);
}

void FlowComponentWidgetsPolicy::removeLane(const QString &laneId) {
  const auto lane = set_.canvasReader().model->getAllComponents().value(laneId);
  // Tapping the first of three lanes removes the third; a single lane removes itself.
  if (lane) modifyComp(lastLane(*lane), QStringLiteral("Delete"));
}

void FlowComponentWidgetsPolicy::resizeBy(const QString &componentId, QPointF delta) {
  const auto &all = set_.canvasReader().model->getAllComponents();
  const auto c = all.value(componentId);
  if (!c) return;
  CanvasModelWriter &writer = *set_.canvasWriter().model;
  if (isTilingLane(*c)) {
    const bool vertical = isType(*c, kLaneHorizontal);
    QStringList row;  // ids first: resizing notifies listeners
    for (const auto &o : all) {
      if (o == c || o->type != c->type) continue;
      // For stacked lanes the shared coordinate is x, for lanes side by side it is y.
      if (vertical ? o->position.x() == c->position.x() : o->position.y() == c->position.y()) row << o->id;
    }
    for (const QString &id : row)
      if (set_.canvasReader().model->getAllComponents().contains(id))
        writer.resizeComponent(id, vertical ? QPointF(delta.x(), 0) : QPointF(0, delta.y()));
    // The dragged lane takes the whole change, the others only the part across the row, which
    // keeps the row even: for plain lanes a delta of (30, 10) makes this one 30 wider and 10
    // higher, and its neighbours just 10 higher.
    writer.resizeComponent(componentId, delta);
    return;
  }
  writer.resizeComponent(componentId, delta);
  // Its links are attached to the outline that just changed, so they are laid out anew on every
  // drag step.
  writer.updateComponentLinks(componentId);
}

void FlowComponentWidgetsPolicy::retileLanes(const QString &laneId) {
  const auto lane = set_.canvasReader().model->getAllComponents().value(laneId);
  // Checked again because this runs from a timer after the drag.
  if (!lane || !isTilingLane(*lane)) return;
  const bool vertical = isType(*lane, kLaneHorizontal);
  std::vector<std::shared_ptr<ComponentData>> after;
  for (const auto &c : set_.canvasReader().model->getAllComponents()) {
    if (c == lane || c->type != lane->type) continue;
    // Only lanes behind the resized one are collected; those before it keep their place. The list
    // holds shared pointers, so the loop below does not walk the model's map while listeners may
    // change it.
    if (!vertical && c->position.y() == lane->position.y() && c->position.x() > lane->position.x()) after.push_back(c);
    if (vertical && c->position.x() == lane->position.x() && c->position.y() > lane->position.y()) after.push_back(c);
  }
  // The model does not hand the lanes out by position, and the loop below needs them from nearest
  // to farthest.
  std::stable_sort(after.begin(), after.end(), [vertical](const auto &a, const auto &b) {
    return vertical ? a->position.y() < b->position.y() : a->position.x() < b->position.x();
  });
  // The far side of the resized lane, where the next one has to start. If a lane at x 0 grows from
  // 200 to 250, the followers at 200 and 400, each 200 wide, move to 250 and 450.
  double edge = vertical ? lane->position.y() + lane->size.height() : lane->position.x() + lane->size.width();
  CanvasModelWriter &writer = *set_.canvasWriter().model;
  for (const auto &c : after) {
    // A listener may have removed it meanwhile.
    if (set_.canvasReader().model->getAllComponents().value(c->id) != c) continue;
    // The move runs along the row only, so the shared coordinate stays exactly equal and the lanes
    // are still found as one row.
    if (vertical) c->move(QPointF(0, edge - c->position.y()));
    else c->move(QPointF(edge - c->position.x(), 0));
    // Read after the move, so the next lane starts where this one now ends. A removed lane is
    // skipped before this step, and the next one closes its gap.
    edge = vertical ? c->position.y() + c->size.height() : c->position.x() + c->size.width();
    writer.updateComponentLinks(c->id);
  }
}
