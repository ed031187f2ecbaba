// The canvas of the drawing and diagram layers: its size in page tiles, the
// render window of 3 x 4 tiles around the view, scrolling, zoom, snap-back,
// growth and the view transform (scale, then translate by the offsets).
#include "drawing_board/drawing_controller.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"

#include <QWindow>
#include <cmath>

double EditorMachine::getMaxWidth() const {
  if (maxWidth) return *maxWidth;
  if (!entity) return contentWidth;
  return std::max(contentWidth, double(entity->width));
}

double EditorMachine::getMaxHeight() const {
  if (maxHeight) return *maxHeight;
  if (!entity) return contentHeight;
  return std::max(contentHeight, double(entity->height));
}

void EditorMachine::culPaintSize(bool needRefresh) {
  const double w = getMaxWidth();
  const double h = getMaxHeight();
  const double tile = pageTileHeight();
  // An export counts partly covered pages too, without the minimum.
  pageColumns = int(std::ceil(w / pageWidth));
  pageRows = int(std::ceil(h / tile));
  if (needRefresh) {
    pageColumns = std::max(pageColumns, 4);
    pageRows = std::max(pageRows, 3);
  }
  paintWidth = pageColumns * pageWidth;
  paintHeight = pageRows * tile;
  if (needRefresh) updateRenderList();
}

void EditorMachine::updateRenderList(bool needRefresh) {
  rendPageList.clear();
  if (!needRefresh) {
    for (int r = 1; r <= pageRows; ++r) rendPageList << QStringLiteral("%1-1").arg(r);
    return;
  }
  const double tile = pageTileHeight();
  const int firstRow = std::max(1, currentPage - 1);
  const int firstColumn = std::max(1, currentPageX - 1);
  renderOffset = QPointF((firstColumn - 1) * pageWidth, (firstRow - 1) * tile);
  renderWidth = 4 * pageWidth;
  renderHeight = 3 * tile;
  for (int r = firstRow; r < firstRow + 3; ++r)
    for (int c = firstColumn; c < firstColumn + 4; ++c) rendPageList << QStringLiteral("%1-%2").arg(r).arg(c);
  if (drawingController) drawingController->setRenderHistory(renderOffset, renderWidth, renderHeight);
}

void EditorMachine::rebuildMatrix() {
  QTransform m = baseMatrix;
  m.scale(scale, scale);
  m.translate(positionX, -position);
  matrix = m;
}

void EditorMachine::setPositionY(double y, bool needRefresh) {
  if (!std::isfinite(y)) return;
  // At most 120 pixels past the lower edge, never above the top.
  y = y <= 0 ? 0 : std::max(0.0, std::min(y, paintHeight - contentHeight + 120));
  if (y == position) return;
  position = y;
  rebuildMatrix();
  autoMove();
  if (positionToPageNum() || needRefresh) notify();
}

void EditorMachine::setPositionX(double x, bool needRefresh) {
  if (!std::isfinite(x)) return;
  x = x >= 0 ? 0 : std::min(0.0, std::max(x, -(paintWidth - contentWidth + 120)));
  if (x == positionX) return;
  positionX = x == 0 ? 0.0 : x;  // never a negative zero
  rebuildMatrix();
  autoMove();
  if (positionToXNum() || needRefresh) notify();
}

bool EditorMachine::positionToPageNum() {
  const int row = int(position / pageTileHeight()) + 1;
  if (row == currentPage) return false;
  currentPage = row;
  updateRenderList();
  return true;
}

bool EditorMachine::positionToXNum() {
  const int column = int((pageWidth - positionX) / pageWidth) + 1;
  if (column == currentPageX) return false;
  currentPageX = column;
  updateRenderList();
  return true;
}

void EditorMachine::autoMove() {
  autoMoveTimer->start(delays().snapBack);
}

void EditorMachine::snapBack() {
  bool moved = false;
  if (positionX >= -50 && positionX < 0) {
    positionX = 0;
    moved = true;
  }
  if (position > 0 && position <= 50) {
    position = 0;
    moved = true;
  }
  if (!moved) return;
  rebuildMatrix();
  notify();
}

