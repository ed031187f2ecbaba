// The canvas's display list: entries kept in step with the model, the items
// the policy set answers for them and the child widgets (the stack order is in
// canvas_stack_order.cpp).
#include "diagram_editor/widget/canvas_entries.h"

#include "base/job.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QSet>
#include <algorithm>
#include <utility>

using namespace canvas_items;

void DiagramEditorCanvas::rebuild() {
  // Only the links and the views of built entries can follow a notification
  // of the model that left its components as they were.
  const bool sameComponents = isLargeLayer() && model_->restacks() == syncedRestacks_;
  const bool full = fullDirty_ || (modelDirty_ && !sameComponents);
  const bool linksOnly = modelDirty_ && !full;
  const bool stateChanged = stateDirty_;
  const bool canvasItems = canvasItemsDirty_;
  fullDirty_ = stateDirty_ = canvasItemsDirty_ = modelDirty_ = false;
  if (!policy_) {
    liftedEntries_.clear();
    liftedSlotsKnown_ = false;
    components_.clear();
    componentAreas_.clear();
    linkAreas_.clear();
    sortedComponents_.clear();
    sortedLinks_.clear();
    built_.clear();
    dirtyEntries_.clear();
    pending_ = {};
    deferred_ = 0;
    links_.clear();
    background_.clear();
    foreground_.clear();
    select_.clear();
    order_.clear();
    update();
    return;
  }
  // Whether the stack order lacks links or canvas items since it was laid out.
  bool restack = false;
  if (full || linksOnly) {
    const size_t before = background_.size() + foreground_.size() + select_.size();
    if (full) syncEntries();
    else restack = syncLinks();
    policy_->getAnimationController();
    policy_->setAnimationFlag(true);
    rebuildCanvasItems();
    restack = restack || background_.size() + foreground_.size() + select_.size() != before;
    if (stateChanged) repaint(rect());
  } else if (canvasItems) {
    const size_t background = background_.size(), foreground = foreground_.size(), select = select_.size();
    rebuildCanvasItems();
    // The entries kept their stack order: only the canvas items' slots move,
    // and the selection's (a rubber band) lie at its end.
    if (background_.size() != background || foreground_.size() != foreground) layOutOrder();
    else if (select_.size() != select) replaceSelectSlots(select);
  }
  const BuildContext ctx = buildContext();
  if (full) {
    // Every entry is looked at: the marks go with it.
    dirtyEntries_.clear();
    for (const auto &e : std::as_const(components_)) refreshEntry(*e, ctx, stateChanged);
  } else {
    if (linksOnly) {
      // The built entries (near the view) as a full rebuild looks at them;
      // the waiting ones have no views yet.
      const std::vector<ComponentEntry *> built(built_.cbegin(), built_.cend());
      for (ComponentEntry *e : built) refreshEntry(*e, ctx, stateChanged);
    }
    for (ComponentEntry *e : std::exchange(dirtyEntries_, {}))
      if (e->dirty) rebuildComponent(*e);
  }
  for (const auto &e : std::as_const(links_))
    if (e->dirty || full || linksOnly) rebuildLink(*e);
  if (full) {
    rebuildOrder();
  } else if (restack) {
    // The links' place in the stack order; the whole of it is laid out when
    // next walked in full.
    sortedLinks_.clear();
    for (const auto &e : std::as_const(links_)) sortedLinks_.push_back(e.get());
    std::sort(sortedLinks_.begin(), sortedLinks_.end(),
              [](const LinkEntry *a, const LinkEntry *b) { return a->data->id < b->data->id; });
    orderStale_ = true;
    liftedSlotsKnown_ = false;
  }
  anyEntryDirty_ = false;
  syncWidgets();
}

