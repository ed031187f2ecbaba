// The flowchart's gestures: taps, drags and long presses on components and
// links, the tap and the rubber band on the empty canvas, the link attachment
// rule, and the band that shows the selection.
#include "base/guarded.h"
#include "flow_editor/policy/lane_select_painter.h"
#include "flow_editor/policy/flow_policy_set.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// Defined in flow_policy_set.cpp; the guarded timer callback below logs under it.
Q_DECLARE_LOGGING_CATEGORY(lcFlowPolicy)

QPainterPath LaneSelectPainter::componentPath() const {
  const double w = size.width(), h = size.height();
  QPainterPath path;
  auto dash = [&path](QPointF a, QPointF b) {
    path.moveTo(a);
    path.lineTo(b);
  };
  // Dashes are 2 long and start every 5, running clockwise from the top left corner. The bound 5 *
  // i < w - 1 lets the last dash pass the corner by less than 1: a width of 21 ends with the dash
  // 15 to 17, a width of 22 with 20 to 22. A side of 1 or less gets no dash.
  for (int i = 0; i < (w - 1) / 5; ++i) dash({5.0 * i, 0}, {5.0 * i + 2, 0});
  for (int j = 0; j < (h - 1) / 5; ++j) dash({w, 5.0 * j}, {w, 5.0 * j + 2});
  for (int k = 0; k < (w - 1) / 5; ++k) dash({w - 5.0 * k, h}, {w - 5.0 * k - 2, h});
  for (int k = 0; k < (h - 1) / 5; ++k) dash({0, h - 5.0 * k}, {0, h - 5.0 * k - 2});
  // Each moveTo() began a subpath of its own, so this closes just the last dash onto itself and
  // adds no line around the box.
  path.closeSubpath();
  return path;
}