void EditorMachine::setScale(double s, bool needRefresh) {
  if (!std::isfinite(s)) return;
  s = std::clamp(s, 0.4, 2.5);
  if (s == scale) return;
  scale = s;
  rebuildMatrix();
  positionToXNum();
  if (needRefresh) notify();
}

void EditorMachine::setScaleAndPosition(double factor, QPointF offset) {
  if (!std::isfinite(factor) || !std::isfinite(offset.x()) || !std::isfinite(offset.y())) return;
  if (factor == 1 && offset.isNull()) return;
  QTransform m = matrix;
  const double s = m.m11();
  bool scaled = false;
  if (factor == 1) scaled = true;
  else if (s > 3 && factor > 1) scaled = false;
  else if (s < 0.2 && factor < 1) scaled = false;
  else if (std::abs(factor - s) >= 0.1) {
    m.scale(factor, factor);
    scaled = true;
  }
  if (!offset.isNull()) {
    const QPointF by = scaled ? offset * factor : offset;
    m.translate(by.x(), by.y());
  }
  setMatrix(m);
  notify();
}

void EditorMachine::setMatrix(const QTransform &m) {
  const double s = m.m11();
  if (!std::isfinite(s) || !std::isfinite(m.dx()) || !std::isfinite(m.dy()) || !std::isfinite(m.m22())) return;
  if (s > 4 || s < 0.2) return;
  if (m == matrix) return;
  matrix = m;
  autoFit();
}

void EditorMachine::autoFit() {
  QTimer::singleShot(delays().autoFit, this, [this] {
    guarded(lcEditor, "autoFit", [this] {
      const double s = matrix.m11();
      if (s == 0) return;
      const double tx = matrix.dx(), ty = matrix.dy();
      bool moved = false;
      if (tx / s > 0) {
        matrix.translate(-tx / s, 0);
        moved = true;
      }
      if (ty / s > 0) {
        matrix.translate(0, -ty / s);
        moved = true;
      }
      if (moved) notify();
    });
  });
}

void EditorMachine::updatePageY(std::optional<int> newHeight, std::function<void(int)> cb) {
  if (!entity) return;
  const int target = newHeight.value_or(int(position + contentHeight));
  if (entity->height >= target) return;
  // The growth belongs to this note: a timer firing after another note opened does nothing.
  startSharedTimer(delays().growth, [this, note = std::weak_ptr<Entity>(entity), target, cb = std::move(cb)] {
    const EntityPtr current = note.lock();
    if (!current || current != entity) return;
    current->update({.height = target});
    saveEntity(current, NoteWrite::geometry);
    culPaintSize();
    notify();
    if (cb) cb(target);
  });
}

void EditorMachine::updatePageX(std::optional<int> newWidth, std::function<void(int)> cb) {
  if (!entity) return;
  const int target = newWidth.value_or(int(-positionX + contentWidth));
  if (entity->width >= target) return;
  startSharedTimer(delays().growth, [this, note = std::weak_ptr<Entity>(entity), target, cb = std::move(cb)] {
    const EntityPtr current = note.lock();
    if (!current || current != entity) return;
    current->update({.width = target});
    saveEntity(current, NoteWrite::geometry);
    culPaintSize();
    notify();
    if (cb) cb(target);
  });
}

void EditorMachine::resetView() {
  position = 0;
  scale = 1;
  positionX = 0;
  scrollY = 0;
  scrollX = 0;
  currentPage = 1;
  currentPageX = 1;
  matrix = baseMatrix;
}

void EditorMachine::reLocate() {
  resetView();
  culPaintSize();
  notify();
}

void EditorMachine::setContentWidth(double w) {
  if (!std::isfinite(w) || w == contentWidth) return;
  contentWidth = w;
  QTimer::singleShot(delays().contentWidth, this, [this] { notify(); });
}

void EditorMachine::setContentHeight(double h) {
  if (!std::isfinite(h) || h == contentHeight) return;
  contentHeight = h;
}

void EditorMachine::setScrollX(double x) { scrollX = x; }
void EditorMachine::setScrollY(double y) { scrollY = y; }

double EditorMachine::getWindowHeight(const QWindow *window) {
  const double h = window ? window->height() : 0;
  return std::max(200.0, h);
}
