// PaintContent: what a paint layer draws for one stroke, in layer coordinates
// (board coordinates minus the window's offset). Each kind keeps its drawing
// geometry as a prebuilt path (dashes already cut for the dashed pen), extended
// in place while the stroke is in progress, so painting is one strokePath.
// Contents are owned by the layer list (or the stroke in progress) holding them.
#pragma once
#include "drawing_board/paint_type.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

// The paint of a stroke: colour, width, stroke style, round cap and join;
// an eraser's paint clears.
struct StrokePaint {
  QColor color = QColor(0xFF000000u);
  double width = 1.6;
  bool clear = false;
  QPen pen() const;
};

// One smooth-pen segment: control point (x, y), end (x2, y2), pen width w.
struct Segment {
  double x = 0, y = 0, x2 = 0, y2 = 0, w = 0;
  bool operator==(const Segment &) const = default;
};

class PaintContent {
public:
  virtual ~PaintContent() = default;
  PaintContent(const PaintContent &) = delete;
  PaintContent &operator=(const PaintContent &) = delete;

  PaintType paintType() const { return type_; }
  StrokePaint paint;

  // The geometry to stroke with the paint.
  const QPainterPath &strokePath() const;
  // The area the stroke may touch (geometry plus half the width and a margin);
  // does not build the stroke path.
  QRectF paintedBounds() const;
  // The filled outline of strokePath() under `pen`, flattened to
  // `curveThreshold`; kept until the geometry, the width or the threshold
  // changes, so that painting the stroke again only fills it.
  const QPainterPath &outline(const QPen &pen, qreal curveThreshold) const;

protected:
  PaintContent(PaintType type, StrokePaint p) : paint(p), type_(type) {}
  virtual QPainterPath build() const = 0;
  // The control points' box of the geometry.
  virtual QRectF geometryBounds() const { return strokePath().controlPointRect(); }
  void invalidate() {
    built_ = false;
    ++version_;
  }
  // Lets a kind extend the built path in place instead of rebuilding it.
  QPainterPath *builtPath() const {
    if (!built_) return nullptr;
    ++version_;
    return &path_;
  }

private:
  PaintType type_;
  mutable QPainterPath path_;
  mutable bool built_ = false;
  // Bumped by every change of the geometry.
  mutable quint64 version_ = 0;
  struct Outline {
    QPainterPath path;
    quint64 version = 0;
    double width = 0;
    qreal threshold = 0;
  };
  mutable std::optional<Outline> outline_;
};

// Smooth pen: quadratic segments from the start point.
class SmoothLine final : public PaintContent {
public:
  SmoothLine(StrokePaint p, QPointF start)
      : PaintContent(PaintType::smoothLine, p), startPoint_(start), minX_(start.x()), minY_(start.y()),
        maxX_(start.x()), maxY_(start.y()) {}
  QPointF startPoint() const { return startPoint_; }
  const std::vector<Segment> &segments() const { return segments_; }
  void addSegment(const Segment &s);
  void reserve(size_t segments) { segments_.reserve(segments); }

protected:
  QPainterPath build() const override;
  QRectF geometryBounds() const override { return QRectF(QPointF(minX_, minY_), QPointF(maxX_, maxY_)); }

private:
  QPointF startPoint_;
  std::vector<Segment> segments_;
  double minX_, minY_, maxX_, maxY_;
};

// The four polyline kinds: a path that moves to the first point and draws a
// line to each further one.
class PathContent : public PaintContent {
public:
  const QPainterPath &path() const { return path_; }
  void lineTo(QPointF p);
  // Lines on through the points of `more` (one subpath, from its move), as
  // lineTo each would (a point equal to the one before is left out).
  void lineThrough(const QPainterPath &more);
  void reserve(int points) { path_.reserve(points); }

protected:
  PathContent(PaintType t, StrokePaint p, QPointF start);
  QPainterPath build() const override;
  QRectF geometryBounds() const override { return path_.controlPointRect(); }

private:
  QPainterPath path_;
};

class SimpleLine final : public PathContent {
public:
  SimpleLine(StrokePaint p, QPointF start) : PathContent(PaintType::simpleLine, p, start) {}
};
class LightPen final : public PathContent {
public:
  LightPen(StrokePaint p, QPointF start) : PathContent(PaintType::lightPen, p, start) {}
};
// Painted as dashes of 12 with gaps of 9, measured along each contour.
class SelectPen final : public PathContent {
public:
  SelectPen(StrokePaint p, QPointF start) : PathContent(PaintType::selectPen, p, start) {}

protected:
  QPainterPath build() const override;
};
// Painted as clearing in the center and deep layers, in its paint's colour
// (the background colour) as a preview in the up layer.
class Eraser final : public PathContent {
public:
  Eraser(StrokePaint p, QPointF start) : PathContent(PaintType::eraser, p, start) { paint.clear = true; }
};

// The five kinds drawn from a start and an end point.
class ShapeContent : public PaintContent {
public:
  QPointF startPoint() const { return start_; }
  QPointF endPoint() const { return end_; }
  void setEndPoint(QPointF p);

protected:
  ShapeContent(PaintType t, StrokePaint p, QPointF start, QPointF end)
      : PaintContent(t, p), start_(start), end_(end) {}
  QPainterPath build() const override;

private:
  QPointF start_, end_;
};

class StraightLine final : public ShapeContent {
public:
  StraightLine(StrokePaint p, QPointF s, QPointF e) : ShapeContent(PaintType::straightLine, p, s, e) {}
};
class Rectangle final : public ShapeContent {
public:
  Rectangle(StrokePaint p, QPointF s, QPointF e) : ShapeContent(PaintType::rectangle, p, s, e) {}
};
class Square final : public ShapeContent {
public:
  Square(StrokePaint p, QPointF s, QPointF e) : ShapeContent(PaintType::square, p, s, e) {}
};
class Circle final : public ShapeContent {
public:
  Circle(StrokePaint p, QPointF s, QPointF e) : ShapeContent(PaintType::circle, p, s, e) {}
};
class Ellipse final : public ShapeContent {
public:
  Ellipse(StrokePaint p, QPointF s, QPointF e) : ShapeContent(PaintType::ellipse, p, s, e) {}
};
