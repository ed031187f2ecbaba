// The canvas of the drawing and diagram layers: its size in page tiles, the
// render window of 3 x 4 tiles around the view, scrolling, zoom, snap-back,
// growth and the view transform (scale, then translate by the offsets).
#include "drawing_board/drawing_controller.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"

#include <QWindow>
#include <cmath>

// An export override wins outright. Without a note the content width is used, otherwise the
// largest of content, stored and fitted width: 1400, 2400 and 1800 give 2400.
double EditorMachine::getMaxWidth() const {
  if (s_.geometry.maxWidth) return *s_.geometry.maxWidth;
  if (!s_.note.entity) return s_.geometry.contentWidth;
  return std::max({s_.geometry.contentWidth, double(s_.note.entity->width), double(s_.geometry.fitted.width())});
}

// Same order of precedence as getMaxWidth, for the height.
double EditorMachine::getMaxHeight() const {
  if (s_.geometry.maxHeight) return *s_.geometry.maxHeight;
  if (!s_.note.entity) return s_.geometry.contentHeight;
  return std::max({s_.geometry.contentHeight, double(s_.note.entity->height), double(s_.geometry.fitted.height())});
}

// Turns the canvas size into whole page tiles. With needRefresh false it neither applies the
// minimum nor rebuilds the page list, so an export calls updateRenderList(false) itself.
void EditorMachine::updatePaintSize(bool needRefresh) {
  const double w = getMaxWidth();
  const double h = getMaxHeight();
  const double tile = pageTileHeight();
  // An export counts partly covered pages too, without the minimum.
  s_.geometry.pageColumns = int(std::ceil(w / s_.geometry.pageWidth));
  s_.geometry.pageRows = int(std::ceil(h / tile));
  // The minimum equals the render window of 4 columns and 3 rows, so the window at the origin lies
  // fully on the canvas. A width of 2000 with 800 wide pages needs 3 columns and is raised to 4.
  if (needRefresh) {
    s_.geometry.pageColumns = std::max(s_.geometry.pageColumns, 4);
    s_.geometry.pageRows = std::max(s_.geometry.pageRows, 3);
  }
  s_.geometry.paintWidth = s_.geometry.pageColumns * s_.geometry.pageWidth;
  s_.geometry.paintHeight = s_.geometry.pageRows * tile;
  if (needRefresh) updateRenderList();
}

// Remembers one pair only. A second insertion before takeInsertedBackground replaces the first.
void EditorMachine::backgroundInserted(const QString &noteId, const QString &bgFilePath) {
  insertedBackground_ = std::make_pair(noteId, bgFilePath);
}

// Answers true once for a matching note and path, then forgets the pair. A mismatch, or nothing
// remembered, returns false and leaves the state as it is.
bool EditorMachine::takeInsertedBackground(const QString &noteId, const QString &bgFilePath) {
  if (insertedBackground_ != std::make_pair(noteId, bgFilePath)) return false;
  insertedBackground_.reset();
  return true;
}

void EditorMachine::updateRenderList(bool needRefresh) {
  Geometry &g = s_.geometry;
  g.rendPageList.clear();
  if (!needRefresh) {
    // An export lists one entry per row, all in column 1: three rows give 1-1, 2-1 and 3-1. The
    // return below keeps the window fields untouched.
    for (int r = 1; r <= g.pageRows; ++r) g.rendPageList << QStringLiteral("%1-1").arg(r);
    return;
  }
  const double tile = pageTileHeight();
  // The window starts one page before the current one, so a page is ready on the side the user
  // came from. Row 5 gives rows 4 to 6, and row 1 is held at rows 1 to 3.
  const int firstRow = std::max(1, g.currentPage - 1);
  const int firstColumn = std::max(1, g.currentPageX - 1);
  g.renderOffset = QPointF((firstColumn - 1) * g.pageWidth, (firstRow - 1) * tile);
  g.renderWidth = 4 * g.pageWidth;
  g.renderHeight = 3 * tile;
  for (int r = firstRow; r < firstRow + 3; ++r)
    for (int c = firstColumn; c < firstColumn + 4; ++c) g.rendPageList << QStringLiteral("%1-%2").arg(r).arg(c);
  // The drawing controller gets the same window as the page list, so both cover the same part of
  // the canvas.
  if (s_.note.drawingController) s_.note.drawingController->setRenderHistory(g.renderOffset, g.renderWidth, g.renderHeight);
}

