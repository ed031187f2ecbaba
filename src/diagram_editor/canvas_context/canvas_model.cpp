/*
 * Keeps one layer's components and links in two hashes, with connection records on both ends of a
 * link, and computes link points by elbow routing or by the mind map's geometry. Edits change the
 * maps and records first and notify last, so listeners see a finished state; those that add,
 * remove or restack components also raise restacked_ before notifying, which makes notified() drop
 * the cached places. Loading goes through key(), optionally place(), then putLoaded(), and the
 * first two can run off the window's thread. Records reach the model through a shared relay, whose
 * model pointer is cleared when the model goes, and recordNotified() then updates the places and
 * the farthest position.
 */
#include "diagram_editor/canvas_context/canvas_model.h"

#include "diagram_editor/canvas_context/mind_layout.h"
#include "diagram_editor/policy/policy_set.h"

#include "base/release_in_slices.h"

#include <QCoreApplication>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// True for an empty list, so a link without points passes.
bool allFinite(const QList<QPointF> &points) {
  return std::all_of(points.cbegin(), points.cend(),
                     [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}
}  // namespace

namespace routing {
namespace {
bool isHorizontal(const QString &side) { return side == QLatin1StringView("left") || side == QLatin1StringView("right"); }
bool isVertical(const QString &side) { return side == QLatin1StringView("top") || side == QLatin1StringView("bottom"); }

// The side's point on a component, from the diagram origin; any other text is the top.
QPointF sidePoint(const ComponentData &c, const QString &side) {
  const double w = c.size.width(), h = c.size.height();
  // The default is the middle of the top edge; the tests below replace it for the other three
  // sides.
  QPointF local(w / 2, 0);
  if (side == QLatin1StringView("right")) local = QPointF(w, h / 2);
  else if (side == QLatin1StringView("left")) local = QPointF(0, h / 2);
  else if (side == QLatin1StringView("bottom")) local = QPointF(w / 2, h);
  return c.position + local;
}

QPointF centre(const ComponentData &c) { return c.position + QPointF(c.size.width() / 2, c.size.height() / 2); }
}  // namespace

// Sides chosen from the centres: the start prefers a vertical exit (|dy| >= 50),
// the end a horizontal entry (|dx| >= 100). Same-kind sides give four points
// through the middle, mixed sides three through one corner. Collinear bends stay.
QList<QPointF> flowLinkPoints(const ComponentData &source, const ComponentData &target,
                              const std::optional<QString> &endSide, const std::optional<QString> &startSide) {
  // The two vectors are opposites, one for each end looking at the other. With centres (0, 0) and
  // (200, 100), v is (200, 100) and w is (-200, -100): the start leaves by the bottom, the end is
  // entered from the left, and the link bends once.
  const QPointF v = centre(target) - centre(source);
  const QPointF w = centre(source) - centre(target);
  QString s = startSide.value_or(QString());
  if (s.isEmpty()) {
    if (std::abs(v.y()) >= 50) s = v.y() > 0 ? QStringLiteral("bottom") : QStringLiteral("top");
    else s = v.x() > 0 ? QStringLiteral("right") : QStringLiteral("left");
  }
  // An empty text counts as no choice, just like an absent one.
  QString e = endSide.value_or(QString());
  if (e.isEmpty()) {
    if (std::abs(w.x()) >= 100) e = w.x() > 0 ? QStringLiteral("right") : QStringLiteral("left");
    else e = w.y() > 0 ? QStringLiteral("bottom") : QStringLiteral("top");
  }
  const QPointF p = sidePoint(source, s);
  const QPointF q = sidePoint(target, e);
  const QPointF m = (p + q) / 2;
  // The middle segment runs at the halfway x. From (100, 50) to (300, 150) the points are (100,
  // 50), (200, 50), (200, 150), (300, 150).
  if (isHorizontal(s) && isHorizontal(e)) return {p, {m.x(), p.y()}, {m.x(), q.y()}, q};
  if (isVertical(s) && isVertical(e)) return {p, {p.x(), m.y()}, {q.x(), m.y()}, q};
  if (isHorizontal(s)) return {p, {q.x(), p.y()}, q};
  // A vertical start keeps its own x until it reaches the end's y, then runs level into the end.
  return {p, {p.x(), q.y()}, q};
}
}  // namespace routing

// Records get the relay instead of a pointer to the model: they are shared and may outlive it, and
// clearing one relay cuts off every record that holds it.
CanvasModel::CanvasModel(PolicySet *policySet) : policySet_(policySet), relay_(std::make_shared<RecordRelay>()) {
  relay_->model = this;
}

namespace {
// A large layer's records go where they were made (release_in_slices.h): on
// a note-read job, or a slice per turn on the window's thread. False
// (nothing taken) for a smaller layer, or off the window's thread.
bool releaseLater(CanvasModel::ComponentMap &components, CanvasModel::LinkMap &links, bool byJob) {
  // The threshold counts components and links together, while isLarge() counts components alone.
  QCoreApplication *app = QCoreApplication::instance();
  if (components.size() + links.size() < CanvasModel::kManyComponents || !app ||
      QThread::currentThread() != app->thread())
    return false;
  if (byJob) {
    // The exchange leaves an empty, usable map behind at once, so the caller can go on using the
    // model while the old records are being freed.
    release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::exchange(components, {}));
    release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::exchange(links, {}));
    return true;
  }
  release_in_slices::release(std::exchange(components, {}));
  release_in_slices::release(std::exchange(links, {}));
  return true;
}
}  // namespace

