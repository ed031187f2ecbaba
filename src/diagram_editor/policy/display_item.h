// What a policy set answers for the canvas view to show: display items that
// the view paints and hit-tests in list order, and requests for real child
// widgets (inline editors, panels) that the view creates by kind and id.
#pragma once
#include "diagram_editor/policy/gesture_details.h"

#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

struct DisplayItem {
  // Box in canvas coordinates; only the box takes the pointer (painting may
  // reach beyond it).
  QRectF box;
  // Paints with the painter's origin at the box's top-left corner.
  std::function<void(QPainter &, QSizeF size)> paint;
  // Hit test in box coordinates; none means the whole box.
  std::function<bool(QPointF local)> hit;
  std::optional<Qt::CursorShape> cursor;
  QString tooltip;
  // Above 0: the item paints only within this distance of its box's edges
  // (a frame), so a change of its box repaints the edges, not the inside.
  double frame = 0;
  // Items of the same non-null look paint the same at the same size (a body
  // built again for a component whose look did not change keeps it).
  std::shared_ptr<const void> look;
  // Gestures on the item; unset ones pass the pointer on.
  std::function<void()> onTap;
  std::function<void(const TapUpDetails &)> onTapUp;
  std::function<void(const ScaleStartDetails &)> onScaleStart;
  std::function<void(const ScaleUpdateDetails &)> onScaleUpdate;
  std::function<void(const ScaleEndDetails &)> onScaleEnd;
};

struct WidgetRequest {
  QString kind;  // what to make, e.g. "componentText"
  QString id;    // the component or link it belongs to
  QRectF box;    // canvas coordinates
  // Where items painted under the widget must still take the pointer
  // (handles stacked over a field), canvas coordinates.
  std::vector<QRectF> holes;
};

struct Descriptors {
  std::vector<DisplayItem> items;
  std::vector<WidgetRequest> widgets;
  bool isEmpty() const { return items.empty() && widgets.empty(); }
};

// What the view knows while it builds (the build context of a policy call).
struct BuildContext {
  bool dark = false;     // the colour scheme is dark
  QSizeF canvasSize;     // the canvas view's size; empty when unknown
  // Colour roles of the scheme.
  QRgb surface = 0xFF000000;
  QRgb onSecondary = 0xFFFFFFFF;
  QRgb shadow = 0x42000000;
};