// Rebuilds from baseMatrix_ instead of adding to the old matrix, so no error builds up over many
// scrolls. Position grows downwards while positionX goes negative to the right, hence the single
// minus. Over an identity base, scale 2 and position 100 put content y = 150 at 100.
void EditorMachine::rebuildMatrix() {
  QTransform m = baseMatrix_;
  m.scale(s_.geometry.scale, s_.geometry.scale);
  m.translate(s_.geometry.positionX, -s_.geometry.position);
  s_.geometry.matrix = m;
}

// The limit is paintHeight - contentHeight + 120: a canvas of 3000 with a view of 900 scrolls to
// 2220 at most. If the view is taller than the canvas plus 120, the outer max keeps the position
// at 0.
void EditorMachine::setPositionY(double y, bool needRefresh) {
  if (!std::isfinite(y)) return;
  // At most 120 pixels past the lower edge, never above the top.
  y = y <= 0 ? 0 : std::max(0.0, std::min(y, s_.geometry.paintHeight - s_.geometry.contentHeight + 120));
  if (y == s_.geometry.position) return;
  s_.geometry.position = y;
  rebuildMatrix();
  autoMove();
  // positionToPageNum stands first in the condition because it updates the current page and must
  // run even when needRefresh is true. Without needRefresh, a move within one page sends no
  // signal.
  if (positionToPageNum() || needRefresh) notify(EditorChange::geometry);
}

// Mirror of setPositionY with the sign reversed: 0 is the left edge and scrolling right goes
// negative. A canvas of 3600 with a view of 1400 allows values down to -2320.
void EditorMachine::setPositionX(double x, bool needRefresh) {
  if (!std::isfinite(x)) return;
  x = x >= 0 ? 0 : std::min(0.0, std::max(x, -(s_.geometry.paintWidth - s_.geometry.contentWidth + 120)));
  if (x == s_.geometry.positionX) return;
  s_.geometry.positionX = x == 0 ? 0.0 : x;  // never a negative zero
  rebuildMatrix();
  autoMove();
  if (positionToXNum() || needRefresh) notify(EditorChange::geometry);
}

// Pages count from 1: with tiles of 1000, position 2500 is on page 3. The render list is rebuilt
// only when the page changes, and the result tells the caller whether it did.
bool EditorMachine::positionToPageNum() {
  const int row = int(s_.geometry.position / pageTileHeight()) + 1;
  if (row == s_.geometry.currentPage) return false;
  s_.geometry.currentPage = row;
  updateRenderList();
  return true;
}

bool EditorMachine::positionToXNum() {
  // Adding a page width counts one column ahead: with 800 wide pages, 0 gives 2 and -800 gives 3.
  // updateRenderList subtracts one again, so these start the window at columns 1 and 2.
  const int column = int((s_.geometry.pageWidth - s_.geometry.positionX) / s_.geometry.pageWidth) + 1;
  if (column == s_.geometry.currentPageX) return false;
  s_.geometry.currentPageX = column;
  updateRenderList();
  return true;
}

// Starting a running timer restarts it, so snapBack runs only after the scrolling has paused for
// the whole delay.
void EditorMachine::autoMove() {
  autoMoveTimer_->start(delays().snapBack);
}

