// Shape painters: one per flowchart shape, each drawing its outline in one of
// three modes. Filled: the outline filled with the fill colour (open sub-paths
// filled as closed), then stroked. Outline only: stroked, never filled. Text
// only: nothing drawn. The stroke (border colour, flat caps, mitred joins with
// limit 4, centred on the outline) is drawn only when the border width is
// greater than 0.
//
// A painter keeps its outline for the size it was last asked about and draws
// only what lies in the painter's visible area, so a shape of any size costs
// what shows of it; it keeps the pixels of its fill and stroke while painted
// again at the same place within a pixel. Hits follow the outline by the
// winding rule.
#pragma once
#include "diagram_editor/utils/operation_pixels.h"
#include "flow_editor/shapes/shape_outlines.h"

#include <QRectF>
#include <QRgb>
#include <optional>

class QPainter;

enum class PaintMode { filled, outlineOnly, textOnly };

namespace shape_paint {
// The part of the painter's device that its coordinates reach, within its
// clip; none when it cannot be told (a singular transform).
std::optional<QRectF> visibleArea(const QPainter &painter);
}  // namespace shape_paint

class ShapePainter {
public:
  ShapePainter(PaintMode mode, QRgb fillColor, QRgb borderColor, double borderWidth);
  virtual ~ShapePainter();
  ShapePainter(const ShapePainter &) = delete;
  ShapePainter &operator=(const ShapePainter &) = delete;

  PaintMode mode() const { return mode_; }
  QRgb fillColor() const { return fillColor_; }
  QRgb borderColor() const { return borderColor_; }
  double borderWidth() const { return borderWidth_; }
  // Unset until the first paint or hit test.
  std::optional<QSizeF> componentSize() const { return componentSize_; }

  // The fill text is drawn over: the fill as shown when it is painted and opaque.
  std::optional<QRgb> opaqueFill() const;
  // Draws the shape at `size` (the painter's origin at the box's top-left);
  // the border as shown on the page (diagram_paint::shown).
  void paint(QPainter &painter, QSizeF size);
  // Whether both draw alike at the same size: the same kind of painter with
  // the same mode, colours and width.
  virtual bool drawsAs(const ShapePainter &other) const;
  // Whether the outline at the last size contains `position`.
  bool hitTest(QPointF position) const;
  void setComponentSize(QSizeF size);
  // The outline at the component size (lines that only show where visible,
  // the lifeline's dashes, included in full).
  QPainterPath componentPath() const;

protected:
  virtual QPainterPath outline(QSizeF size) const = 0;
  // Lines drawn only where they show, stroked with the outline; none by default.
  virtual QPainterPath visibleLines(QSizeF, const QRectF &) const { return {}; }

private:
  const QPainterPath &cachedOutline() const;

  PaintMode mode_;
  QRgb fillColor_;
  QRgb borderColor_;
  double borderWidth_;
  std::optional<QSizeF> componentSize_;
  mutable std::optional<QPainterPath> outline_;
  // The fill and the outline's stroke as last drawn.
  OperationPixels fillPixels_, strokePixels_;
};

// A painter of one fixed outline.
template <QPainterPath (*Outline)(QSizeF), PaintMode Mode> class OutlinePainter : public ShapePainter {
public:
  OutlinePainter(QRgb fillColor, QRgb borderColor, double borderWidth)
      : ShapePainter(Mode, fillColor, borderColor, borderWidth) {}

protected:
  QPainterPath outline(QSizeF size) const override { return Outline(size); }
};

namespace shape_outline {
inline QPainterPath roundRect8(QSizeF s) { return roundRect(s, 8); }
}  // namespace shape_outline