void DiagramEditorCanvas::refreshEntry(ComponentEntry &e, const BuildContext &ctx, bool stateChanged) {
  if (e.dirty || e.changed(*e.data, state_->position)) return rebuildComponent(e);
  if (e.deferred) {
    // Still far from the view (a resize may have brought it near).
    if (!deferBuild(e.box)) rebuildComponent(e);
    return;
  }
  // The views around an unchanged component: repaint only when they moved.
  if (e.lifted) ++liftedLooks_;
  const QString &id = e.data->id;
  DisplayItem under;
  Descriptors over;
  call("showCustomWidgetWithComponentDataUnder", id,
       [&](PolicySet &p) { under = p.showCustomWidgetWithComponentDataUnder(ctx, *e.data); });
  call("showCustomWidgetWithComponentDataOver", id,
       [&](PolicySet &p) { over = p.showCustomWidgetWithComponentDataOver(ctx, *e.data); });
  if (under.box != e.under.box || !sameBoxes(over.items, e.over.items) || stateChanged) {
    repaint(e.overBounds);
    repaint(paintedBounds(e.under));
    QRectF ob;
    for (const auto &item : over.items) ob = unite(ob, itemBounds(item));
    e.overBounds = ob;
    repaint(ob);
    repaint(paintedBounds(under));
  }
  e.under = std::move(under);
  e.over = std::move(over);
  placeInGrid(e);
}

void DiagramEditorCanvas::syncEntries() {
  const auto &modelComponents = model_->components();
  for (auto it = components_.begin(); it != components_.end();) {
    auto found = modelComponents.constFind(it.key());
    if (found == modelComponents.cend() || found.value() != (*it)->data) {
      built_.remove(it->get());
      if ((*it)->lifted) forgetLifted(it->get());
      if ((*it)->deferred) --deferred_;
      repaint(unite((*it)->componentBounds, (*it)->overBounds));
      repaint(paintedBounds((*it)->under));
      componentAreas_.remove(it->get(), (*it)->gridArea);
      it = components_.erase(it);
    } else {
      ++it;
    }
  }
  // Every entry left is in the model: the rest are missing.
  const qsizetype missing = modelComponents.size() - components_.size();
  pending_ = {};
  enteredArea_ = lookedArea_ = QRect();
  // Many at once (a large layer loaded): a paint enters those it meets, the
  // rest come in slices of the event loop, walked from the model's map as it
  // is now (a copy sharing its data).
  if (missing >= CanvasModel::kManyComponents) {
    pending_ = modelComponents;
    pendingAt_ = pending_.cbegin();
    // The stack order's room for all of them at once, not a reallocation per slice.
    const size_t all = size_t(modelComponents.size());
    if (all > sortedComponents_.capacity()) sortedComponents_.reserve(all);
    if (all * 3 + size_t(model_->links().size()) + 16 > order_.capacity()) {
      order_.reserve(all * 3 + size_t(model_->links().size()) + 16);
      // Its pages are made on a job: the first layout of the whole order
      // would otherwise pay for them, tens of milliseconds on some machines
      // (nothing is written: room freed meanwhile comes to no harm).
      jobs::start({.pool = jobs::Pool::noteRead, .runWhenCancelled = true},
                  [room = static_cast<void *>(order_.data()), bytes = order_.capacity() * sizeof(Slot)](jobs::Job &) {
                    allocator::populate(room, bytes);
                  });
    }
    if (!sliceTimer_.isActive()) sliceTimer_.start();
  } else if (missing > 0) {
    components_.reserve(modelComponents.size());
    for (auto it = modelComponents.cbegin(); it != modelComponents.cend(); ++it)
      if (!components_.contains(it.key())) addEntry(it.value());
  }
  syncedRestacks_ = model_->restacks();
  syncLinks();
}