CanvasModel::~CanvasModel() {
  // The relays are cleared before the records are handed over, because records freed later, or
  // still held elsewhere, must not reach a model that is gone.
  relay_->model = nullptr;
  for (const auto &r : loadedRelays_) r->model = nullptr;
  // The places follow the records to the job only when the records were taken and came from one;
  // otherwise they go with the other members.
  if (releaseLater(components_, links_, recordsByJob_) && recordsByJob_)
    release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::move(places_));
}

CanvasModel::Handle CanvasModel::addRecordListener(RecordListener fn) {
  // The first handle is 1, so 0 is not given to a listener.
  const Handle h = ++nextRecordHandle_;
  recordListeners_.emplace_back(h, std::move(fn));
  return h;
}

void CanvasModel::removeRecordListener(Handle h) {
  std::erase_if(recordListeners_, [h](const auto &e) { return e.first == h; });
}

void CanvasModel::recordNotified(const ComponentData *component, const LinkData *link) {
  // The places are the components': a link's notification leaves them right,
  // and a component that left the cells it is kept in is kept in those it
  // lies in as well (a query's callers test the bounds of what it finds).
  if (component) {
    // From here loadedPlaces() gives null, while placesNear() goes on serving the same places,
    // which are kept usable below.
    untouched_ = false;
    keepFarthest(*component);
    constexpr double m = kPlaceMargin;
    const QRectF area = QRectF(component->position, component->size).adjusted(-m, -m, m, m);
    if (places_ && !places_->holds(component, area)) {
      // A record can notify after another one took its id, since its relay may still name this
      // model. The places are extended only for the record the map holds; for any other they are
      // dropped, as they point at records without owning them.
      ComponentData *held = findComponent(component->id);
      if (held == component) places_->cover(held, area);
      else places_.reset();
    }
  }
  if (recordListeners_.empty()) return;
  // As a notifier does: a snapshot, and a listener removed meanwhile is skipped.
  const auto snapshot = recordListeners_;
  for (const auto &[h, fn] : snapshot) {
    const bool listed = std::any_of(recordListeners_.cbegin(), recordListeners_.cend(),
                                    [h = h](const auto &e) { return e.first == h; });
    if (listed) fn(component, link);
  }
}

PolicySet *CanvasModel::policySet() const { return policySet_.data(); }

// The const covers the map only: the record returned can be changed, and callers here do so.
ComponentData *CanvasModel::findComponent(const QString &id) const {
  const auto it = components_.constFind(id);
  return it == components_.cend() ? nullptr : it->get();
}