using RectPainter = OutlinePainter<&shape_outline::rect, PaintMode::filled>;
using RoundRectPainter = OutlinePainter<&shape_outline::roundRect8, PaintMode::filled>;
using OvalPainter = OutlinePainter<&shape_outline::oval, PaintMode::filled>;
using CrystalPainter = OutlinePainter<&shape_outline::crystal, PaintMode::filled>;
using RhomboidPainter = OutlinePainter<&shape_outline::rhomboid, PaintMode::filled>;
using BeanPainter = OutlinePainter<&shape_outline::bean, PaintMode::filled>;
using BeanLeftPainter = OutlinePainter<&shape_outline::beanLeft, PaintMode::filled>;
using BeanRightPainter = OutlinePainter<&shape_outline::beanRight, PaintMode::filled>;
using DocumentPainter = OutlinePainter<&shape_outline::document, PaintMode::filled>;
using HexagonHorizontalPainter = OutlinePainter<&shape_outline::hexagonHorizontal, PaintMode::filled>;
using HexagonVerticalPainter = OutlinePainter<&shape_outline::hexagonVertical, PaintMode::filled>;
using BendLeftPainter = OutlinePainter<&shape_outline::bendLeft, PaintMode::filled>;
using BendRightPainter = OutlinePainter<&shape_outline::bendRight, PaintMode::filled>;
using NoCornerRectPainter = OutlinePainter<&shape_outline::noCornerRect, PaintMode::filled>;
using LaneActivePainter = OutlinePainter<&shape_outline::laneActive, PaintMode::filled>;
using UserPainter = OutlinePainter<&shape_outline::user, PaintMode::filled>;
using TextPainter = OutlinePainter<&shape_outline::rect, PaintMode::textOnly>;
using CommentPainter = OutlinePainter<&shape_outline::comment, PaintMode::outlineOnly>;
using CommentLeftPainter = OutlinePainter<&shape_outline::commentLeft, PaintMode::outlineOnly>;
using RemarkPainter = OutlinePainter<&shape_outline::remark, PaintMode::outlineOnly>;
using RemarkLeftPainter = OutlinePainter<&shape_outline::remarkLeft, PaintMode::outlineOnly>;
using HorizontalPainter = OutlinePainter<&shape_outline::horizontal, PaintMode::outlineOnly>;
using VerticalPainter = OutlinePainter<&shape_outline::vertical, PaintMode::outlineOnly>;
using HorizontalArrowPainter = OutlinePainter<&shape_outline::horizontalArrow, PaintMode::outlineOnly>;
using HorizontalArrowLeftPainter = OutlinePainter<&shape_outline::horizontalArrowLeft, PaintMode::outlineOnly>;
using ArrowRoundBodyPainter = OutlinePainter<&shape_outline::arrowRound, PaintMode::outlineOnly>;
using LanePainter = OutlinePainter<&shape_outline::lane, PaintMode::outlineOnly>;
using LaneHorizontalPainter = OutlinePainter<&shape_outline::laneHorizontal, PaintMode::outlineOnly>;

// The head box, and the dashed lifeline down the centre drawn where it shows.
class LaneLifePainter : public ShapePainter {
public:
  LaneLifePainter(QRgb fillColor, QRgb borderColor, double borderWidth)
      : ShapePainter(PaintMode::filled, fillColor, borderColor, borderWidth) {}

protected:
  QPainterPath outline(QSizeF size) const override { return shape_outline::laneLifeHead(size); }
  QPainterPath visibleLines(QSizeF size, const QRectF &visible) const override;
};

// The fragment box with a title tab as wide as its title asks.
class LaneBlockPainter : public ShapePainter {
public:
  LaneBlockPainter(QRgb fillColor, QRgb borderColor, QString text, double borderWidth)
      : ShapePainter(PaintMode::outlineOnly, fillColor, borderColor, borderWidth), text_(std::move(text)) {}
  const QString &text() const { return text_; }
  bool drawsAs(const ShapePainter &other) const override {
    return ShapePainter::drawsAs(other) && static_cast<const LaneBlockPainter &>(other).text_ == text_;
  }

protected:
  QPainterPath outline(QSizeF size) const override {
    return shape_outline::laneBlock(size, shape_outline::laneBlockTabWidth(text_));
  }

private:
  QString text_;
};
