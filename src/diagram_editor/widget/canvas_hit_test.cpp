// Hit tests and tooltips: the display list near the point walked top-down.
#include "diagram_editor/widget/canvas_entries.h"

using namespace canvas_items;

// The canvas is only shifted, not scaled: with a shift of (40, -10) the widget point (100, 100) is
// the canvas point (60, 110). Without a policy the two are the same.
QPointF DiagramEditorCanvas::toCanvas(QPointF widgetPoint) const {
  return widgetPoint - (policy_ ? policy_->transformPosition() : QPointF());
}

// Has to run before the slots near a point are read, since it brings the list up to date and
// enters components still waiting around that point. During a rebuild it stops early, and the look
// uses the list as it stands.
void DiagramEditorCanvas::prepareLookAt(QPointF point) {
  flushRebuild();
  if (rebuilding_) return;
  guarded(lcDiagramCanvas, "enter components", [&] { enterPendingAt(point); });
}

DiagramEditorCanvas::Slots DiagramEditorCanvas::slotsAt(QPointF point) const {
  // The empty rectangle at the point grows by kHitReach on each side: (100, 100) asks for (36, 36)
  // to (164, 164). This only gathers candidates; the callers test each one exactly.
  return slotsNear(QRectF(point, QSizeF()).adjusted(-kHitReach, -kHitReach, kHitReach, kHitReach));
}

DiagramEditorCanvas::Target DiagramEditorCanvas::targetAt(QPointF point) {
  prepareLookAt(point);
  // A default target is the canvas itself, so after a failed hit test a press acts on the canvas.
  Target target;  // none when an item's own hit test throws
  guarded(lcDiagramCanvas, "hit test", [&] { target = findTarget(point); });
  return target;
}

DiagramEditorCanvas::Target DiagramEditorCanvas::findTarget(QPointF point) {
  // Walks the list top-down; items without gestures let the pointer through.
  auto takeItem = [&](const DisplayItem &item, const QString &owner) -> std::optional<Target> {
    // The item's own hit function comes last, inside itemContains(), and is asked only for points
    // within the box.
    if (!hasGestures(item) || !finiteRect(item.box) || !itemContains(item, point)) return std::nullopt;
    return Target{Hit::Kind::item, owner, item, item.box.topLeft()};
  };
  const Slots near = slotsAt(point);
  // The slots are in painting order, so walking them backwards meets the topmost first, and the
  // first taker ends the search. The items inside one slot are walked backwards for the same
  // reason.
  for (auto it = near.rbegin(); it != near.rend(); ++it) {
    std::optional<Target> t;
    switch (it->kind) {
    case Slot::Kind::background:
      t = takeItem(background_[size_t(it->index)], {});
      break;
    case Slot::Kind::foreground:
      t = takeItem(foreground_[size_t(it->index)], {});
      break;
    case Slot::Kind::select:
      t = takeItem(select_[size_t(it->index)], {});
      break;
    case Slot::Kind::under: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      t = takeItem(e.under, e.data->id);
      break;
    }
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      for (auto i = e.over.items.rbegin(); i != e.over.items.rend() && !t; ++i) t = takeItem(*i, e.data->id);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(it->entry);
      if (!e.visible) break;
      for (auto i = e.widgets.items.rbegin(); i != e.widgets.items.rend() && !t; ++i) t = takeItem(*i, e.data->id);
      // The widgets were tried first because they are painted over the line. The cheap box test,
      // widened as the band reaches past the bounds, spares building the band's path for links
      // that are merely near.
      if (!t && e.bounds.adjusted(-8, -8, 8, 8).contains(point) && e.hitBand().contains(point))
        t = Target{Hit::Kind::link, e.data->id, {}, {}};
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      // A component is a target without any gestures of its own, and also before its body is
      // built, when the box alone decides.
      if (!e.visible || !inBox(e.box, point)) break;
      // A body with its own shape can refuse a point inside the box, and the walk goes on to what
      // lies below.
      if (e.body && e.body->hit && !e.body->hit(point - e.box.topLeft())) break;
      t = Target{Hit::Kind::component, e.data->id, {}, e.box.topLeft()};
      break;
    }
    }
    if (t) return *t;
  }
  return Target{};
}

