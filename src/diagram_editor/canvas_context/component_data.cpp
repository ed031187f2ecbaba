/*
 * Edits a component in memory and carries it to and from its layer form. toJson builds a value
 * tree, write streams the same keys in the same order, and fromJson reads them back, so a stored
 * field added to one belongs in all three. Moves and resizes end in notifyListeners, while
 * updateSize and the child, connection and parent edits stay silent and leave telling the views to
 * the caller. A style record is needed for both output forms, and fromJson refuses a component
 * without one.
 */
#include "diagram_editor/canvas_context/component_data.h"

#include "diagram_editor/canvas_context/canvas_model.h"

#include <QUuid>

using layer_json::Value;
using layer_json::textOrNull;

namespace {
Value pointJson(double a, double b) {
  Value v = Value::array();
  v.reserve(2);
  v.push(Value::real(a));
  v.push(Value::real(b));
  return v;
}

// Reads a two-number field such as position; passing f.at(key) along lets an error name that
// field.
std::pair<double, double> pairField(const layer_json::Fields &f, QStringView key) {
  return layer_json::realPairAt(f.required(key), f.at(key));
}
}  // namespace

// Fields not named in the initializer keep the defaults declared in ComponentFields, and the names
// have to follow the declaration order there. relay_ starts null, so the component belongs to no
// model yet.
ComponentData::ComponentData(std::unique_ptr<StyleRecord> dynamicData, QSizeF minSize, QSizeF size,
                             std::optional<QString> type, qint64 leve, std::optional<QString> parentId,
                             QPointF position, QString theme)
    : ComponentFields{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                      .leve = leve,
                      .theme = std::move(theme),
                      .position = position,
                      .size = size,
                      .minSize = minSize,
                      .type = std::move(type),
                      .parentId = std::move(parentId)},
      dynamicData_(std::move(dynamicData)) {}

ComponentData::ComponentData(Fields f, std::unique_ptr<StyleRecord> dynamicData)
    : ComponentFields(std::move(f)), dynamicData_(std::move(dynamicData)) {}

// The cast passes only the stored fields, which leaves the listeners and relay_ behind. The id is
// kept, and the style record is duplicated because each component owns its own.
std::shared_ptr<ComponentData> ComponentData::copy() const {
  return std::make_shared<ComponentData>(static_cast<const ComponentFields &>(*this),
                                         dynamicData_ ? dynamicData_->copy() : nullptr);
}

// relay_ is null for a record in no model, and relay_->model is null once the model is gone, so
// both are tested.
void ComponentData::notified() const {
  if (relay_ && relay_->model) relay_->model->recordNotified(this, nullptr);
}

void ComponentData::move(QPointF offset) {
  position += offset;
  notifyListeners();
}

// With size 100x50, minimum 80x40 and delta (-30, 10), the width 70 is raised to 80 and the height
// becomes 60. Listeners are told even when the limits leave the size as it was.
void ComponentData::resizeDelta(QPointF delta) {
  size = QSizeF(std::max(size.width() + delta.x(), minSize.width()), std::max(size.height() + delta.y(), minSize.height()));
  notifyListeners();
}

// Too small a width is rejected, not raised: at width 100 with minimum 80, a delta of -30 leaves
// 100, where resizeDelta would give 80. delta.y() is ignored.
void ComponentData::resizeYDelta(QPointF delta) {
  const double w = size.width() + delta.x();
  if (w < minSize.width()) return;
  size = QSizeF(w, size.height());
  notifyListeners();
}

void ComponentData::updateSize(QSizeF s, QSizeF min) {
  size = s;
  minSize = min;
}

// The index is clamped, so in a list of three -1 inserts at the front and 9 appends. Duplicates
// are not checked, and the child's own parentId is left to the caller.
void ComponentData::insertChild(qsizetype index, const QString &childId) {
  childrenIds.insert(std::clamp<qsizetype>(index, 0, childrenIds.size()), childId);
}

// Only the first match goes; an id that is absent changes nothing.
void ComponentData::removeChild(const QString &childId) { childrenIds.removeOne(childId); }

// Drops every record of the link held here; the component at the other end keeps its own record.
void ComponentData::removeConnection(const QString &linkId) {
  std::erase_if(connections, [&](const Connection &c) { return c.contains(linkId); });
}

// The former parent still lists this id until removeChild is called on it.
void ComponentData::removeParent() { parentId.reset(); }

// Alignment runs from -1 to 1 across each side: for size 200x100, (0, 1) gives (100, 100), the
// middle of the bottom edge. position is not added.
QPointF ComponentData::getPointOnComponent(QPointF a) const {
  return {size.width() * (a.x() + 1) / 2, size.height() * (a.y() + 1) / 2};
}

QString ComponentData::toString() const {
  return QStringLiteral("Component data (%1), position: QPointF(%2, %3)").arg(id).arg(position.x()).arg(position.y());
}