LinkData *CanvasModel::findLink(const QString &id) const {
  const auto it = links_.constFind(id);
  return it == links_.cend() ? nullptr : it->get();
}

ComponentData &CanvasModel::getComponent(const QString &id) const {
  if (auto *c = findComponent(id)) return *c;
  throw DiagramModelError::noComponent(id);
}

LinkData &CanvasModel::getLink(const QString &id) const {
  if (auto *l = findLink(id)) return *l;
  throw DiagramModelError::noLink(id);
}

QString CanvasModel::addComponent(std::shared_ptr<ComponentData> component) {
  // The id is copied first because the pointer is moved into the map below.
  const QString id = component->id;
  adopt(*component);
  components_.insert(id, std::move(component));
  // Raised before notifying: notified() keeps the places as long as restacked_ equals placedAt_,
  // and would otherwise leave them without the new component.
  ++restacked_;
  notifyListeners();
  return id;
}

void CanvasModel::removeComponent(const QString &id) {
  getComponent(id);  // absent: nothing changes
  removeComponentConnections(id);
  // A listener may have removed it meanwhile; the map holds the record alive until here.
  components_.remove(id);
  ++restacked_;
  notifyListeners();
}

void CanvasModel::removeComponentConnections(const QString &id) {
  const ComponentData &c = getComponent(id);
  // The ids are gathered first because removeLink() takes records out of this same list. A link
  // named twice, or already removed by a listener, is skipped by the test in the loop.
  QStringList linkIds;
  for (const auto &record : c.connections) linkIds << record.connectionId();
  for (const auto &linkId : linkIds)
    if (links_.contains(linkId)) removeLink(linkId);
  notifyListeners();
}

void CanvasModel::removeAllComponents() {
  // A large layer's records are let go elsewhere as they are, with their
  // places: walking or freeing that many would hold the window's thread.
  if (releaseLater(components_, links_, recordsByJob_)) {
    release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::exchange(places_, nullptr));
  } else {
    // Records may be held outside the model, so in a small layer their lists are emptied too and
    // no longer name components or links that have left.
    for (const auto &c : std::as_const(components_)) {
      c->childrenIds.clear();
      c->connections.clear();
    }
    links_.clear();
    components_.clear();
  }
  // The model is empty now, and what is added next one by one was not taken from a job.
  recordsByJob_ = false;
  ++restacked_;
  notifyListeners();
}

qint64 CanvasModel::moveComponentToTheFront(const QString &id) {
  ComponentData &c = getComponent(id);
  // The component's own order counts as well, so the topmost one still rises: with orders 3, 7 and
  // 5, moving either the 3 or the 7 gives 8.
  qint64 top = c.zOrder;
  for (const auto &o : std::as_const(components_)) top = std::max(top, o->zOrder);
  c.zOrder = top + 1;
  ++restacked_;
  notifyListeners();
  return c.zOrder;
}

qint64 CanvasModel::moveComponentToTheBack(const QString &id) {
  ComponentData &c = getComponent(id);
  // The result may be negative: with orders 0 and 2, moving the 2 to the back gives -1.
  qint64 bottom = c.zOrder;
  for (const auto &o : std::as_const(components_)) bottom = std::min(bottom, o->zOrder);
  c.zOrder = bottom - 1;
  ++restacked_;
  notifyListeners();
  return c.zOrder;
}

void CanvasModel::setComponentZOrder(const QString &id, qint64 zOrder) {
  getComponent(id).zOrder = zOrder;
  ++restacked_;
  notifyListeners();
}

QString CanvasModel::connectTwoComponents(const QString &sourceId, const QString &targetId, const LinkStyle &style,
                                          const std::optional<QString> &endPoint,
                                          const std::optional<QString> &startPoint) {
  ComponentData &source = getComponent(sourceId);
  ComponentData &target = getComponent(targetId);
  QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  while (links_.contains(id)) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QList<QPointF> points = routing::flowLinkPoints(source, target, endPoint, startPoint);
  // The records go in without a notification and before the link exists; the single notification
  // below comes when both ends and the link agree.
  source.connections.push_back(ConnectionOut(id, targetId));
  target.connections.push_back(ConnectionIn(id, sourceId));
  // The sides are stored as the caller gave them, not as the router chose them, so updateLinks()
  // can choose anew for an end left open after a component moves.
  links_.insert(id, adopted(std::make_shared<LinkData>(id, std::move(points), style, endPoint, sourceId, startPoint, targetId,
                                                       QStringLiteral("normal"))));
  notifyListeners();
  return id;
}

