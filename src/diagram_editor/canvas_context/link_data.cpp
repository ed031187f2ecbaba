/*
 * Keeps one link's record: changes it, hit-tests it and carries it to and from JSON. Two paths
 * lead out, a Value tree built by toJson and text sent to a Writer by write, and both must give
 * the same members in the same order. fromJson reads that form back and checks the enum numbers
 * before casting them. A style change notifies, and notified passes the news to the canvas model
 * through the relay when one is attached; replacing the points is silent.
 */
#include "diagram_editor/canvas_context/link_data.h"

#include "diagram_editor/canvas_context/canvas_model.h"

#include "utils/color_convert.h"

#include <QPolygonF>
#include <cmath>

using layer_json::Value;
using layer_json::textOrNull;

// The enumerator's number indexes the table, so the names must stay in the order of LineType and a
// new type needs an entry here.
QString lineTypeText(LineType t) {
  static const char *const names[] = {"solid", "dashed", "dotted"};
  return QStringLiteral("LineType.") + QLatin1StringView(names[int(t)]);
}

QString arrowTypeText(ArrowType t) {
  static const char *const names[] = {"none", "arrow", "pointedArrow", "circle", "centerCircle", "semiCircle"};
  return QStringLiteral("ArrowType.") + QLatin1StringView(names[int(t)]);
}

// The ends and the component ids alternate in the parameter list, and a QString converts silently
// to an optional one, so swapped arguments would still compile. In the initialisers the name in
// parentheses is the parameter, not the member.
LinkData::LinkData(QString id, QList<QPointF> linkPoints, LinkStyle linkStyle, std::optional<QString> endPoint,
                   QString sourceComponentId, std::optional<QString> startPoint, QString targetComponentId,
                   QString type)
    : id(std::move(id)), type(std::move(type)), sourceComponentId(std::move(sourceComponentId)),
      targetComponentId(std::move(targetComponentId)), startPoint(std::move(startPoint)),
      endPoint(std::move(endPoint)), linkStyle(std::move(linkStyle)), linkPoints(std::move(linkPoints)) {}

// The highlight flag and the relay are not constructor arguments, so the copy starts unhighlighted
// and its changes reach no model.
std::shared_ptr<LinkData> LinkData::copy() const {
  return std::make_shared<LinkData>(id, linkPoints, linkStyle, endPoint, sourceComponentId, startPoint,
                                    targetComponentId, type);
}

// Both the relay and its model pointer may be null; the link then changes without any record of
// it.
void LinkData::notified() const {
  if (relay_ && relay_->model) relay_->model->recordNotified(nullptr, this);
}

void LinkData::updateLinkPoints(const QList<QPointF> &points) {
  // Given the link's own list, clear() would empty the source before it is appended, so that call
  // must do nothing.
  if (&points == &linkPoints) return;
  linkPoints.clear();
  linkPoints.append(points);
}

void LinkData::updateLinkStyle(const LinkStyle &s) {
  linkStyle.color = s.color;
  linkStyle.lineType = s.lineType;
  linkStyle.lineWidth = s.lineWidth;
  linkStyle.arrowType = s.arrowType;
  linkStyle.backArrowType = s.backArrowType;
  // Sent even when the new style equals the old one.
  notifyListeners();
}

// Only the first and last points count, so bends between them are ignored. With points (0,0) and
// (10,0), no shift and lineWidth 1, the band spans x 0 to 10 and y -6 to 6: (5,4) gives 1, (5,7)
// gives none.
std::optional<int> LinkData::determineLinkSegmentIndex(QPointF point, QPointF canvasPosition) const {
  if (linkPoints.isEmpty()) return std::nullopt;
  const QPointF a = linkPoints.first() * 1.0 + canvasPosition;
  const QPointF b = linkPoints.last() * 1.0 + canvasPosition;
  const QPointF d = b - a;
  const double len = std::hypot(d.x(), d.y());
  // Written as a negation so that a NaN length is refused too; the division below needs a positive
  // finite length.
  if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
  // The segment's direction turned by 90 degrees, scaled to unit length and then to the half
  // width.
  const QPointF n = QPointF(-d.y(), d.x()) / len * (linkStyle.lineWidth + 5);
  const QPolygonF band({a + n, b + n, b - n, a - n});
  if (band.containsPoint(point, Qt::OddEvenFill)) return 1;
  return std::nullopt;
}

namespace {

// The range is checked on the 64-bit number before it is narrowed, so 4294967296 is refused rather
// than wrapping to 0. With count 3 the accepted values are 0 to 2.
int enumIndex(const layer_json::Fields &f, QStringView key, int count, const char *enumName) {
  const qint64 i = f.integer(key);
  if (i < 0 || i >= count)
    throw DiagramFormatError(f.pathOf(key), QStringLiteral("%1 is not a %2 index").arg(i).arg(QLatin1StringView(enumName)));
  return int(i);
}
}  // namespace