Value ComponentData::toJson() const {
  if (!dynamicData_) throw DiagramFormatError(QStringLiteral("dynamic_data"), QStringLiteral("no style record"));
  Value o = Value::object();
  o.reserve(14);
  o.add(QStringLiteral("id"), Value::string(id));
  o.add(QStringLiteral("position"), pointJson(position.x(), position.y()));
  o.add(QStringLiteral("size"), pointJson(size.width(), size.height()));
  o.add(QStringLiteral("min_size"), pointJson(minSize.width(), minSize.height()));
  o.add(QStringLiteral("leve"), Value::integer(leve));
  o.add(QStringLiteral("isShow"), Value::integer(isShow));
  o.add(QStringLiteral("direction"), Value::string(direction));
  o.add(QStringLiteral("theme"), Value::string(theme));
  o.add(QStringLiteral("type"), textOrNull(type));
  o.add(QStringLiteral("z_order"), Value::integer(zOrder));
  o.add(QStringLiteral("parent_id"), textOrNull(parentId));
  Value children = Value::array();
  children.reserve(std::size_t(childrenIds.size()));
  for (const auto &c : childrenIds) children.push(Value::string(c));
  o.add(QStringLiteral("children_ids"), std::move(children));
  Value conns = Value::array();
  conns.reserve(connections.size());
  for (const auto &c : connections) {
    Value co = Value::object();
    co.reserve(3);
    co.add(QStringLiteral("type"), Value::integer(c.isOut() ? 0 : 1));
    co.add(QStringLiteral("connection_id"), Value::string(c.connectionId()));
    co.add(QStringLiteral("other_component_id"), Value::string(c.otherComponentId()));
    conns.push(std::move(co));
  }
  o.add(QStringLiteral("connections"), std::move(conns));
  o.add(QStringLiteral("dynamic_data"), dynamicData_->toJson());
  return o;
}

// Fields are read in a fixed order, which decides the fault reported when several are bad. Absent
// leve, isShow, direction and theme get fallbacks; the theme fallback "dark" differs from the
// constructor's default "color".
std::shared_ptr<ComponentData> ComponentData::fromJson(const Value &object, const StyleDecoder &decoder,
                                                       const layer_json::Place &where) {
  const layer_json::Fields f(object, where);
  Fields c;
  c.id = f.text(u"id");
  const auto [px, py] = pairField(f, u"position");
  const auto [sw, sh] = pairField(f, u"size");
  const auto [mw, mh] = pairField(f, u"min_size");
  c.position = QPointF(px, py);
  c.size = QSizeF(sw, sh);
  c.minSize = QSizeF(mw, mh);
  c.type = f.optText(u"type");
  c.leve = f.optInteger(u"leve").value_or(0);
  c.isShow = f.optInteger(u"isShow").value_or(1);
  c.direction = f.optText(u"direction").value_or(QStringLiteral("right"));
  c.theme = f.optText(u"theme").value_or(QStringLiteral("dark"));
  c.zOrder = f.integer(u"z_order");
  c.parentId = f.optText(u"parent_id");
  const Value &data = f.object(u"dynamic_data");
  std::unique_ptr<StyleRecord> record;
  // A format error from the decoder keeps its own place, put under dynamic_data; other standard
  // exceptions are turned into the same error type, so callers need to catch just one.
  try {
    record = decoder(data);
  } catch (const DiagramFormatError &e) {
    throw e.under(f.pathOf(u"dynamic_data"));
  } catch (const std::exception &e) {
    throw DiagramFormatError(f.pathOf(u"dynamic_data"), QString::fromUtf8(e.what()));
  }
  if (!record) throw DiagramFormatError(f.pathOf(u"dynamic_data"), QStringLiteral("unreadable style record"));
  const Value &children = f.array(u"children_ids");
  const layer_json::Place childrenAt = f.at(u"children_ids");
  c.childrenIds.reserve(qsizetype(children.items().size()));
  for (std::size_t i = 0; i < children.items().size(); ++i)
    c.childrenIds.push_back(layer_json::textAt(children.items()[i], layer_json::Place(childrenAt, i)));
  const Value &conns = f.array(u"connections");
  const layer_json::Place connsAt = f.at(u"connections");
  c.connections.reserve(conns.items().size());
  for (std::size_t i = 0; i < conns.items().size(); ++i) {
    const layer_json::Place connAt(connsAt, i);
    const layer_json::Fields cf(conns.items()[i], connAt);
    // Reading is lenient: only the integer 0 means outgoing. A missing type, a non-integer or
    // another number such as 2 becomes incoming and is written back as 1.
    const Value *t = cf.get(u"type");
    const bool out = t && t->kind() == Value::Kind::Integer && t->asInteger() == 0;
    QString linkId = cf.text(u"connection_id");
    QString other = cf.text(u"other_component_id");
    c.connections.push_back(Connection(out ? Connection::Kind::out : Connection::Kind::in, std::move(linkId), std::move(other)));
  }
  return std::make_shared<ComponentData>(std::move(c), std::move(record));
}

void ComponentData::write(layer_json::Writer &w) const {
  w.beginObject();
  // Checked before any field is written, with the key named first so that the fault is placed at
  // dynamic_data. The dereference near the end relies on fail not returning.
  if (!dynamicData_) {
    w.key("dynamic_data");
    w.fail(QStringLiteral("no style record"));
  }
  w.key("id");
  w.string(id);
  w.key("position");
  w.realPair(position.x(), position.y());
  w.key("size");
  w.realPair(size.width(), size.height());
  w.key("min_size");
  w.realPair(minSize.width(), minSize.height());
  w.key("leve");
  w.integer(leve);
  w.key("isShow");
  w.integer(isShow);
  w.key("direction");
  w.string(direction);
  w.key("theme");
  w.string(theme);
  w.key("type");
  w.text(type);
  w.key("z_order");
  w.integer(zOrder);
  w.key("parent_id");
  w.text(parentId);
  w.key("children_ids");
  w.beginArray();
  for (const auto &c : childrenIds) w.string(c);
  w.endArray();
  w.key("connections");
  w.beginArray();
  for (const auto &c : connections) {
    w.beginObject();
    w.key("type");
    w.integer(c.isOut() ? 0 : 1);
    w.key("connection_id");
    w.string(c.connectionId());
    w.key("other_component_id");
    w.string(c.otherComponentId());
    w.endObject();
  }
  w.endArray();
  w.key("dynamic_data");
  dynamicData_->write(w);
  w.endObject();
}
