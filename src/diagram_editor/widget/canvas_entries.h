// What the canvas's display list is made of, shared by the files of the
// canvas (display list, painting, hit tests, gestures): the entries kept per
// component and link, the target of a gesture, and the box helpers.
#pragma once
#include "diagram_editor/widget/diagram_editor_canvas.h"

#include "base/guarded.h"
#include "diagram_editor/utils/operation_pixels.h"
#include "diagram_editor/utils/painters.h"

#include <QLoggingCategory>
#include <QPainter>
#include <array>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcDiagramCanvas)

namespace canvas_items {

// Painting may reach this far beyond an item's box (markers, borders).
constexpr double kItemMargin = 32;
// A look at a point (hit, hover, tooltip) takes the entries whose area lies
// this near it (a link's band reaches a few pixels beyond its bounds); the
// waiting components this much further around are entered with them.
constexpr int kHitReach = 64;
constexpr int kLookReach = 256;
// A component or link placed beyond these coordinates cannot be shown and is
// left out; a box may be larger (its items draw only what shows).
constexpr double kMaxCoordinate = 1e7;
constexpr double kMaxExtent = 1e10;
inline const QString kRootId = QStringLiteral("111111");

inline bool finiteRect(const QRectF &r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
         std::abs(r.x()) < kMaxCoordinate && std::abs(r.y()) < kMaxCoordinate && r.width() >= 0 &&
         r.height() >= 0 && r.width() < kMaxExtent && r.height() < kMaxExtent;
}

// The pixels of a rectangle, cut to what integer pixel rectangles can hold.
inline QRect pixelRect(const QRectF &r) {
  static const QRectF limit(-1e9, -1e9, 2e9, 2e9);
  return r.intersected(limit).toAlignedRect();
}

// The box takes the point: left and top edges in, right and bottom out.
inline bool inBox(const QRectF &box, QPointF p) {
  return p.x() >= box.left() && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom();
}

inline bool hasGestures(const DisplayItem &item) {
  return item.onTap || item.onTapUp || item.onScaleStart || item.onScaleUpdate || item.onScaleEnd;
}

inline bool itemContains(const DisplayItem &item, QPointF p) {
  if (!inBox(item.box, p)) return false;
  return !item.hit || item.hit(p - item.box.topLeft());
}

inline QRectF itemBounds(const DisplayItem &item) {
  return item.box.adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin);
}

// What an item may draw on: nothing for an item without a painter.
inline QRectF paintedBounds(const DisplayItem &item) { return item.paint ? itemBounds(item) : QRectF(); }

inline QRectF unite(const QRectF &a, const QRectF &b) {
  if (a.isNull()) return b;
  if (b.isNull()) return a;
  return a.united(b);
}

// Equal to the last bit (QRectF's == is fuzzy).
inline bool sameRect(const QRectF &a, const QRectF &b) {
  return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

inline bool sameBoxes(const std::vector<DisplayItem> &a, const std::vector<DisplayItem> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].box != b[i].box) return false;
  return true;
}

}  // namespace canvas_items

struct DiagramEditorCanvas::ComponentEntry {
  std::shared_ptr<ComponentData> data;
  bool dirty = true;
  // What the items were built from.
  QPointF position;
  QSizeF size;
  qint64 isShow = 1;
  std::optional<QString> type;
  qint64 zOrder = 0;
  QString direction;
  qsizetype childCount = 0;
  bool childrenOpen = true;
  QPointF canvasPosition;

  bool visible = false;
  bool lifted = false;  // moved by the drag under way
  // Shown but far from the view on a large layer: body and views not built
  // until it comes near (deferBuild).
  bool deferred = false;
  QRectF box;
  std::unique_ptr<DisplayItem> body;  // held apart: most entries of a large layer have none
  bool marker = false;
  QRectF componentBounds;
  DisplayItem under;
  Descriptors over;
  QRectF overBounds;
  QRectF gridArea;  // its place in the area grid

  bool changed(const ComponentData &c, QPointF canvasPos) const {
    return c.position != position || c.size != size || c.isShow != isShow || c.type != type || c.zOrder != zOrder ||
           c.direction != direction || c.childrenIds.size() != childCount || canvasPos != canvasPosition ||
           (c.hasDynamicData() && c.dynamicData().isChildrenOpen() != childrenOpen);
  }
};

struct DiagramEditorCanvas::LinkEntry {
  std::shared_ptr<LinkData> data;
  bool dirty = true;
  // What the paths were built from.
  bool visible = false;
  bool lifted = false;  // re-routed by the drag under way
  bool smooth = false;
  QList<QPointF> points;
  LinkStyle style;
  QRectF window;

  LinkGeometry geometry;
  QRectF bounds;
  QRectF gridArea;  // its place in the area grid
  QList<QRectF> pieces;  // geometry.pieces(): what a repaint of the paths covers
  Descriptors widgets;
  mutable std::optional<QPainterPath> band;
  // Each head as last drawn (while its path stays, wherever it moved by
  // whole pixels).
  std::array<OperationPixels, 2> headPixels;

  const QPainterPath &hitBand() const {
    if (!band) {
      if (smooth) band = LinkSmoothPainter{points, 1.0, style}.makeWiderLinePath(style.lineWidth + 5);
      else band = LinkPainter{points, 1.0, style}.makeWiderLinePath(style.lineWidth + 5);
    }
    return *band;
  }
};

// The still slots of a drag painted once over a clear image of `area`
// (widget pixels), at that shift of the canvas and with those hints.
struct DiagramEditorCanvas::DragLayer {
  QRect area;
  QPointF shift;
  QPainter::RenderHints hints;
  QImage image;
};

// The lifted members of a run of component slots (under, component, over)
// between links, painted once over a clear image of `area` (widget pixels)
// and moved as one while they move together by whole pixels.
struct DiagramEditorCanvas::LiftedRun {
  // What a member's pixels depend on: its box, body look and views.
  struct Member {
    const ComponentEntry *entry = nullptr;
    QRectF box, views;
    const void *look = nullptr;
    size_t items = 0;
  };
  size_t first = 0;  // its first slot in the stack order
  std::vector<Member> members;
  quint64 looks = 0;
  QString hovered;
  bool readyToConnect = false;
  QRect area;
  QImage image;
};

struct DiagramEditorCanvas::Target {
  Hit::Kind kind = Hit::Kind::canvas;
  QString id;
  DisplayItem item;
  QPointF origin;  // subtracted from canvas points to give the target's local points
};

template <typename Fn> void DiagramEditorCanvas::call(const char *what, const QString &id, Fn &&fn) {
  if (!policy_) return;
  if (trace_) trace_(id.isEmpty() ? QString::fromLatin1(what) : QStringLiteral("%1 %2").arg(QLatin1StringView(what), id));
  if (guarded(lcDiagramCanvas, what, [&] { fn(*policy_); })) return;
  qCWarning(lcDiagramCanvas) << what << "ended the gesture; id" << id;
  tracker_.reset();
  target_.reset();
}