bool DiagramEditorCanvas::syncLinks() {
  bool changed = false;
  const auto &modelLinks = model_->links();
  for (auto it = links_.begin(); it != links_.end();) {
    auto found = modelLinks.constFind(it.key());
    if (found == modelLinks.cend() || found.value() != (*it)->data) {
      if ((*it)->lifted) forgetLifted(it->get());
      repaintLink(**it);
      linkAreas_.remove(it->get(), (*it)->gridArea);
      it = links_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  for (auto it = modelLinks.cbegin(); it != modelLinks.cend(); ++it) {
    if (links_.contains(it.key())) continue;
    auto e = std::make_shared<LinkEntry>();
    e->data = it.value();
    links_.insert(it.key(), std::move(e));
    changed = true;
  }
  return changed;
}

void DiagramEditorCanvas::addEntry(const std::shared_ptr<ComponentData> &data) {
  auto e = std::make_shared<ComponentEntry>();
  e->data = data;
  components_.insert(data->id, std::move(e));
}

void DiagramEditorCanvas::recordChanged(const ComponentData *component, const LinkData *link) {
  if (component) {
    if (auto it = components_.constFind(component->id); it != components_.cend() && (*it)->data.get() == component)
      markDirty(**it);
  } else if (link) {
    if (auto it = links_.constFind(link->id); it != links_.cend() && (*it)->data.get() == link) {
      (*it)->dirty = true;
      anyEntryDirty_ = true;
      schedule();
    }
  }
}

void DiagramEditorCanvas::markDirty(ComponentEntry &e) {
  if (!e.dirty) dirtyEntries_.push_back(&e);
  e.dirty = true;
  anyEntryDirty_ = true;
  schedule();
}

bool DiagramEditorCanvas::enterPending(const QRegion *region, int budgetMs) {
  if (!policy_ || pending_.isEmpty()) return false;
  const QPointF shift = policy_->transformPosition();
  // A paint enters what waits near its area (a view's size around it), once.
  if (!region) return enterWaiting(nullptr, budgetMs);
  const QRect r = region->boundingRect();
  if (enteredShift_ == shift && enteredArea_.contains(r)) return false;
  enteredArea_ = r.adjusted(-r.width(), -r.height(), r.width(), r.height());
  enteredShift_ = shift;
  const QRectF near = QRectF(enteredArea_).translated(-shift);
  return enterWaiting(&near, budgetMs);
}

void DiagramEditorCanvas::enterPendingAt(QPointF point) {
  if (!policy_ || pending_.isEmpty()) return;
  const QPointF shift = policy_->transformPosition();
  const QRect r = pixelRect(QRectF(point + shift, QSizeF()).adjusted(-kHitReach, -kHitReach, kHitReach, kHitReach));
  // What a paint or an earlier look entered around its area is in.
  if (shift == enteredShift_ && enteredArea_.contains(r)) return;
  if (shift == lookedShift_ && lookedArea_.contains(r)) return;
  // A wider area than asked, so that the next moves of the pointer find it in.
  lookedArea_ = r.adjusted(-kLookReach, -kLookReach, kLookReach, kLookReach);
  lookedShift_ = shift;
  const QRectF near = QRectF(lookedArea_).translated(-shift);
  enterWaiting(&near, -1);
}

bool DiagramEditorCanvas::enterWaiting(const QRectF *area, int budgetMs) {
  const QPointF canvasPos = state_->position;
  const QRectF near = area ? *area : QRectF();
  const auto &modelComponents = model_->components();
  QElapsedTimer clock;
  clock.start();
  std::vector<ComponentEntry *> entered;
  const bool wasRebuilding = std::exchange(rebuilding_, true);
  const size_t kept = rebuildRepaints_.size();
  components_.reserve(modelComponents.size());
  const auto enter = [&](const std::shared_ptr<ComponentData> &data) {
    // Gone from the model, or entered since: its full rebuild is queued.
    if (components_.contains(data->id) || modelComponents.value(data->id) != data) return;
    addEntry(data);
    ComponentEntry &e = *components_.value(data->id);
    rebuildComponent(e);
    entered.push_back(&e);
  };
  const auto isNear = [&](const ComponentData &c) {
    return near.intersects(QRectF(c.position + canvasPos, c.size).adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin));
  };
  if (const auto places = model_->placesNear(); area && places) {
    // The places say which may be near (all held before any is entered).
    static_assert(CanvasModel::kPlaceMargin >= kItemMargin);
    std::vector<std::shared_ptr<ComponentData>> found;
    for (ComponentData *c : places->query(near.translated(-canvasPos)))
      if (isNear(*c))
        if (auto data = modelComponents.value(c->id); data.get() == c) found.push_back(std::move(data));
    for (const auto &data : found) enter(data);
  } else if (area) {
    // Those the walk has not reached; it skips them once entered.
    for (auto it = pendingAt_; it != pending_.cend(); ++it)
      if (isNear(**it)) enter(*it);
  } else {
    while (pendingAt_ != pending_.cend()) {
      enter(*pendingAt_);
      ++pendingAt_;
      if (budgetMs >= 0 && clock.nsecsElapsed() >= qint64(budgetMs) * 1000000) break;
    }
    if (pendingAt_ == pending_.cend()) pending_ = {};
  }
  if (!entered.empty()) {
    // Far ones (most) ask for no views.
    const bool views = std::any_of(entered.begin(), entered.end(), [](const ComponentEntry *e) { return !e->over.widgets.empty(); });
    mergeIntoOrder(std::move(entered));
    if (views) syncWidgets();
  }
  // A paint draws what it entered; what it entered beyond its region had not
  // been shown (asking for those areas would spread the entering outwards).
  // Near a point, what shows was entered by the paint that showed it.
  if (area) rebuildRepaints_.resize(kept);
  rebuilding_ = wasRebuilding;
  if (!rebuilding_) handOnRepaints();
  return true;
}

void DiagramEditorCanvas::enterSlice() {
  if (pending_.isEmpty()) return;
  // A queued rebuild comes first (a full one collects what is missing again).
  // With the merge into the stack order, a slice stays near 5 ms.
  constexpr int kSliceMs = 4;
  if (!scheduled_ && !rebuilding_) guarded(lcDiagramCanvas, "enter components", [this] { enterPending(nullptr, kSliceMs); });
  if (!pending_.isEmpty() && !sliceTimer_.isActive()) sliceTimer_.start();
}

void DiagramEditorCanvas::rebuildCanvasItems() {
  const BuildContext ctx = buildContext();
  Descriptors background, foreground, select;
  call("showCustomWidgetsOnCanvasBackground", {},
       [&](PolicySet &p) { background = p.showCustomWidgetsOnCanvasBackground(ctx); });
  call("showCustomWidgetsOnCanvasForeground", {},
       [&](PolicySet &p) { foreground = p.showCustomWidgetsOnCanvasForeground(ctx); });
  if (isFlowChart())
    call("showSelectWidgetsOnCanvasForeground", {}, [&](PolicySet &p) { select = p.showSelectWidgetsOnCanvasForeground(); });
  auto replace = [this](std::vector<DisplayItem> &held, Descriptors &fresh) {
    if (!sameBoxes(held, fresh.items)) {
      for (const auto &item : held) repaintItem(item);
      for (const auto &item : fresh.items) repaintItem(item);
    }
    held = std::move(fresh.items);
  };
  backgroundRequests_ = std::move(background.widgets);
  foregroundRequests_ = std::move(foreground.widgets);
  selectRequests_ = std::move(select.widgets);
  replace(background_, background);
  replace(foreground_, foreground);
  replace(select_, select);
}

void DiagramEditorCanvas::rebuildComponent(ComponentEntry &e) {
  e.dirty = false;
  const QRectF oldBox = e.box;
  const QRectF oldBounds = unite(e.componentBounds, e.overBounds);
  const QRectF oldUnder = paintedBounds(e.under);
  const ComponentData &c = *e.data;
  const QString &id = c.id;
  const QPointF canvasPos = state_->position;
  e.position = c.position;
  e.size = c.size;
  e.isShow = c.isShow;
  e.type = c.type;
  e.zOrder = c.zOrder;
  e.direction = c.direction;
  e.childCount = c.childrenIds.size();
  e.childrenOpen = c.hasDynamicData() ? c.dynamicData().isChildrenOpen() : true;
  e.canvasPosition = canvasPos;
  e.box = QRectF(c.position + canvasPos, c.size);
  e.visible = c.isShow != 0 && finiteRect(e.box);
  if (dragging_ && !e.lifted && !oldBox.isNull() && e.box != oldBox) lift(&e, e.lifted, false);
  // What else than its place changed (or may have) is painted anew.
  else if (e.lifted && e.box == oldBox) ++liftedLooks_;
  const QScopedValueRollback<bool> liftedRepaints(liftedChange_, e.lifted);
  // Held while the new body is made, which may draw with the same parts.
  const std::unique_ptr<DisplayItem> previous = std::exchange(e.body, nullptr);
  e.marker = false;
  e.componentBounds = QRectF();
  if (e.deferred) --deferred_;
  e.deferred = e.visible && deferBuild(e.box);
  if (e.deferred) {
    // Bounds for the paint's culling; the body and views come when it nears.
    ++deferred_;
    built_.remove(&e);
    e.componentBounds = e.box.adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin);
    e.under = DisplayItem();
    e.over = Descriptors();
    e.overBounds = QRectF();
    placeInGrid(e);
    repaint(oldBounds);
    repaint(oldUnder);
    return;
  }
  built_.insert(&e);
  if (e.visible) {
    if (c.hasDynamicData())
      call("showComponentBody", id, [&](PolicySet &p) {
        if (std::optional<DisplayItem> body = p.showComponentBody(*e.data)) e.body = std::make_unique<DisplayItem>(std::move(*body));
      });
    if (e.body) e.body->box = e.box;
    e.marker = id != kRootId && e.childCount > 0 && !e.childrenOpen;
    e.componentBounds = e.box.adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin);
  }
  const BuildContext ctx = buildContext();
  e.under = DisplayItem();
  e.over = Descriptors();
  call("showCustomWidgetWithComponentDataUnder", id,
       [&](PolicySet &p) { e.under = p.showCustomWidgetWithComponentDataUnder(ctx, c); });
  call("showCustomWidgetWithComponentDataOver", id,
       [&](PolicySet &p) { e.over = p.showCustomWidgetWithComponentDataOver(ctx, c); });
  e.overBounds = QRectF();
  for (const auto &item : e.over.items) e.overBounds = unite(e.overBounds, itemBounds(item));
  placeInGrid(e);
  repaint(oldBounds);
  repaint(oldUnder);
  repaint(unite(e.componentBounds, e.overBounds));
  repaint(paintedBounds(e.under));
}

