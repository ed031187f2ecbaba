// The export area of a picture, the steps of a picture export (the canvas in
// export mode) and the pages handed to the PDF page.
#include "editor/note_export.h"

#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"

#include <QSize>
#include <algorithm>
#include <cmath>

namespace {

// Caps the capture in beginPictureCapture only; getTrueSquare can return a larger area.
constexpr double kExportLimit = 8000;

// Raises (x, y) to one past every component position and free link point of a layer.
void extendByLayer(const DiagramLayerObjects *layer, double &x, double &y, bool freeLinks) {
  // A point with a NaN or infinite coordinate is skipped whole. Truncating and adding one puts the
  // bound past the point: 120.7 and 120 both give 121. Since x and y only grow from the caller's
  // values, negative positions never shrink the area.
  if (!layer) return;
  const CanvasModel &model = layer->context().canvasModel();
  auto raise = [&](QPointF p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return;
    x = std::max(x, std::trunc(p.x()) + 1);
    y = std::max(y, std::trunc(p.y()) + 1);
  };
  // A layer read in one piece keeps its farthest position while only its
  // components change (a walk of a large layer's records takes long).
  if (std::optional<QPointF> farthest; model.farthestKnown(farthest)) {
    // An empty value here means the answer is known and there is no position to add, so the bounds
    // stay as they were.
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

void NoteExport::reset() { s_ = {}; }

QSizeF NoteExport::getTrueSquare() const {
  const EditorMachine::Note &note = em_.note();
  // A board without a valid "size" property leaves both sides at 0, and the minimums at the end
  // then decide.
  double w = 0, h = 0;
  if (QObject *board = note.boardGlobalKey ? note.boardGlobalKey->target.data() : nullptr) {
    const QSize size = board->property("size").toSize();
    if (size.isValid()) {
      w = size.width();
      h = size.height();
    }
  }
  if (!s_.pictureTextOnly) {
    double x = 0, y = 0;
    if (note.entity) {
      if (em_.isDiagramPresent(EditorLayer::mind)) extendByLayer(note.mindLayer.get(), x, y, false);
      if (em_.isDiagramPresent(EditorLayer::flow)) extendByLayer(note.flowLayer.get(), x, y, true);
    }
    // Room is added beyond the farthest position: a component at x = 1000 gives 1001 + 460 = 1461.
    // Layers without components still ask for 460 x 300.
    w = std::max(w, x + 460);
    h = std::max(h, y + 300);
    if (const auto &drawing = note.drawingController) {
      // The margin of 100 is added only when strokes pass the current edge: with w = 1461, a right
      // edge of 1400 changes nothing, while 1470 gives 1570.
      if (drawing->maxRight() > w) w = drawing->maxRight() + 100;
      if (drawing->maxBottom() > h) h = drawing->maxBottom() + 100;
    }
  }
  return QSizeF(std::max(w, 900.0), std::max(h, em_.pageTileHeight()));
}

void NoteExport::askPictureExport(bool textOnly) {
  s_.pictureAsked = true;
  s_.pictureTextOnly = textOnly;
}

void NoteExport::beginPictureExport(bool textOnly) {
  s_.pictureAsked = false;
  s_.pictureTextOnly = textOnly;
}

void NoteExport::beginPictureCapture(const QColor &background) {
  s_.bgColor = background;
  EditorMachine::Geometry &g = em_.s_.geometry;
  // Depends on pictureTextOnly, so beginPictureExport must have set the wanted kind before the
  // capture starts.
  const QSizeF area = getTrueSquare();
  g.maxWidth = std::min(area.width(), kExportLimit);
  g.maxHeight = std::min(area.height(), kExportLimit);
  g.position = 0;
  g.positionX = 0;
  g.currentPage = 1;
  g.currentPageX = 1;
  em_.updatePaintSize(false);
  em_.updateRenderList(false);
  // Set after updateRenderList, so the window covers the whole capped area whatever that call
  // chose. The drawing controller gets the same window before the views are notified.
  g.renderOffset = QPointF(0, 0);
  g.renderWidth = *g.maxWidth;
  g.renderHeight = *g.maxHeight;
  if (const auto &drawing = em_.note().drawingController)
    drawing->setRenderHistory(g.renderOffset, g.renderWidth, g.renderHeight);
  em_.notify(EditorChange::geometry);
}

void NoteExport::comeBackAfterExport(EditorLayer layer) { em_.s_.layers.needReset = layer; }

void NoteExport::endPictureExport(const std::optional<QColor> &background) {
  if (const auto layer = em_.s_.layers.needReset) {
    // The layer was copied out first; clearing the field before switchMode means the return
    // happens once, even if the switch leads back here.
    em_.s_.layers.needReset.reset();
    em_.switchMode(*layer, {.entity = em_.note().entity});
  }
  if (background) s_.bgColor = background;
  // Both limits must be gone before updatePaintSize, or the canvas would be measured with the
  // export's size.
  em_.s_.geometry.maxWidth.reset();
  em_.s_.geometry.maxHeight.reset();
  em_.updatePaintSize();
  s_.pictureAsked = s_.pictureTextOnly = false;
  em_.refresh();
}

void NoteExport::usePageBackground(const QColor &color) {
  // The first colour stays: a later page colour is ignored until reset() clears it.
  if (!s_.bgColor) s_.bgColor = color;
}

void NoteExport::startPdfExport(const QList<QList<DocumentNodePtr>> &pages, const QString &title) {
  s_.pdfExport.clear();
  s_.pdfExportTitle = title;
  for (const auto &page : pages) s_.pdfExport.append(page);
}

void NoteExport::setPdfPageHeight(double height) {
  // Zero passes as "no page height"; an unchanged value skips the new measurement. The field is
  // written before the two calls below so that they see the new height.
  if (!std::isfinite(height) || height < 0 || height == s_.pdfPageHeight) return;
  s_.pdfPageHeight = height;
  em_.positionToPageNum();
  em_.updatePaintSize();
}
