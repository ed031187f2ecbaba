/*
 * Turns a component into the display item that the canvas or the palette draws. bodyFor picks a
 * ShapeBody by type text, its build() joins a painter made from the style record with the text
 * style, and BaseComponentBody::build() wraps both in paint and hit functions. showComponentBody
 * does this afresh on each call and shrinks the label for the palette, while BodyMemo::show
 * returns the earlier painter, text and pixels if the result would draw the same. Display items
 * own these parts jointly and the memo holds them weakly, so they live only as long as something
 * outside the memo uses them.
 */
#include "flow_editor/shapes/shape_bodies.h"

#include "diagram_editor/utils/painters.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <QPainter>
#include <functional>

namespace flow_shapes {

// Reads the record without a check, so the component must have one; bodyFor tests for it before a
// body is made.
ShapeText::Style textStyle(const ComponentData &component) {
  const StyleRecord &r = component.dynamicData();
  ShapeText::Style s;
  s.text = r.text();
  s.color = r.textColor();
  s.size = r.textSize();
  s.bold = r.textBold();
  s.alignment = r.textAlignment();
  const QString type = component.type.value_or(QString());
  if (type == u"lane" || type == u"lane_life") s.insets = QMarginsF(4, 4, 4, 0);
  else if (type == u"lane_block") s.insets = QMarginsF(8, 4, 4, 0);
  else if (type == u"lane_horizontal") s.insets = QMarginsF(6, 8, 4, 0);
  else if (type == u"lane_active") s.insets = QMarginsF(4, 8, 4, 0);
  s.vertical = type == u"lane_horizontal" || type == u"lane_active";
  return s;
}

BaseComponentBody::BaseComponentBody(const ComponentData &componentData, std::shared_ptr<ShapePainter> painter,
                                     ShapeText::Style text)
    : box_(componentData.position, componentData.size), painter_(std::move(painter)),
      text_(std::make_shared<ShapeText>(std::move(text))), textPixels_(std::make_shared<OperationPixels>()) {
  // The painter learns its size here, before it is compared or painted.
  painter_->setComponentSize(componentData.size);
}

// Takes parts that exist already and leaves the painter's size alone. BodyMemo passes the results
// of weak pointers, so the parts may be null and must be tested before drawsAs() or build() uses
// them.
BaseComponentBody::BaseComponentBody(QRectF box, std::shared_ptr<ShapePainter> painter, std::shared_ptr<ShapeText> text,
                                     std::shared_ptr<OperationPixels> textPixels)
    : box_(box), painter_(std::move(painter)), text_(std::move(text)), textPixels_(std::move(textPixels)) {}

bool BaseComponentBody::drawsAs(const BaseComponentBody &other) const {
  // Only the size of the box counts, not its position; that is what lets a moved component keep
  // its parts.
  return box_.size() == other.box_.size() && painter_->drawsAs(*other.painter_) && text_->style() == other.text_->style();
}

DisplayItem BaseComponentBody::build() const {
  DisplayItem item;
  item.box = box_;
  item.look = painter_;
  // The lambdas capture the shared parts and not this, because the item outlives the body, which
  // is usually a temporary.
  item.paint = [painter = painter_, text = text_, pixels = textPixels_](QPainter &p, QSizeF size) {
    painter->paint(p, size);
    const std::optional<QRgb> under = painter->opaqueFill();
    // Without an opaque fill, or with an empty text block, the text is painted directly and the
    // pixel store is left alone.
    if (!under || text->blockRect(size).isEmpty()) return text->paint(p, size, under);
    const QRgb border = diagram_paint::shown(painter->borderColor(), 3).rgba();
    // The four numbers cover what the drawing depends on here: fill and border, text colour, width
    // and height. Fill takes the upper 32 bits and border the lower, so 0xFFFFFFFF and 0xFF000000
    // pack to 0xFFFFFFFFFF000000. The sizes go in bit for bit, so even a tiny resize gives other
    // numbers.
    pixels->drawOver(
        p, text->insetRect(size), {quint64(*under) << 32 | border, text->shownColor(under).rgba(), std::bit_cast<quint64>(size.width()),
         std::bit_cast<quint64>(size.height())},
        [&](QPainter &q) { painter->paint(q, size); }, [&](QPainter &q) { text->paint(q, size, under); });
  };
  // Hit testing keeps the size from build time, whereas paint is given its size by the caller; a
  // resized component therefore needs a new item.
  item.hit = [painter = painter_, text = text_, size = box_.size()](QPointF local) {
    return text->blockRect(size).contains(local) || painter->hitTest(local);
  };
  return item;
}

BaseComponentBody ShapeBody::build() const { return build(textStyle(componentData_)); }

// Does not pass through LineBody's override of build(), so it never blanks a label. The override
// does its blanking first and then arrives here through build().
BaseComponentBody ShapeBody::build(ShapeText::Style text) const {
  return BaseComponentBody(componentData_, makePainter(componentData_.dynamicData()), std::move(text));
}

namespace {
using Make = std::function<std::unique_ptr<ShapeBody>(ComponentData &, bool isMenu)>;

// Drops the menu flag, which only the line bodies take.
template <class Body> Make plain() {
  return [](ComponentData &c, bool) { return std::make_unique<Body>(c); };
}
template <class Body> Make line() {
  return [](ComponentData &c, bool isMenu) { return std::make_unique<Body>(c, isMenu); };
}

// A type without a row here gets no body and so no display item. Two types may share a class, as
// "rect" and "body" do.
const QHash<QString, Make> &bodies() {
  static const QHash<QString, Make> table{
      {QStringLiteral("text"), plain<TextBody>()},
      {QStringLiteral("rect"), plain<RectBody>()},
      {QStringLiteral("body"), plain<RectBody>()},
      {QStringLiteral("round_rect"), plain<RoundRectBody>()},
      {QStringLiteral("oval"), plain<OvalBody>()},
      {QStringLiteral("junction"), plain<OvalBody>()},
      {QStringLiteral("crystal"), plain<CrystalBody>()},
      {QStringLiteral("lane"), plain<LaneBody>()},
      {QStringLiteral("lane_life"), plain<LaneLifeBody>()},
      {QStringLiteral("lane_active"), plain<LaneActiveBody>()},
      {QStringLiteral("lane_horizontal"), plain<LaneHorizontalBody>()},
      {QStringLiteral("lane_user"), plain<UserBody>()},
      {QStringLiteral("lane_block"), plain<LaneBlockBody>()},
      {QStringLiteral("vertical"), line<VerticalBody>()},
      {QStringLiteral("horizontal"), line<HorizontalBody>()},
      {QStringLiteral("arrow_round"), line<ArrowRoundBody>()},
      {QStringLiteral("rhomboid"), plain<RhomboidBody>()},
      {QStringLiteral("bean"), plain<BeanBody>()},
      {QStringLiteral("bean_left"), plain<BeanLeftBody>()},
      {QStringLiteral("bean_right"), plain<BeanRightBody>()},
      {QStringLiteral("document"), plain<DocumentBody>()},
      {QStringLiteral("hexagon_horizontal"), plain<HexagonHorizontalBody>()},
      {QStringLiteral("hexagon_vertical"), plain<HexagonVerticalBody>()},
      {QStringLiteral("bend_left"), plain<BendLeftBody>()},
      {QStringLiteral("bend_right"), plain<BendRightBody>()},
      {QStringLiteral("no_corner_rect"), plain<NoCornerRectBody>()},
      {QStringLiteral("comment"), plain<CommentBody>()},
      {QStringLiteral("comment_left"), plain<CommentLeftBody>()},
      {QStringLiteral("remark"), plain<RemarkBody>()},
      {QStringLiteral("remark_left"), plain<RemarkLeftBody>()},
      {QStringLiteral("horizontal_arrow"), line<HorizontalArrowBody>()},
      {QStringLiteral("horizontal_arrow_left"), line<HorizontalArrowLeftBody>()},
  };
  return table;
}
}  // namespace

std::unique_ptr<ShapeBody> bodyFor(ComponentData &component, bool isMenu) {
  // Both tests must come first: the type is dereferenced below and the bodies read the record
  // unchecked. The body returned refers to the component and must not outlive it.
  if (!component.type || !component.hasDynamicData()) return nullptr;
  const auto it = bodies().constFind(*component.type);
  if (it == bodies().cend()) return nullptr;
  return (*it)(component, isMenu);
}

std::optional<DisplayItem> showComponentBody(ComponentData &component, bool isMenu) {
  const auto body = bodyFor(component, isMenu);
  if (!body) return std::nullopt;
  if (!isMenu) return body->build().build();
  // A palette cell is small: its label keeps to one line, whole, with a
  // narrow margin at either side and at most 11 pixels high.
  ShapeText::Style text = textStyle(component);
  // min() only ever lowers a value: a lane's left inset of 4 becomes 1, a text size of 14 becomes
  // 11, and a size of 9 stays 9.
  text.insets.setLeft(std::min(text.insets.left(), 1.0));
  text.insets.setRight(std::min(text.insets.right(), 1.0));
  text.size = std::min(text.size, 11.0);
  return body->build(text).build();
}

// A fresh body is built on every call, since only the current record can tell whether the
// remembered one still fits. If it does, the fresh parts are thrown away and the remembered ones
// used at the new position.
std::optional<DisplayItem> BodyMemo::show(ComponentData &component) {
  const auto body = bodyFor(component);
  if (!body) {
    // Forgets what was shown while the component still had a body.
    shown_.remove(&component);
    return std::nullopt;
  }
  BaseComponentBody fresh = body->build();
  // What the view no longer holds (components gone) is dropped now and then.
  if (shown_.size() >= pruneAt_) {
    shown_.removeIf([](const auto &it) { return it.value().painter.expired(); });
    // The next sweep waits until the table has doubled: 1500 survivors set the limit to 3000, 300
    // set it to 1024. This keeps full scans rare.
    pruneAt_ = std::max<qsizetype>(1024, 2 * shown_.size());
  }
  const auto it = shown_.constFind(&component);
  if (it != shown_.cend()) {
    BaseComponentBody last(QRectF(fresh.box_.topLeft(), it->size), it->painter.lock(), it->text.lock(),
                           it->textPixels.lock());
    // The null tests must precede drawsAs(), which dereferences the parts. As the key is a bare
    // address that a later component may reuse, a found entry proves nothing until this comparison
    // succeeds.
    if (last.painter_ && last.text_ && last.textPixels_ && last.drawsAs(fresh)) return last.build();
  }
  shown_.insert(&component, {fresh.box_.size(), fresh.painter_, fresh.text_, fresh.textPixels_});
  return fresh.build();
}

}  // namespace flow_shapes