QString CanvasModel::addFreeLink(QList<QPointF> points, const LinkStyle &style) {
  QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  while (links_.contains(id)) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Both end ids are empty and no component gets a record; removeLink() therefore skips the ends
  // of a free link.
  links_.insert(id, adopted(std::make_shared<LinkData>(id, std::move(points), style, std::nullopt, QString(), std::nullopt,
                                                       QString(), QStringLiteral("free"))));
  notifyListeners();
  return id;
}

void CanvasModel::removeLink(const QString &id) {
  const LinkData &link = getLink(id);
  if (!link.isFree()) {
    // An end may be absent in a damaged layer; the other end is still tidied and the link still
    // goes.
    if (auto *s = findComponent(link.sourceComponentId)) s->removeConnection(id);
    if (auto *t = findComponent(link.targetComponentId)) t->removeConnection(id);
  }
  // This may free the record that `link` refers to, so the end ids are read above and nothing
  // reads it afterwards.
  links_.remove(id);
  notifyListeners();
}

void CanvasModel::moveLink(const QString &id, QPointF offset) {
  LinkData *link = findLink(id);
  if (!link || !link->isFree()) return;
  // The points are shifted in place, and only the model notifies.
  for (auto &p : link->linkPoints) p += offset;
  notifyListeners();
}

void CanvasModel::resizeLink(const QString &id, QPointF delta, bool isFourPoint, bool isVertical) {
  LinkData *link = findLink(id);
  if (!link || !link->isFree() || link->linkPoints.size() < 2) return;
  QList<QPointF> points = link->linkPoints;
  const qsizetype last = points.size() - 1;
  if (isFourPoint) {
    // The first point moves in x only, the third in y only, and the last in both, which keeps the
    // elbow square. Points (0, 0), (50, 0), (50, 80), (100, 80) with delta (10, 20) become (10,
    // 0), (50, 0), (50, 100), (110, 100).
    points[0] += QPointF(delta.x(), 0);
    if (points.size() > 2) points[2] += QPointF(0, delta.y());
    points[last] += delta;
  } else if (isVertical) {
    points[last] += QPointF(0, delta.y());
  } else {
    points[last] += QPointF(delta.x(), 0);
  }
  link->updateLinkPoints(points);
  notifyListeners();
}

void CanvasModel::updateLinks(const QString &componentId, bool isMindMap, const std::optional<LinkStyle> &linkSty) {
  ComponentData &c = getComponent(componentId);
  // Copy: restyling notifies the link, and a listener could change the records.
  const std::vector<Connection> records = c.connections;
  for (const auto &record : records) {
    LinkData *link = findLink(record.connectionId());
    ComponentData *other = findComponent(record.otherComponentId());
    if (!link || !other) continue;
    if (isMindMap) {
      // The ends come from the link, not from the record's direction: connectMindComponents() may
      // make the second component the source while the outgoing record stays on the first.
      const ComponentData *source = findComponent(link->sourceComponentId);
      const ComponentData *target = findComponent(link->targetComponentId);
      if (source && target) {
        const QList<QPointF> points = updateMindLink(*source, *target);
        if (allFinite(points)) link->updateLinkPoints(points);
      }
    } else {
      // Here the outgoing record does sit on the source, as connectTwoComponents() writes it, so
      // its direction settles which end is which.
      const ComponentData &source = record.isOut() ? c : *other;
      const ComponentData &target = record.isOut() ? *other : c;
      link->updateLinkPoints(routing::flowLinkPoints(source, target, link->endPoint, link->startPoint));
    }
    // A link has its outgoing record on one end only, so restyling from a component leaves the
    // links that come in to it as they are.
    if (linkSty && record.isOut()) link->updateLinkStyle(*linkSty);
  }
  notifyListeners();
}

