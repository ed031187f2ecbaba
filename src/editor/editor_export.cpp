// The export area of a picture, the steps of a picture export (the canvas in
// export mode) and the pages handed to the PDF page.
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"

#include <QSize>
#include <algorithm>
#include <cmath>

namespace {

// Cap applied to each side of the export area on its own in beginPictureCapture. An area of 1200 x
// 9500 is captured as 1200 x 8000, and what lies below is outside the picture.
constexpr double kExportLimit = 8000;

// Raises (x, y) to one past every component position and free link point of a layer.
void extendByLayer(const DiagramLayerObjects *layer, double &x, double &y, bool freeLinks) {
  if (!layer) return;
  const CanvasModel &model = layer->context().canvasModel();
  auto raise = [&](QPointF p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
    // Truncation plus one gives a whole number past the position: 312.7 becomes 313 and 312
    // becomes 313 as well. Since x and y start at 0, negative positions never shrink the area.
    x = std::max(x, std::trunc(p.x()) + 1);
    y = std::max(y, std::trunc(p.y()) + 1);
  };
  // A layer read in one piece keeps its farthest position while only its
  // components change (a walk of a large layer's records takes long).
  if (std::optional<QPointF> farthest; model.farthestKnown(farthest)) {
    // A known answer without a point leaves x and y as they were, so only the margins of the
    // caller remain.
    if (farthest) raise(*farthest);
  } else {
    for (const auto &component : model.components())
      if (component) raise(component->position);
  }
  if (!freeLinks) return;
  for (const auto &link : model.links())
    if (link && link->isFree())
      for (const QPointF &p : link->linkPoints) raise(p);
}

}  // namespace

// Takes the largest of the board widget, the diagram layers and the strokes, then applies a
// minimum. It reads pictureTextOnly, so that flag must be set before the area is measured.
QSizeF EditorMachine::getTrueSquare() const {
  double w = 0, h = 0;
  if (QObject *board = s_.note.boardGlobalKey ? s_.note.boardGlobalKey->target.data() : nullptr) {
    const QSize size = board->property("size").toSize();
    if (size.isValid()) {
      w = size.width();
      h = size.height();
    }
  }
  if (!s_.exported.pictureTextOnly) {
    double x = 0, y = 0;
    if (s_.note.entity) {
      // A layer still holding its default text is skipped, so an untouched mind map does not
      // enlarge the picture.
      if (isDiagramPresent(EditorLayer::mind)) extendByLayer(s_.note.mindLayer.get(), x, y, false);
      if (isDiagramPresent(EditorLayer::flow)) extendByLayer(s_.note.flowLayer.get(), x, y, true);
    }
    // The margins leave room for a component that starts at the farthest position: x = 1001 asks
    // for a width of at least 1461.
    w = std::max(w, x + 460);
    h = std::max(h, y + 300);
    if (const auto &drawing = s_.note.drawingController) {
      // Strokes add their margin only when they pass the area found so far. With w = 1461, a right
      // edge of 1500 gives 1600, while 1400 changes nothing.
      if (drawing->maxRight() > w) w = drawing->maxRight() + 100;
      if (drawing->maxBottom() > h) h = drawing->maxBottom() + 100;
    }
  }
  return QSizeF(std::max(w, 900.0), std::max(h, pageTileHeight()));
}

void EditorMachine::askPictureExport(bool textOnly) {
  s_.exported.pictureAsked = true;
  s_.exported.pictureTextOnly = textOnly;
}

void EditorMachine::beginPictureExport(bool textOnly) {
  s_.exported.pictureAsked = false;
  s_.exported.pictureTextOnly = textOnly;
}

void EditorMachine::beginPictureCapture(const QColor &background) {
  s_.exported.bgColor = background;
  Geometry &g = s_.geometry;
  const QSizeF area = getTrueSquare();
  // Set before updatePaintSize, because getMaxWidth and getMaxHeight return these overrides ahead
  // of every other size.
  g.maxWidth = std::min(area.width(), kExportLimit);
  g.maxHeight = std::min(area.height(), kExportLimit);
  g.position = 0;
  g.positionX = 0;
  g.currentPage = 1;
  g.currentPageX = 1;
  updatePaintSize(false);
  updateRenderList(false);
  // updateRenderList(false) lists the pages but leaves the window alone, so it is widened here to
  // the whole area.
  g.renderOffset = QPointF(0, 0);
  g.renderWidth = *g.maxWidth;
  g.renderHeight = *g.maxHeight;
  if (s_.note.drawingController)
    s_.note.drawingController->setRenderHistory(g.renderOffset, g.renderWidth, g.renderHeight);
  notify(EditorChange::geometry);
}

void EditorMachine::endPictureExport(const std::optional<QColor> &background) {
  if (const auto layer = s_.layers.needReset) {
    // Cleared before the switch, which works from the copy in layer.
    s_.layers.needReset.reset();
    switchMode(*layer, {.entity = s_.note.entity});
  }
  if (background) s_.exported.bgColor = background;
  // Dropping the overrides first lets updatePaintSize return to the note's own size and the
  // scrolling window.
  s_.geometry.maxWidth.reset();
  s_.geometry.maxHeight.reset();
  updatePaintSize();
  s_.exported.pictureAsked = s_.exported.pictureTextOnly = false;
  refresh();
}

void EditorMachine::usePageBackground(const QColor &color) {
  // Fills in a colour only where none is set, so an earlier choice wins.
  if (!s_.exported.bgColor) s_.exported.bgColor = color;
}

void EditorMachine::startPdfExport(const QList<QList<DocumentNodePtr>> &pages, const QString &title) {
  s_.exported.pdfExport.clear();
  s_.exported.pdfExportTitle = title;
  for (const auto &page : pages) s_.exported.pdfExport.append(page);
}