// Pulls the view to the edge when it stopped within 50 pixels of it. The fields are written
// directly, since the setters would start the snap-back timer again.
void EditorMachine::snapBack() {
  bool moved = false;
  if (s_.geometry.positionX >= -50 && s_.geometry.positionX < 0) {
    s_.geometry.positionX = 0;
    moved = true;
  }
  if (s_.geometry.position > 0 && s_.geometry.position <= 50) {
    s_.geometry.position = 0;
    moved = true;
  }
  if (!moved) return;
  rebuildMatrix();
  notify(EditorChange::geometry);
}

// Values outside 0.4 to 2.5 are clamped, not refused, so asking for 3 gives 2.5. The matrix is
// rebuilt from the scroll fields, which replaces a matrix set through setScaleAndPosition.
void EditorMachine::setScale(double s, bool needRefresh) {
  if (!std::isfinite(s)) return;
  s = std::clamp(s, 0.4, 2.5);
  if (s == s_.geometry.scale) return;
  s_.geometry.scale = s;
  rebuildMatrix();
  positionToXNum();
  if (needRefresh) notify(EditorChange::geometry);
}

// Works on a copy of the current matrix and hands it to setMatrix, which may still refuse it. The
// fields scale, position and positionX are not updated on this path.
void EditorMachine::setScaleAndPosition(double factor, QPointF offset) {
  if (!std::isfinite(factor) || !std::isfinite(offset.x()) || !std::isfinite(offset.y())) return;
  if (factor == 1 && offset.isNull()) return;
  QTransform m = s_.geometry.matrix;
  const double s = m.m11();
  bool scaled = false;
  // A factor of 1 is a plain pan. Zooming in stops above scale 3 and zooming out below 0.2.
  // Otherwise the factor is applied only when it differs from the current scale by at least 0.1:
  // at scale 1, 1.05 is ignored and 1.2 is applied.
  if (factor == 1) scaled = true;
  else if (s > 3 && factor > 1) scaled = false;
  else if (s < 0.2 && factor < 1) scaled = false;
  else if (std::abs(factor - s) >= 0.1) {
    m.scale(factor, factor);
    scaled = true;
  }
  if (!offset.isNull()) {
    // The offset is multiplied by the factor only if the zoom was applied: (10, 0) at factor 1.2
    // translates by 12, and by 10 when the zoom was held back.
    const QPointF by = scaled ? offset * factor : offset;
    m.translate(by.x(), by.y());
  }
  setMatrix(m);
  notify(EditorChange::geometry);
}

void EditorMachine::setMatrix(const QTransform &m) {
  const double s = m.m11();
  if (!std::isfinite(s) || !std::isfinite(m.dx()) || !std::isfinite(m.dy()) || !std::isfinite(m.m22())) return;
  // A scale outside 0.2 to 4 refuses the whole matrix, including its translation. At scale 3, a
  // factor of 1.5 would give 4.5, so the view stays where it was.
  if (s > 4 || s < 0.2) return;
  if (m == s_.geometry.matrix) return;
  s_.geometry.matrix = m;
  autoFit();
}

// Pulls the canvas back when its left or top edge has moved into the view. The matrix is read when
// the timer fires, so several queued calls all correct the latest state.
void EditorMachine::autoFit() {
  QTimer::singleShot(delays().autoFit, this, [this] {
    guarded(lcEditor, "autoFit", [this] {
      const double s = s_.geometry.matrix.m11();
      if (s == 0) return;
      const double tx = s_.geometry.matrix.dx(), ty = s_.geometry.matrix.dy();
      bool moved = false;
      if (tx / s > 0) {
        // translate works in scaled units, so the shift is divided by the scale: at scale 2 with
        // tx = 30, moving by -15 brings tx to 0.
        s_.geometry.matrix.translate(-tx / s, 0);
        moved = true;
      }
      if (ty / s > 0) {
        s_.geometry.matrix.translate(0, -ty / s);
        moved = true;
      }
      if (moved) notify(EditorChange::geometry);
    });
  });
}