QList<QPointF> CanvasModel::updateMindLink(const ComponentData &source, const ComponentData &target) const {
  // The pointer is null without a policy set or once that object is destroyed; the plain geometry
  // then decides the endpoint.
  PolicySet *policy = policySet_.data();
  return mind_geometry::linkPoints(source, target, [policy](const ComponentData &c, QPointF point) {
    return policy ? policy->getLinkEndpointAlignment(c, point) : mind_geometry::linkEndpointAlignment(c, point);
  });
}

QString CanvasModel::connectMindComponents(const QString &firstId, const QString &secondId, const LinkStyle &style) {
  ComponentData &first = getComponent(firstId);
  ComponentData &second = getComponent(secondId);
  QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  while (links_.contains(id)) id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  first.connections.push_back(ConnectionOut(id, secondId));
  second.connections.push_back(ConnectionIn(id, firstId));
  // With first at level 2 and second at level 1, second becomes the source, though the records
  // above still read as outgoing on first. Equal levels keep first as the source.
  const bool firstIsParent = second.leve >= first.leve;
  const ComponentData &source = firstIsParent ? first : second;
  const ComponentData &target = firstIsParent ? second : first;
  QList<QPointF> points = updateMindLink(source, target);
  if (!allFinite(points)) points.clear();  // the layer stays writable
  links_.insert(id, adopted(std::make_shared<LinkData>(id, std::move(points), style, std::nullopt, source.id, std::nullopt,
                                                       target.id, QStringLiteral("normal"))));
  notifyListeners();
  return id;
}

DiagramData CanvasModel::getDiagram() const {
  DiagramData d;
  // The lists share the model's records instead of copying them, so a change to one shows in both.
  d.components.assign(components_.cbegin(), components_.cend());
  d.links.assign(links_.cbegin(), links_.cend());
  // Hash order is arbitrary; sorting gives the same layer the same order each time.
  std::sort(d.components.begin(), d.components.end(),
            [](const auto &a, const auto &b) { return diagram_text::idLess(a->id, b->id); });
  std::sort(d.links.begin(), d.links.end(), [](const auto &a, const auto &b) { return diagram_text::idLess(a->id, b->id); });
  return d;
}

CanvasModel::Keyed CanvasModel::key(DiagramData data) {
  Keyed k;
  const QCoreApplication *app = QCoreApplication::instance();
  k.madeByJob = app && QThread::currentThread() != app->thread();
  // The relay is tied to a model only in putLoaded(), so until then the records are not bound to
  // one and can be prepared on another thread.
  k.relay = std::make_shared<RecordRelay>();
  k.components.reserve(qsizetype(data.components.size()));
  for (auto &c : data.components) {
    c->relay_ = k.relay;
    // Taken before the record is moved from. When two records carry the same id, the later one
    // replaces the earlier.
    const QString id = c->id;
    k.components.insert(id, std::move(c));
  }
  k.links.reserve(qsizetype(data.links.size()));
  for (auto &l : data.links) {
    l->relay_ = k.relay;
    if (l->hasListeners()) k.listened.push_back(l);
    const QString id = l->id;
    k.links.insert(id, std::move(l));
  }
  return k;
}

void CanvasModel::place(Keyed &keyed) {
  auto places = std::make_shared<Places>();
  constexpr double m = kPlaceMargin;
  for (const auto &c : std::as_const(keyed.components)) {
    // A component goes into the grid before its position is tested, so a non-finite position keeps
    // it out of the farthest search only.
    places->insert(c.get(), QRectF(c->position, c->size).adjusted(-m, -m, m, m));
    const QPointF p = c->position;
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
    // The two coordinates are tracked apart, so no single component need lie at the farthest
    // point. Positions (10, 5), (30, 5), (30, 2) give (30, 5), with the last two holding x and the
    // first two holding y.
    const QPointF far = places->farthest.value_or(p);
    places->farthest = QPointF(std::max(far.x(), p.x()), std::max(far.y(), p.y()));
    if (p.x() > far.x()) places->atFarthestX.clear();
    if (p.x() >= far.x()) places->atFarthestX.insert(c.get());
    if (p.y() > far.y()) places->atFarthestY.clear();
    if (p.y() >= far.y()) places->atFarthestY.insert(c.get());
  }
  keyed.places = std::move(places);
}