// Any member added, renamed or moved here needs the same change in write, and fromJson must read
// it. The highlight is not stored.
Value LinkData::toJson() const {
  Value o = Value::object();
  o.reserve(8);
  o.add(QStringLiteral("id"), Value::string(id));
  o.add(QStringLiteral("source_component_id"), Value::string(sourceComponentId));
  o.add(QStringLiteral("target_component_id"), Value::string(targetComponentId));
  o.add(QStringLiteral("type"), Value::string(type));
  o.add(QStringLiteral("start_point"), textOrNull(startPoint));
  o.add(QStringLiteral("end_point"), textOrNull(endPoint));
  Value s = Value::object();
  s.reserve(8);
  // Enumerators are stored as numbers, so renumbering one would change the meaning of stored
  // diagrams.
  s.add(QStringLiteral("line_type"), Value::integer(int(linkStyle.lineType)));
  s.add(QStringLiteral("arrow_type"), Value::integer(int(linkStyle.arrowType)));
  s.add(QStringLiteral("back_arrow_type"), Value::integer(int(linkStyle.backArrowType)));
  s.add(QStringLiteral("arrow_size"), Value::real(linkStyle.arrowSize));
  s.add(QStringLiteral("back_arrow_size"), Value::real(linkStyle.backArrowSize));
  s.add(QStringLiteral("line_width"), Value::real(linkStyle.lineWidth));
  s.add(QStringLiteral("labelText"), Value::string(linkStyle.labelText));
  s.add(QStringLiteral("color"), Value::string(color_convert::colorToString(linkStyle.color)));
  o.add(QStringLiteral("link_style"), std::move(s));
  Value pts = Value::array();
  pts.reserve(std::size_t(linkPoints.size()));
  for (const auto &p : linkPoints) {
    Value pt = Value::array();
    pt.reserve(2);
    pt.push(Value::real(p.x()));
    pt.push(Value::real(p.y()));
    pts.push(std::move(pt));
  }
  o.add(QStringLiteral("link_points"), std::move(pts));
  return o;
}

// Fields are gathered in locals and the link is built last, so an exception on the way leaves no
// half-filled link. Without a stored type the link is "normal".
std::shared_ptr<LinkData> LinkData::fromJson(const Value &object, const layer_json::Place &where) {
  const layer_json::Fields f(object, where);
  QString id = f.text(u"id");
  QString source = f.text(u"source_component_id");
  QString target = f.text(u"target_component_id");
  QString type = f.optText(u"type").value_or(QStringLiteral("normal"));
  auto start = f.optText(u"start_point");
  auto end = f.optText(u"end_point");
  // The nested place makes a fault in the style name its path inside link_style.
  const layer_json::Place styleAt = f.at(u"link_style");
  const layer_json::Fields sf(f.object(u"link_style"), styleAt);
  LinkStyle style;
  style.lineType = LineType(enumIndex(sf, u"line_type", kLineTypeCount, "LineType"));
  style.arrowType = ArrowType(enumIndex(sf, u"arrow_type", kArrowTypeCount, "ArrowType"));
  style.backArrowType = ArrowType(enumIndex(sf, u"back_arrow_type", kArrowTypeCount, "ArrowType"));
  style.arrowSize = sf.real(u"arrow_size");
  style.backArrowSize = sf.real(u"back_arrow_size");
  style.lineWidth = sf.real(u"line_width");
  style.labelText = sf.text(u"labelText");
  style.color = color_convert::stringToColor(sf.text(u"color")).rgba();
  const Value &pts = f.array(u"link_points");
  const layer_json::Place ptsAt = f.at(u"link_points");
  QList<QPointF> points;
  points.reserve(qsizetype(pts.items().size()));
  for (std::size_t i = 0; i < pts.items().size(); ++i) {
    // The index goes into the place, so a bad point is reported by its position in the list.
    const auto [x, y] = layer_json::realPairAt(pts.items()[i], layer_json::Place(ptsAt, i));
    points.push_back(QPointF(x, y));
  }
  return std::make_shared<LinkData>(std::move(id), std::move(points), std::move(style), std::move(end),
                                    std::move(source), std::move(start), std::move(target), std::move(type));
}

// Each key must be followed by exactly one value, and each begin needs its end, since the writer
// places separators from that sequence. The order of members follows toJson.
void LinkData::write(layer_json::Writer &w) const {
  w.beginObject();
  w.key("id");
  w.string(id);
  w.key("source_component_id");
  w.string(sourceComponentId);
  w.key("target_component_id");
  w.string(targetComponentId);
  w.key("type");
  w.string(type);
  w.key("start_point");
  w.text(startPoint);
  w.key("end_point");
  w.text(endPoint);
  w.key("link_style");
  w.beginObject();
  w.key("line_type");
  w.integer(int(linkStyle.lineType));
  w.key("arrow_type");
  w.integer(int(linkStyle.arrowType));
  w.key("back_arrow_type");
  w.integer(int(linkStyle.backArrowType));
  w.key("arrow_size");
  w.real(linkStyle.arrowSize);
  w.key("back_arrow_size");
  w.real(linkStyle.backArrowSize);
  w.key("line_width");
  w.real(linkStyle.lineWidth);
  w.key("labelText");
  w.string(linkStyle.labelText);
  w.key("color");
  w.string(color_convert::colorToString(linkStyle.color));
  w.endObject();
  w.key("link_points");
  w.beginArray();
  // Gives the same [x,y] arrays as the nested Values in toJson; a link without points writes an
  // empty array.
  for (const auto &p : linkPoints) w.realPair(p.x(), p.y());
  w.endArray();
  w.endObject();
}