DiagramEditorCanvas::Hit DiagramEditorCanvas::hitTest(QPointF point) {
  const Target t = targetAt(point);
  return Hit{t.kind, t.id};
}

QString DiagramEditorCanvas::toolTipAt(QPointF point) {
  prepareLookAt(point);
  QString tip;
  guarded(lcDiagramCanvas, "tooltip lookup", [&] { tip = findToolTip(point); });
  return tip;
}

QString DiagramEditorCanvas::findToolTip(QPointF point) {
  // Three answers are possible: a text, an empty string that ends the search without a tip, or
  // nothing, which lets the walk go on below. An item that takes gestures but has no tip gives the
  // empty string, so tips hidden beneath it do not show.
  auto tip = [&](const DisplayItem &item) -> std::optional<QString> {
    if (!finiteRect(item.box) || !itemContains(item, point)) return std::nullopt;
    if (!item.tooltip.isEmpty()) return item.tooltip;
    if (hasGestures(item)) return QString();
    return std::nullopt;
  };
  const Slots near = slotsAt(point);
  for (auto it = near.rbegin(); it != near.rend(); ++it) {
    std::optional<QString> t;
    switch (it->kind) {
    case Slot::Kind::background:
      t = tip(background_[size_t(it->index)]);
      break;
    case Slot::Kind::foreground:
      t = tip(foreground_[size_t(it->index)]);
      break;
    case Slot::Kind::select:
      t = tip(select_[size_t(it->index)]);
      break;
    case Slot::Kind::under:
      t = tip(static_cast<ComponentEntry *>(it->entry)->under);
      break;
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      for (auto i = e.over.items.rbegin(); i != e.over.items.rend() && !t; ++i) t = tip(*i);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(it->entry);
      if (!e.visible) break;
      for (auto i = e.widgets.items.rbegin(); i != e.widgets.items.rend() && !t; ++i) t = tip(*i);
      // The line itself has no tip, but it covers the tips of whatever lies under it.
      if (!t && e.hitBand().contains(point)) t = QString();
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      // The whole box counts here, and even an empty tooltip ends the walk.
      if (e.visible && inBox(e.box, point)) t = e.body ? e.body->tooltip : QString();
      break;
    }
    }
    if (t) return *t;
  }
  return {};
}

// Searches the whole stack, not just the slots near a point, and returns the topmost match. The
// shift is added, the reverse of toCanvas(), so the result is in widget coordinates: a centre at
// (50, 20) under a shift of (10, 5) gives (60, 25).
std::optional<QPointF> DiagramEditorCanvas::toolTipItemCentre(const QString &tip) {
  flush();
  auto centre = [&](const DisplayItem &item) -> std::optional<QPointF> {
    if (item.tooltip != tip || !finiteRect(item.box)) return std::nullopt;
    return item.box.center() + (policy_ ? policy_->transformPosition() : QPointF());
  };
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    std::optional<QPointF> c;
    switch (it->kind) {
    case Slot::Kind::background:
      c = centre(background_[size_t(it->index)]);
      break;
    case Slot::Kind::foreground:
      c = centre(foreground_[size_t(it->index)]);
      break;
    case Slot::Kind::select:
      c = centre(select_[size_t(it->index)]);
      break;
    case Slot::Kind::under:
      c = centre(static_cast<ComponentEntry *>(it->entry)->under);
      break;
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      for (auto i = e.over.items.rbegin(); i != e.over.items.rend() && !c; ++i) c = centre(*i);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(it->entry);
      if (!e.visible) break;
      for (auto i = e.widgets.items.rbegin(); i != e.widgets.items.rend() && !c; ++i) c = centre(*i);
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      if (e.visible && e.body && e.body->tooltip == tip && finiteRect(e.box))
        c = e.box.center() + (policy_ ? policy_->transformPosition() : QPointF());
      break;
    }
    }
    if (c) return c;
  }
  return std::nullopt;
}