bool DiagramEditorCanvas::isLargeLayer() const { return model_->isLarge(); }

bool DiagramEditorCanvas::deferBuild(const QRectF &box) const {
  if (buildingDeferred_ || !isLargeLayer() || !policy_) return false;
  // Near the area the last paint showed (the canvas may be far larger than
  // what a scene or scroll area shows of it); before any paint, none.
  const QRectF view(shownArea_);
  if (view.isEmpty()) return true;
  const QRectF near = view.adjusted(-view.width(), -view.height(), view.width(), view.height());
  return !near.intersects(box.translated(policy_->transformPosition()));
}

void DiagramEditorCanvas::buildDeferred(const QRegion &region) {
  shownArea_ = region.boundingRect();
  if (deferred_ == 0) return;
  const QPointF shift = policy_ ? policy_->transformPosition() : QPointF();
  // Their repaints are this paint's own.
  const bool wasRebuilding = std::exchange(rebuilding_, true);
  const size_t kept = rebuildRepaints_.size();
  buildingDeferred_ = true;
  const QRectF box = QRectF(region.boundingRect()).adjusted(-1, -1, 1, 1).translated(-shift);
  // Gathered first: a build moves the entry in the grid.
  std::vector<ComponentEntry *> near = componentAreas_.query(box);
  std::erase_if(near, [&](const ComponentEntry *e) {
    return !e->deferred || !e->componentBounds.intersects(box) ||
           !region.intersects(pixelRect(e->componentBounds.translated(shift)));
  });
  for (ComponentEntry *e : near) rebuildComponent(*e);
  buildingDeferred_ = false;
  rebuildRepaints_.resize(kept);
  rebuilding_ = wasRebuilding;
}