// The size goes into the member first because componentPath() reads it there. save() and restore()
// keep the pen, brush and render hint away from whatever is painted next.
void LaneSelectPainter::paint(QPainter &painter, QSizeF newSize) {
  size = newSize;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(borderColor, borderWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(componentPath());
  painter.restore();
}

// ---- the empty canvas --------------------------------------------------------------

void FlowPolicySet::onCanvasTap() {
  // Called even when the mode is off, since it also drops the highlights, the link joints and the
  // link option. It leaves isReadyToConnect alone, so the test below still sees a pending
  // connection. A tap that cancels one keeps the component selected and updates it; any other tap
  // closes the option.
  turnOffMultipleSelection();
  if (isReadyToConnect) {
    isReadyToConnect = false;
    if (selectedComponentId() && component(*selectedComponentId()))
      canvasWriter().model->updateComponent(*selectedComponentId());
  } else {
    hideComponentOption();
  }
}

// The bounds are exclusive: with minX 10 a point at x = 10 is outside. A band without width or
// height therefore catches nothing.
bool FlowPolicySet::isPointInRange(QPointF p, double minX, double maxX, double minY, double maxY) {
  return minX < p.x() && p.x() < maxX && minY < p.y() && p.y() < maxY;
}

// A gesture that starts with one pointer sets the band's first corner. The redraw is left to the
// first move, which also supplies the opposite corner.
void FlowPolicySet::onCanvasScaleStart(const ScaleStartDetails &details) {
  LayerPolicySet::onCanvasScaleStart(details);
  if (details.pointerCount == 1) canvasWriter().state->setStartPosition(details.localFocalPoint);
}

void FlowPolicySet::onCanvasScaleUpdate(const ScaleUpdateDetails &details) {
  LayerPolicySet::onCanvasScaleUpdate(details);
  if (details.pointerCount != 1) return;
  canvasWriter().state->setEndPosition(details.localFocalPoint);
  canvasWriter().state->updateCanvasState();
}

// The band is evaluated once no pointer is reported any more; an end that still counts pointers
// leaves both corners as they are.
void FlowPolicySet::onCanvasScaleEnd(const ScaleEndDetails &details) {
  LayerPolicySet::onCanvasScaleEnd(details);
  if (details.pointerCount == 0) endRubberBand();
}

// Turns the band into the new multiple selection: normalise the corners, collect what is caught,
// take the highlight off former members, highlight the new ones and clear the band. The band
// replaces the selection instead of adding to it.
void FlowPolicySet::endRubberBand() {
  const QPointF s = canvasReader().state->startPosition(), e = canvasReader().state->endPosition();
  const double minX = std::min(s.x(), e.x()), maxX = std::max(s.x(), e.x());
  const double minY = std::min(s.y(), e.y()), maxY = std::max(s.y(), e.y());
  const QStringList formerComponents = std::exchange(multipleSelectedComponentIds, {});
  const QStringList formerLinks = std::exchange(multipleSelectedLinkIds, {});
  auto inside = [&](QPointF p) { return isPointInRange(p, minX, maxX, minY, maxY); };

  const CanvasModelReader &reader = *canvasReader().model;
  const auto &components = reader.getAllComponents();
  // The top left or bottom right corner has to lie inside. With a band from (0, 0) to (100, 100),
  // a 50 x 50 component at (80, 80) is caught by its top left corner, while a 200 x 200 one at
  // (-20, -20) surrounds the band and is not.
  auto caughtBy = [&](const ComponentData &c) {
    return inside(c.position) || inside(c.position + QPointF(c.size.width(), c.size.height()));
  };
  if (const auto places = reader.placesNear()) {
    // While the places find every component, only those near the band are
    // read (each record or map entry read is a cache miss on a large layer).
    // The members keep the map's order: its walk compares where its entries
    // are held, which reads none of them, and stops at the last member.
    std::vector<const std::shared_ptr<ComponentData> *> members;
    // The query only narrows the candidates. A hit counts when the map holds this very record
    // under its id and the corner test passes. The pointers kept are those of the map's own
    // entries, so the map must not change before the walk below is over.
    for (ComponentData *c : places->query(QRectF(QPointF(minX, minY), QPointF(maxX, maxY))))
      if (const auto it = components.constFind(c->id); it != components.cend() && it->get() == c && caughtBy(*c))
        members.push_back(&*it);
    // std::less gives pointers a total order, which the binary search relies on. Duplicates have
    // to go, or `found` could not reach members.size() and the walk would run through the whole
    // map.
    std::sort(members.begin(), members.end(), std::less<>());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    size_t found = 0;
    for (auto it = components.cbegin(); found < members.size() && it != components.cend(); ++it)
      if (std::binary_search(members.begin(), members.end(), &*it, std::less<>())) {
        multipleSelectedComponentIds << (*it)->id;
        ++found;
      }
  } else {
    for (const auto &c : components)
      if (caughtBy(*c)) multipleSelectedComponentIds << c->id;
  }
  // One point inside the band is enough for a link, but just free links join; a link between
  // components is left out.
  for (const auto &l : reader.getAllLinks())
    if (l->isFree() && std::any_of(l->linkPoints.cbegin(), l->linkPoints.cend(), inside))
      multipleSelectedLinkIds << l->id;
  // What shows selected is what Delete removes: former members left out lose the highlight.
  const QSet<QString> caught(multipleSelectedComponentIds.cbegin(), multipleSelectedComponentIds.cend());
  const QSet<QString> caughtLinks(multipleSelectedLinkIds.cbegin(), multipleSelectedLinkIds.cend());
  // A former member may have been deleted meanwhile, hence the lookup. hideLinkHighlight() does
  // its own, so the loop over links needs none.
  for (const QString &id : formerComponents)
    if (!caught.contains(id) && component(id)) hideComponentHighlight(id);
  for (const QString &id : formerLinks)
    if (!caughtLinks.contains(id)) hideLinkHighlight(id);
  for (const QString &id : std::as_const(multipleSelectedComponentIds)) highlightComponent(id);
  for (const QString &id : std::as_const(multipleSelectedLinkIds)) highlightLink(id);
  // Turning the mode on also adds the component whose option is open, even if it lies outside the
  // band. An empty catch leaves the mode as it was, with both lists empty.
  if (!multipleSelectedComponentIds.isEmpty() || !multipleSelectedLinkIds.isEmpty()) turnOnMultipleSelection();

  // A null start position is what showSelectWidgetsOnCanvasForeground() takes for "no band", so
  // this removes the band from the screen.
  canvasWriter().state->setStartPosition({});
  canvasWriter().state->setEndPosition({});
  canvasWriter().state->updateCanvasState();
}

Descriptors FlowPolicySet::showSelectWidgetsOnCanvasForeground() {
  Descriptors d;
  const QPointF s = canvasReader().state->startPosition(), e = canvasReader().state->endPosition();
  if (s.isNull()) return d;
  DisplayItem item;
  // Normalised, so the drag may go in any direction: from (120, 80) to (40, 200) the box is at
  // (40, 80) and measures 80 x 120.
  item.box = QRectF(QPointF(std::min(s.x(), e.x()), std::min(s.y(), e.y())),
                    QSizeF(std::abs(e.x() - s.x()), std::abs(e.y() - s.y())));
  // The band takes no hits, so it does not get in the way of what lies beneath it.
  item.hit = [](QPointF) { return false; };
  item.paint = [](QPainter &p, QSizeF size) { LaneSelectPainter().paint(p, size); };
  item.frame = LaneSelectPainter().borderWidth + 2;
  d.items.push_back(std::move(item));
  return d;
}

// ---- components ---------------------------------------------------------------------

void FlowPolicySet::onComponentTapUp(const QString &id, const TapUpDetails &tap, QRgb linkColour) {
  const ComponentData *c = component(id);
  if (!c) return;
  const bool ctrl = isCtrlHeld();
  // In multiple selection a tap with Ctrl toggles the component and a plain tap ends the mode.
  // Neither goes on to open the option.
  if (isMultipleSelectionOn) {
    if (!ctrl) turnOffMultipleSelection();
    else if (!multipleSelectedComponentIds.contains(id)) {
      addComponentToMultipleSelection(id);
      highlightComponent(id);
    } else {
      removeComponentFromMultipleSelection(id);
      hideComponentHighlight(id);
    }
    return;
  }
  if (ctrl) {
    // The mode comes first: turning it on takes in the component selected so far and closes its
    // option. With A selected, Ctrl and a tap on B thus give the selection A, B.
    turnOnMultipleSelection();
    addComponentToMultipleSelection(id);
    highlightComponent(id);
    return;
  }
  hideAllHighlights();
  if (isReadyToConnect) {
    // Lowered before the outcome is known, so one tap uses up the pending connection whether or
    // not a link comes of it.
    isReadyToConnect = false;
    // Matches any type with "lane" in its name, so "lane_user" and "lane_block" count too. Such a
    // target gets neither a link nor the option.
    if (c->type && c->type->contains(QLatin1String("lane"))) return;
    if (selectedComponentId()) {
      const double w = c->size.width(), h = c->size.height();
      // Ties go to the earlier side of this list.
      const std::array<std::pair<const char *, QPointF>, 4> sides{
          {{"right", {w, h / 2}}, {"bottom", {w / 2, h}}, {"top", {w / 2, 0}}, {"left", {0, h / 2}}}};
      // Picks the side whose midpoint is nearest to the tap. On a 100 x 60 component a tap at (90,
      // 20) is about 14 from "right", 45 from "top", 57 from "bottom" and 91 from "left", so the
      // link ends at "right".
      const char *end = sides[0].first;
      double best = QLineF(tap.localPosition, sides[0].second).length();
      for (const auto &[name, point] : sides) {
        const double d = QLineF(tap.localPosition, point).length();
        if (d < best) {
          best = d;
          end = name;
        }
      }
      // When the link is refused, the tap goes on as an ordinary one and opens the tapped
      // component's option.
      if (connectComponents(*selectedComponentId(), id, linkColour, QString::fromLatin1(end), connectStartPoint)) {
        hideComponentOption();
        return;
      }
    }
  }
  showComponentOption(id);
  highlightComponent(id);
}

// Refuses a link to itself, a missing end and a second link in the same direction, and tells the
// caller by returning false. The check reads the source's outgoing connections alone: with A to B
// in place, another A to B is refused but B to A is allowed.
bool FlowPolicySet::connectComponents(const QString &sourceId, const QString &targetId, QRgb linkColour,
                                    const QString &endPoint, const QString &startPoint) {
  if (sourceId == targetId) return false;
  const ComponentData *source = component(sourceId);
  if (!source || !component(targetId)) return false;
  for (const Connection &con : source->connections)
    if (con.isOut() && con.otherComponentId() == targetId) return false;
  LinkStyle style;
  style.lineType = LineType::solid;
  style.arrowType = ArrowType::pointedArrow;
  style.backArrowType = ArrowType::none;
  style.arrowSize = 5.0;
  style.backArrowSize = 5.0;
  style.lineWidth = 1.5;
  style.color = linkColour;
  canvasWriter().model->connectTwoComponents(sourceId, targetId, style, startPoint, endPoint);
  return true;
}

void FlowPolicySet::onComponentScaleStart(const QString &id, const ScaleStartDetails &details) {
  const ComponentData *c = component(id);
  if (!c) return;
  setLastFocalPoint(details.localFocalPoint);
  // onComponentScaleEnd() needs the position before the drag, both to find the lanes that stood in
  // line with this one and to work out how far they must follow.
  if (c->type == QLatin1String("lane") || c->type == QLatin1String("lane_horizontal")) setLastLane(c->position);
  hideLinkOption();
  // The dragged component joins the selection first, because moveMembers() moves just the members.
  if (isMultipleSelectionOn) {
    addComponentToMultipleSelection(id);
    highlightComponent(id);
  }
}

// Gives both lists the same step, so the members keep their places relative to each other. Ids
// that are gone from the model are skipped.
void FlowPolicySet::moveMembers(QPointF delta) {
  CanvasModelWriter &writer = *canvasWriter().model;
  for (const QString &id : std::as_const(multipleSelectedComponentIds))
    if (component(id)) writer.moveComponent(id, delta);
  for (const QString &id : std::as_const(multipleSelectedLinkIds))
    if (link(id)) writer.moveLink(id, delta);
}

// Moves by the step since the previous event, not since the start of the drag. Focal points (10,
// 10), (14, 13) and (20, 13) give the steps (4, 3) and (6, 0). Storing the point at the end is
// what keeps a step from being counted twice.
void FlowPolicySet::onComponentScaleUpdate(const QString &id, const ScaleUpdateDetails &details) {
  if (!lastFocalPoint()) return;
  const QPointF delta = details.localFocalPoint - *lastFocalPoint();
  if (isMultipleSelectionOn) moveMembers(delta);
  else if (component(id)) canvasWriter().model->moveComponent(id, delta);
  setLastFocalPoint(details.localFocalPoint);
}

void FlowPolicySet::onComponentScaleEnd(const QString &id) {
  const ComponentData *c = component(id);
  if (isMultipleSelectionOn || !c) return;
  // `vertical` stands for "lane_horizontal": those lanes form a column and are matched by x, the
  // "lane" ones form a row and are matched by y.
  const bool lane = c->type == QLatin1String("lane"), vertical = c->type == QLatin1String("lane_horizontal");
  if ((lane || vertical) && lastLane()) {
    const QPointF from = *lastLane();
    // The old position is captured by value, as the next drag may overwrite lastLane() before the
    // timer fires. With `this` as context the call is dropped if the set is destroyed first.
    QTimer::singleShot(laneFollowDelay, this, guard(lcFlowPolicy, "lane row", [this, id, from, vertical] {
                         followLane(id, from, vertical);
                       }));
  }
  // A zero step: the component stays where it is, and the last two arguments set this call apart
  // from the moves during the drag.
  canvasWriter().model->moveComponent(id, {}, false, true);
}

// Moves the other lanes of the row or column by the whole distance of the drag. If a "lane" went
// from (100, 50) to (130, 70), the "lane" components still at y = 50 move by (30, 20). The
// comparison is exact, so a lane at y = 50.3 stays behind.
void FlowPolicySet::followLane(const QString &laneId, QPointF lastLane, bool isVertical) {
  const ComponentData *lane = component(laneId);
  if (!lane) return;
  const QPointF delta = lane->position - lastLane;
  const QString type = isVertical ? QStringLiteral("lane_horizontal") : QStringLiteral("lane");
  QStringList row;  // ids first: moving notifies listeners
  for (const auto &c : canvasReader().model->getAllComponents()) {
    if (c->id == laneId || c->type != type) continue;
    if (isVertical ? c->position.x() == lastLane.x() : c->position.y() == lastLane.y()) row << c->id;
  }
  for (const QString &id : row)
    if (component(id)) canvasWriter().model->moveComponent(id, delta);
}

// ---- links ----------------------------------------------------------------------------

void FlowPolicySet::onLinkTapUp(const QString &id, const TapUpDetails &) {
  const LinkData *l = link(id);
  if (!l) return;
  const bool ctrl = isCtrlHeld();
  if (isMultipleSelectionOn) {
    // A link tied to components cannot join a multiple selection, and a tap on it does not end the
    // mode either.
    if (!l->isFree()) return;
    if (!ctrl) turnOffMultipleSelection();
    else if (!multipleSelectedLinkIds.contains(id)) {
      addLinkToMultipleSelection(id);
      highlightLink(id);
    } else {
      removeLinkFromMultipleSelection(id);
      hideLinkHighlight(id);
    }
    return;
  }
  if (!ctrl) {
    // The joints of all links go first, so that the tapped link is left as the one showing them.
    canvasWriter().model->hideAllLinkJoints();
    canvasWriter().model->showLinkJoints(id);
    showLinkOption(id);
  } else if (l->isFree()) {
    turnOnMultipleSelection();
    addLinkToMultipleSelection(id);
    highlightLink(id);
  }
}

void FlowPolicySet::onLinkScaleStart(const QString &id, const ScaleStartDetails &details) {
  if (!link(id)) return;
  setLastFocalPoint(details.localFocalPoint);
  hideLinkOption();
  canvasWriter().model->hideAllLinkJoints();
  canvasWriter().model->showLinkJoints(id);
}

void FlowPolicySet::onLinkScaleUpdate(const QString &id, const ScaleUpdateDetails &details) {
  if (!lastFocalPoint()) return;
  const QPointF delta = details.localFocalPoint - *lastFocalPoint();
  // In multiple selection the members move, whichever link was grabbed; unlike a dragged
  // component, the grabbed link is not added to them.
  if (isMultipleSelectionOn) moveMembers(delta);
  else if (link(id)) canvasWriter().model->moveLink(id, delta);
  setLastFocalPoint(details.localFocalPoint);
}

void FlowPolicySet::onLinkLongPressStart(const QString &id, const LongPressStartDetails &details) {
  if (!link(id)) return;
  hideLinkOption();
  canvasWriter().model->hideAllLinkJoints();
  canvasWriter().model->showLinkJoints(id);
  // Finds the segment under the press. Without one the link is not updated, and the moves of this
  // press have no effect either.
  setLinkSegmentIndex(canvasReader().model->determineLinkSegmentIndex(id, details.localPosition));
  if (linkSegmentIndex()) canvasWriter().model->updateLink(id);
}

void FlowPolicySet::onLinkLongPressMoveUpdate(const QString &id, const LongPressMoveUpdateDetails &) {
  if (linkSegmentIndex() && link(id)) canvasWriter().model->updateLink(id);
}

// Returns the offset of the point from the component's centre, neither scaled nor clipped to the
// outline. For an 80 x 40 component at (100, 100) the centre is (140, 120), so the point (180,
// 120) gives (40, 0).
QPointF FlowPolicySet::getLinkEndpointAlignment(const ComponentData &c, QPointF point) {
  return point - (c.position + QPointF(c.size.width() / 2, c.size.height() / 2));
}
