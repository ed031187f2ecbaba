// What the diagram framework draws itself: the background grid, a link as a
// polyline with its dash pattern and arrowheads, a link as one curve, and the
// dashed frame of a selected item. Pens have flat caps and mitred joins; hit
// bands fill by the winding rule.
#pragma once
#include "diagram_editor/canvas_context/link_style.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <optional>
#include <QRectF>
#include <vector>

class QPainter;

namespace diagram_paint {
// A stroke pen of the diagram painters (flat caps, mitred joins).
QPen pen(QColor color, double width);
// What of the painter's device can show, in the painter's coordinates (its
// clip included); none without a device or with a singular transform, and
// none while a WholePicture lives on this thread.
std::optional<QRectF> visibleArea(const QPainter &painter);

// A picture of the whole page is painted (the image export): painters draw
// everything, not only what the device would show on screen.
class WholePicture {
public:
  WholePicture();
  ~WholePicture();
  WholePicture(const WholePicture &) = delete;
  WholePicture &operator=(const WholePicture &) = delete;

private:
  bool kept_;
};

// Set by a canvas for its paint (this thread, while the scope lives): the
// page it is drawn on, dark or light, and the page's colour. The shape and
// link painters show their stored inks readably on it (shown()); without a
// scope they draw on the light theme's white page.
class Page {
public:
  Page(bool dark, QRgb colour);
  ~Page();
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

private:
  bool keptDark_;
  QRgb keptColour_;
};
// A stored ink as shown over `under` (the shown opaque fill; the page when
// none), in both themes: as stored when it stands out there, else with
// another lightness (color_convert::shownOn); text needs a ratio of 4.5,
// lines and outlines 3. Over a fill the user chose (any but the theme's white
// or its dark form) the pair looks alike in both themes: the ink changes only
// below 3 (a colour text that is not a colour reads as one dark grey for both).
QColor shown(QRgb ink, double ratio, std::optional<QRgb> under = std::nullopt);
// A stored shape fill as shown: on the dark page white (the default fill)
// shows as a dark surface, so the shape does not glare; alpha kept.
QColor shownFill(QRgb fill);
// The page the painters draw on (white without a Page scope).
QColor pageColour();
}  // namespace diagram_paint

// The two paths a link paints: stroked lines and filled heads.
struct LinkGeometry {
  QPainterPath stroke;
  QPainterPath fill;
  // Each head of `fill` alone, placed from the whole pixel at or before its
  // tip: a head moved by whole pixels keeps its path.
  struct Head {
    QPainterPath path;
    QPoint at;
  };
  std::vector<Head> heads;
  // What the two paths cover, the stroke's width included.
  QRectF bounds() const;
  // The same as a few rectangles along the drawn pieces (an elbow is one per
  // leg, not the box around the bend): what a repaint of the link covers.
  QList<QRectF> pieces() const;
  double lineWidth = 0;
};

// A link as a polyline (at least 2 points; fewer draw and hit nothing).
struct LinkPainter {
  QList<QPointF> points;
  double scale = 1.0;
  LinkStyle style;

  // Segments shortened by the end gaps and drawn with the line type, then the
  // heads at the last and first points. With a window, what lies outside it
  // is left out.
  LinkGeometry geometry(const QRectF *window = nullptr) const;
  void paint(QPainter &painter, QSizeF size) const;
  // The band of lineWidth + 5 on each side of every segment.
  bool hitTest(QPointF position) const;
  QPainterPath makeWiderLinePath(double halfWidth) const;
};

// A link as one quadratic curve through its first, second (control) and last
// points; no heads, no dashes.
struct LinkSmoothPainter {
  QList<QPointF> points;
  double scale = 1.0;
  LinkStyle style;

  LinkGeometry geometry(const QRectF *window = nullptr) const;
  void paint(QPainter &painter, QSizeF size) const;
  // The bands follow the control polygon, not the curve.
  bool hitTest(QPointF position) const;
  QPainterPath makeWiderLinePath(double halfWidth) const;
};

// Lines every 30 sliding with the offset.
struct GridPainter {
  QColor lineColor;
  double lineWidth = 0.4;
  QPointF offset;
  static constexpr double gap = 30;

  QPainterPath path(QSizeF size) const;
  void paint(QPainter &painter, QSizeF size) const;
};

// The dashed frame centred on a box's outline: dashes of 10 every 15, each
// edge 2 longer at both ends so the corners close.
struct ComponentHighlightPainter {
  double width = 0;
  double height = 0;
  QColor color;
  double lineWidth = 4;
  double dashLength = 10;
  double gapLength = 5;

  // The dashes; with a window (local coordinates) only those that reach it,
  // so a frame of any size costs what shows.
  QPainterPath path(const QRectF *window = nullptr) const;
  // Draws what lies in the painter's clip.
  void paint(QPainter &painter, QSizeF size) const;
};