void CanvasModel::putLoaded(DiagramData data) { putLoaded(key(std::move(data))); }

void CanvasModel::putLoaded(Keyed keyed) {
  // Read before the maps change. Only a model without components may take over the places, since
  // they would not cover components already here.
  const bool whole = components_.isEmpty();
  if (whole) {
    recordsByJob_ = keyed.madeByJob;
    components_ = std::move(keyed.components);
  } else {
    for (auto it = keyed.components.cbegin(); it != keyed.components.cend(); ++it) components_.insert(it.key(), it.value());
  }
  if (links_.isEmpty()) links_ = std::move(keyed.links);
  else
    for (auto it = keyed.links.cbegin(); it != keyed.links.cend(); ++it) links_.insert(it.key(), it.value());
  // Relays whose records are all gone are dropped.
  std::erase_if(loadedRelays_, [](const auto &r) { return r.use_count() == 1; });
  // Links with listeners notify once the maps are filled but before the relay names this model, so
  // these notifications do not come back through recordNotified().
  for (const auto &l : keyed.listened) l->notifyListeners();
  keyed.relay->model = this;
  // The relay is kept so that the destructor can clear its model pointer.
  loadedRelays_.push_back(std::move(keyed.relay));
  ++restacked_;
  notifyListeners();
  if (whole) {
    // The places are taken after the notification, which would have marked them as touched or
    // dropped them. Setting placedAt_ to the current count lets later notifications keep them
    // until the next restack.
    placedAt_ = restacked_;
    places_ = std::move(keyed.places);
    untouched_ = places_ != nullptr;
    // A copy, so that keepFarthest() can follow moves without changing the places, which are
    // handed out to callers.
    if (places_) farthest_ = Farthest{places_->farthest, places_->atFarthestX, places_->atFarthestY};
  }
}

bool CanvasModel::farthestKnown(std::optional<QPointF> &farthest) const {
  if (!farthest_) return false;
  // May be empty even when the result is true: it is then known that no component has a finite
  // position.
  farthest = farthest_->at;
  return true;
}

void CanvasModel::keepFarthest(const ComponentData &component) {
  if (!farthest_) return;
  Farthest &f = *farthest_;
  const QPointF p = component.position;
  // One coordinate: raised to p, still held by another, or unknown.
  auto keep = [&](double v, double &far, QSet<const ComponentData *> &at) {
    // A new maximum leaves this component as the only holder, since the others now lie behind it.
    if (v > far) {
      far = v;
      at = {&component};
    } else if (v == far) {
      at.insert(&component);
    } else if (at.remove(&component) && at.isEmpty()) {
      // The last holder moved back, and the next largest value was never recorded. If two
      // components hold x = 30 and one moves to 20, 30 stands; when the other moves back too, the
      // answer is unknown.
      return false;
    }
    return true;
  };
  // A non-finite position cannot hold a maximum, so the component gives up both; if either is then
  // without a holder, the whole answer is dropped.
  if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
    f.atX.remove(&component);
    f.atY.remove(&component);
    if (f.at && (f.atX.isEmpty() || f.atY.isEmpty())) farthest_.reset();
    return;
  }
  // No component had a finite position until now, so this one holds both coordinates.
  if (!f.at) {
    f.at = p;
    f.atX = f.atY = {&component};
    return;
  }
  // Worked on as copies, and written back only when both coordinates are still known.
  double x = f.at->x(), y = f.at->y();
  if (!keep(p.x(), x, f.atX) || !keep(p.y(), y, f.atY)) return farthest_.reset();
  f.at = QPointF(x, y);
}
