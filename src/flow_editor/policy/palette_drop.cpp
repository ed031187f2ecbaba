/*
 * Turns one palette entry and a drop point into a model change. onAcceptWithDetails maps the
 * canvas point to diagram coordinates and asks freeLinkFor first; when that gives none, it builds
 * a component from dropSize and a copy of the entry's record. The component is added before it is
 * restacked, because both moves need the id that addComponent returns.
 */
#include "flow_editor/policy/palette_drop.h"

#include "flow_editor/policy/flow_policy_set.h"

namespace palette_drop {

DropSize dropSize(const QString &type) {
  if (type == u"lane") return {{160, 400}, {60, 120}};
  if (type == u"lane_life") return {{80, 400}, {30, 120}};
  if (type == u"lane_active") return {{26, 100}, {16, 60}};
  if (type == u"lane_horizontal") return {{400, 160}, {60, 30}};
  if (type == u"lane_block") return {{300, 120}, {100, 40}};
  if (type == u"lane_user") return {{80, 80}, {50, 50}};
  // Reached by each type not named above, the empty text of an entry without a type included.
  return {{100, 60}, {60, 30}};
}

std::optional<FreeLink> freeLinkFor(const QString &type, QPointF p, QRgb ink) {
  FreeLink link;
  LinkStyle &s = link.style;
  s.arrowSize = 5.0;
  s.backArrowSize = 5.0;
  s.lineWidth = 1.5;
  s.color = ink;
  if (type == u"horizontal") {
    // Offsets are in diagram units: a drop at (10, 20) gives a line from (10, 84) to (210, 84).
    link.points = {p + QPointF(0, 64), p + QPointF(200, 64)};
  } else if (type == u"horizontal_arrow") {
    s.arrowType = ArrowType::pointedArrow;
    link.points = {p + QPointF(0, 60), p + QPointF(120, 60)};
  } else if (type == u"horizontal_arrow_left") {
    // The arrow is drawn at the last point: the left end.
    s.lineType = LineType::dashed;
    s.arrowType = ArrowType::pointedArrow;
    link.points = {p + QPointF(120, 60), p + QPointF(0, 60)};
  } else if (type == u"arrow_round") {
    s.arrowType = ArrowType::pointedArrow;
    link.points = {p, p + QPointF(60, 0), p + QPointF(60, 60), p + QPointF(0, 60)};
  } else if (type == u"vertical") {
    link.points = {p + QPointF(60, 0), p + QPointF(60, 120)};
  } else {
    return std::nullopt;
  }
  return link;
}

QString onAcceptWithDetails(FlowPolicySet &policy, const ComponentData &entry, QPointF canvasPoint, QRgb ink) {
  const QPointF p = policy.canvasReader().state->fromCanvasCoordinates(canvasPoint);
  const QString type = entry.type.value_or(QString());
  CanvasModelWriter &writer = *policy.canvasWriter().model;
  if (auto link = freeLinkFor(type, p, ink)) return writer.addFreeLink(link->points, link->style);

  const DropSize drop = dropSize(type);
  std::unique_ptr<StyleRecord> record = entry.hasDynamicData() ? entry.dynamicData().copy() : nullptr;
  // The minimum size goes in before the size, the reverse of DropSize's field order.
  auto component = std::make_shared<ComponentData>(std::move(record), drop.minSize, drop.size, entry.type);
  component->position = p;
  const QString id = writer.addComponent(component);
  // This matches a substring, so a new type with "lane" anywhere in its name also goes to the
  // back.
  if (type.contains(u"lane") && type != u"lane_active") writer.moveComponentToTheBack(id);
  else writer.moveComponentToTheFrontWithChildren(id);
  return id;
}

}  // namespace palette_drop