// Grows the stored height up to newHeight or, without one, the lower edge of the view. Nothing is
// scheduled when the stored or fitted height reaches that already, and then cb is not called
// either.
void EditorMachine::updatePageY(std::optional<int> newHeight, std::function<void(int)> cb) {
  if (!s_.note.entity) return;
  const int target = newHeight.value_or(int(s_.geometry.position + s_.geometry.contentHeight));
  if (std::max(s_.note.entity->height, s_.geometry.fitted.height()) >= target) return;
  // The growth belongs to this note: a timer firing after another note opened does nothing.
  startSharedTimer(delays().growth, [this, note = std::weak_ptr<const Entity>(s_.note.entity), target, cb = std::move(cb)] {
    const ConstEntityPtr current = note.lock();
    if (!current || current != s_.note.entity) return;
    saveEntity(current, {.height = target}, NoteWrite::geometry);
    updatePaintSize();
    notify(EditorChange::geometry);
    if (cb) cb(target);
  });
}

void EditorMachine::updatePageX(std::optional<int> newWidth, std::function<void(int)> cb) {
  if (!s_.note.entity) return;
  // positionX is negative when scrolled right, so its negation plus the view width is the right
  // edge: -500 and 1400 give 1900.
  const int target = newWidth.value_or(int(-s_.geometry.positionX + s_.geometry.contentWidth));
  if (std::max(s_.note.entity->width, s_.geometry.fitted.width()) >= target) return;
  startSharedTimer(delays().growth, [this, note = std::weak_ptr<const Entity>(s_.note.entity), target, cb = std::move(cb)] {
    const ConstEntityPtr current = note.lock();
    if (!current || current != s_.note.entity) return;
    saveEntity(current, {.width = target}, NoteWrite::geometry);
    updatePaintSize();
    notify(EditorChange::geometry);
    if (cb) cb(target);
  });
}

void EditorMachine::setFittedSize(QSize size) {
  if (size == s_.geometry.fitted) return;
  // The effective size is taken before and after the change. A fitted size that does not win the
  // maximum, or that an export override hides, is stored without rebuilding the pages.
  const double w = getMaxWidth(), h = getMaxHeight();
  s_.geometry.fitted = size;
  if (getMaxWidth() == w && getMaxHeight() == h) return;
  updatePaintSize();
  notify(EditorChange::geometry);
}

// Resets fields only. The caller updates the paint size and sends the signal, as reLocate does.
void EditorMachine::resetView() {
  s_.geometry.position = 0;
  s_.geometry.scale = 1;
  s_.geometry.positionX = 0;
  s_.geometry.scrollY = 0;
  s_.geometry.scrollX = 0;
  s_.geometry.currentPage = 1;
  s_.geometry.currentPageX = 1;
  s_.geometry.matrix = baseMatrix_;
}

void EditorMachine::reLocate() {
  resetView();
  updatePaintSize();
  notify(EditorChange::geometry);
}

// A non-finite side keeps its previous value. A new height is stored without a signal, while a new
// width is announced after a delay.
void EditorMachine::reportContentSize(QSizeF size) {
  const double w = size.width(), h = size.height();
  if (std::isfinite(h)) s_.geometry.contentHeight = h;
  if (!std::isfinite(w) || w == s_.geometry.contentWidth) return;
  s_.geometry.contentWidth = w;
  QTimer::singleShot(delays().contentWidth, this, [this] { notify(EditorChange::geometry); });
}

// Only records the offset. No page is computed and no signal is sent.
void EditorMachine::setScrollOffset(Qt::Orientation orientation, double offset) {
  (orientation == Qt::Vertical ? s_.geometry.scrollY : s_.geometry.scrollX) = offset;
}

double EditorMachine::getWindowHeight(const QWindow *window) {
  const double h = window ? window->height() : 0;
  // Without a window the height counts as 0, so the result is 200.
  return std::max(200.0, h);
}