namespace {

// The same elements, exactly.
bool samePath(const QPainterPath &a, const QPainterPath &b) {
  if (a.elementCount() != b.elementCount()) return false;
  for (int i = 0; i < a.elementCount(); ++i) {
    const QPainterPath::Element x = a.elementAt(i), y = b.elementAt(i);
    if (x.type != y.type || x.x != y.x || x.y != y.y) return false;
  }
  return true;
}

}  // namespace

void DiagramEditorCanvas::rebuildLink(LinkEntry &e) {
  QScopedValueRollback<bool> liftedRepaints(liftedChange_, e.lifted);
  const LinkData &l = *e.data;
  const QPointF canvasPos = state_->position;
  bool visible = l.linkPoints.size() >= 2;
  bool smooth = false;
  if (visible && !l.isFree()) {
    const ComponentData *source = model_->findComponent(l.sourceComponentId);
    const ComponentData *target = model_->findComponent(l.targetComponentId);
    // A link whose end is missing cannot be placed: left out.
    if (!source || !target || source->isShow == 0 || target->isShow == 0) visible = false;
    else smooth = source->leve == 1 && source->direction == QLatin1StringView("leftRight") && l.linkPoints.size() == 3;
  }
  const double m = 64 + std::abs(l.linkStyle.lineWidth);
  const QRectF window = QRectF(rect()).adjusted(-m, -m, m, m);
  // Compared in place: most links of a rebuild are unchanged.
  auto samePoints = [&] {
    if (!visible) return e.points.isEmpty();
    if (l.linkPoints.size() != e.points.size()) return false;
    for (qsizetype i = 0; i < e.points.size(); ++i)
      if (l.linkPoints[i] + canvasPos != e.points[i]) return false;
    return true;
  };
  const bool sameGeometry = visible == e.visible && smooth == e.smooth && window == e.window &&
                            l.linkStyle == e.style && samePoints();
  if (sameGeometry && !e.dirty) return;
  if (sameGeometry && visible) {
    // A notification that moved nothing (the joints, the selection): the
    // paths stay; only views over the link that moved are repainted.
    e.dirty = false;
    Descriptors widgets;
    const BuildContext ctx = buildContext();
    call("showWidgetsWithLinkData", l.id, [&](PolicySet &p) { widgets = p.showWidgetsWithLinkData(ctx, l); });
    if (!sameBoxes(widgets.items, e.widgets.items)) {
      for (const auto &item : e.widgets.items) repaint(itemBounds(item));
      e.bounds = e.geometry.bounds();
      for (const auto &item : widgets.items) {
        e.bounds = unite(e.bounds, itemBounds(item));
        repaint(itemBounds(item));
      }
    }
    e.widgets = std::move(widgets);
    placeInGrid(e);
    return;
  }
  e.dirty = false;
  if (dragging_ && !e.lifted) lift(&e, e.lifted, true);
  liftedChange_ = e.lifted;
  repaintLink(e);
  e.visible = visible;
  e.smooth = smooth;
  e.points.clear();
  if (visible) {
    e.points.reserve(l.linkPoints.size());
    for (const auto &p : l.linkPoints) e.points.append(p + canvasPos);
  }
  e.style = l.linkStyle;
  e.window = window;
  e.band.reset();
  const std::vector<LinkGeometry::Head> heads = std::move(e.geometry.heads);
  e.geometry = LinkGeometry();
  e.widgets = Descriptors();
  e.bounds = QRectF();
  e.pieces.clear();
  if (visible) {
    e.geometry = smooth ? LinkSmoothPainter{e.points, 1.0, e.style}.geometry(&window)
                        : LinkPainter{e.points, 1.0, e.style}.geometry(&window);
    e.bounds = e.geometry.bounds();
    e.pieces = e.geometry.pieces();
  }
  // A head's kept pixels go where its path changed, not where it only moved.
  for (size_t i = 0; i < e.headPixels.size(); ++i)
    if (i >= heads.size() || i >= e.geometry.heads.size() || !samePath(heads[i].path, e.geometry.heads[i].path))
      e.headPixels[i].clear();
  if (visible) {
    const BuildContext ctx = buildContext();
    call("showWidgetsWithLinkData", l.id, [&](PolicySet &p) { e.widgets = p.showWidgetsWithLinkData(ctx, l); });
    for (const auto &item : e.widgets.items) e.bounds = unite(e.bounds, itemBounds(item));
  }
  placeInGrid(e);
  repaintLink(e);
}

