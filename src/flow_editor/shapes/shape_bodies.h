// Shape bodies: one class per flowchart shape, made with the component it
// shows. A body reads the component's style record when it is built and
// gives a BaseComponentBody: its painter under the component's text, which
// becomes the canvas's display item over the component's box. The item keeps
// its outline and its laid-out lines until the component changes and the
// canvas asks for a new body.
//
// The five line bodies show their palette label only in the palette: built
// for the canvas, a record whose text is the label gets the empty text (in
// place, without a notification).
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/policy/display_item.h"
#include "flow_editor/shapes/shape_painters.h"
#include "flow_editor/shapes/shape_text.h"

#include <QHash>
#include <memory>
#include <optional>

namespace flow_shapes {

// The insets of the text box and whether the text runs vertically, by type.
ShapeText::Style textStyle(const ComponentData &component);

class BaseComponentBody {
public:
  BaseComponentBody(const ComponentData &componentData, std::shared_ptr<ShapePainter> painter, ShapeText::Style text);
  BaseComponentBody(QRectF box, std::shared_ptr<ShapePainter> painter, std::shared_ptr<ShapeText> text,
                    std::shared_ptr<OperationPixels> textPixels);

  const ShapePainter &painter() const { return *painter_; }
  // Whether both draw the same: the same outline, colours, size and text.
  bool drawsAs(const BaseComponentBody &other) const;
  // The display item over the component's box: the painter, then the text.
  // A point hits where the text block lies or inside the outline.
  DisplayItem build() const;

private:
  friend class BodyMemo;
  QRectF box_;
  std::shared_ptr<ShapePainter> painter_;
  std::shared_ptr<ShapeText> text_;
  // The text over an opaque fill as last drawn.
  std::shared_ptr<OperationPixels> textPixels_;
};

class ShapeBody {
public:
  explicit ShapeBody(ComponentData &componentData) : componentData_(componentData) {}
  virtual ~ShapeBody() = default;
  virtual BaseComponentBody build() const;
  // The same painter under text of the given style.
  BaseComponentBody build(ShapeText::Style text) const;

protected:
  virtual std::shared_ptr<ShapePainter> makePainter(const StyleRecord &record) const = 0;
  ComponentData &componentData_;
};

// A body whose painter takes the record's fill, border colour and width.
template <class Painter> class PlainBody : public ShapeBody {
public:
  using ShapeBody::ShapeBody;

protected:
  std::shared_ptr<ShapePainter> makePainter(const StyleRecord &r) const override {
    return std::make_shared<Painter>(r.color(), r.borderColor(), r.borderWidth());
  }
};

using RectBody = PlainBody<RectPainter>;
using RoundRectBody = PlainBody<RoundRectPainter>;
using OvalBody = PlainBody<OvalPainter>;
using CrystalBody = PlainBody<CrystalPainter>;
using RhomboidBody = PlainBody<RhomboidPainter>;
using BeanBody = PlainBody<BeanPainter>;
using BeanLeftBody = PlainBody<BeanLeftPainter>;
using BeanRightBody = PlainBody<BeanRightPainter>;
using DocumentBody = PlainBody<DocumentPainter>;
using HexagonHorizontalBody = PlainBody<HexagonHorizontalPainter>;
using HexagonVerticalBody = PlainBody<HexagonVerticalPainter>;
using BendLeftBody = PlainBody<BendLeftPainter>;
using BendRightBody = PlainBody<BendRightPainter>;
using NoCornerRectBody = PlainBody<NoCornerRectPainter>;
using LaneLifeBody = PlainBody<LaneLifePainter>;
using LaneActiveBody = PlainBody<LaneActivePainter>;
using UserBody = PlainBody<UserPainter>;
using CommentBody = PlainBody<CommentPainter>;
using CommentLeftBody = PlainBody<CommentLeftPainter>;
using RemarkBody = PlainBody<RemarkPainter>;
using RemarkLeftBody = PlainBody<RemarkLeftPainter>;
using LaneBody = PlainBody<LanePainter>;
using LaneHorizontalBody = PlainBody<LaneHorizontalPainter>;

// Only the text: no fill and no border whatever the record holds.
class TextBody : public ShapeBody {
public:
  using ShapeBody::ShapeBody;

protected:
  std::shared_ptr<ShapePainter> makePainter(const StyleRecord &) const override {
    return std::make_shared<TextPainter>(0x00000000, 0x00000000, 0.0);
  }
};

// The fragment: its title tab follows the record's text.
class LaneBlockBody : public ShapeBody {
public:
  using ShapeBody::ShapeBody;

protected:
  std::shared_ptr<ShapePainter> makePainter(const StyleRecord &r) const override {
    return std::make_shared<LaneBlockPainter>(r.color(), r.borderColor(), r.text(), r.borderWidth());
  }
};

// A line or arrow shape with its palette label.
template <class Painter> class LineBody : public PlainBody<Painter> {
public:
  LineBody(ComponentData &componentData, bool isMenu, QString label)
      : PlainBody<Painter>(componentData), isMenu_(isMenu), label_(std::move(label)) {}
  bool isMenu() const { return isMenu_; }
  BaseComponentBody build() const override {
    StyleRecord &r = this->componentData_.dynamicData();
    if (!isMenu_ && r.text() == label_) r.setText(QString());
    return PlainBody<Painter>::build();
  }

private:
  bool isMenu_;
  QString label_;
};

class HorizontalBody : public LineBody<HorizontalPainter> {
public:
  HorizontalBody(ComponentData &c, bool isMenu) : LineBody(c, isMenu, QStringLiteral("横线")) {}
};
class VerticalBody : public LineBody<VerticalPainter> {
public:
  VerticalBody(ComponentData &c, bool isMenu) : LineBody(c, isMenu, QStringLiteral("竖线")) {}
};
class HorizontalArrowBody : public LineBody<HorizontalArrowPainter> {
public:
  HorizontalArrowBody(ComponentData &c, bool isMenu) : LineBody(c, isMenu, QStringLiteral("消息")) {}
};
class HorizontalArrowLeftBody : public LineBody<HorizontalArrowLeftPainter> {
public:
  HorizontalArrowLeftBody(ComponentData &c, bool isMenu) : LineBody(c, isMenu, QStringLiteral("消息")) {}
};
class ArrowRoundBody : public LineBody<ArrowRoundBodyPainter> {
public:
  ArrowRoundBody(ComponentData &c, bool isMenu) : LineBody(c, isMenu, QStringLiteral("消息")) {}
};

// The body of the component's type (the 32 type texts of the flowchart);
// none for any other type, for no type and for a component without record.
std::unique_ptr<ShapeBody> bodyFor(ComponentData &component, bool isMenu = false);
// The display item of that body, or none.
std::optional<DisplayItem> showComponentBody(ComponentData &component, bool isMenu = false);

// The canvas bodies last shown, by component: a body that draws as the one
// shown (a move, a change elsewhere in the record) is that one again, with
// the outline, the laid-out lines and the drawn pixels it holds, while the
// view still holds it.
class BodyMemo {
public:
  std::optional<DisplayItem> show(ComponentData &component);

private:
  struct Shown {
    QSizeF size;
    std::weak_ptr<ShapePainter> painter;
    std::weak_ptr<ShapeText> text;
    std::weak_ptr<OperationPixels> textPixels;
  };
  QHash<const ComponentData *, Shown> shown_;
  qsizetype pruneAt_ = 1024;
};

}  // namespace flow_shapes