void DiagramEditorCanvas::repaintItem(const DisplayItem &item) {
  if (item.frame <= 0) return repaint(itemBounds(item));
  const QRectF b = item.box;
  const double f = item.frame;
  repaint(QRectF(b.left() - f, b.top() - f, b.width() + 2 * f, 2 * f));
  repaint(QRectF(b.left() - f, b.bottom() - f, b.width() + 2 * f, 2 * f));
  repaint(QRectF(b.left() - f, b.top() - f, 2 * f, b.height() + 2 * f));
  repaint(QRectF(b.right() - f, b.top() - f, 2 * f, b.height() + 2 * f));
}

// The link's drawn pieces and its views, not the box around them all.
void DiagramEditorCanvas::repaintLink(const LinkEntry &e) {
  for (const QRectF &r : e.pieces) repaint(r);
  for (const auto &item : e.widgets.items) repaint(itemBounds(item));
}

void DiagramEditorCanvas::syncWidgets() {
  if (!widgetFactory_ && widgets_.isEmpty()) return;
  QSet<QString> wanted;
  auto place = [&](const std::vector<WidgetRequest> &requests) {
    for (const auto &r : requests) {
      const QString key = r.kind + u'\n' + r.id;
      wanted.insert(key);
      QPointer<QWidget> &w = widgets_[key];
      if (!w && widgetFactory_) {
        w = widgetFactory_(r, this);
        if (w) {
          w->setParent(this);
          w->show();
        }
      }
      if (!w || !finiteRect(r.box)) continue;
      const QRect box = pixelRect(r.box.translated(policy_->transformPosition()));
      w->setGeometry(box);
      QRegion holes;
      for (const QRectF &h : r.holes)
        if (finiteRect(h)) holes += pixelRect(h.translated(policy_->transformPosition())).translated(-box.topLeft());
      if (auto *shaped = dynamic_cast<CanvasChildWidget *>(w.data())) shaped->setPointerHoles(holes);
      else if (holes.isEmpty()) {
        if (!w->mask().isEmpty()) w->clearMask();
      }
      else w->setMask(QRegion(w->rect()) - holes);
    }
  };
  place(backgroundRequests_);
  // Only built entries ask for views: on a large layer those few are walked
  // rather than every entry.
  if (isLargeLayer())
    for (const ComponentEntry *e : std::as_const(built_)) place(e->over.widgets);
  else
    for (const auto &e : std::as_const(components_)) place(e->over.widgets);
  for (const auto &e : std::as_const(links_)) place(e->widgets.widgets);
  place(foregroundRequests_);
  place(selectRequests_);
  for (auto it = widgets_.begin(); it != widgets_.end();) {
    if (wanted.contains(it.key()) && it.value()) {
      ++it;
      continue;
    }
    if (QWidget *w = it.value()) {
      w->hide();
      w->deleteLater();
    }
    it = widgets_.erase(it);
  }
}
