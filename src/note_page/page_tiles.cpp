#include "note_page/page_tiles.h"

#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "note_page/layer_order.h"
#include "note_page/painter.h"

#include <QBuffer>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

namespace {
void makeTransparent(QWidget *w) {
  w->setAttribute(Qt::WA_NoSystemBackground);
  w->setAttribute(Qt::WA_TranslucentBackground);
  w->setAutoFillBackground(false);
}
int side(double v) { return int(std::clamp(std::ceil(v), 0.0, double(note_page::kMaxLayerSide))); }
}  // namespace

RenderListPanel::RenderListPanel(EditorMachine *editorMachine, QWidget *parent)
    : QWidget(parent), em_(editorMachine) {
  setObjectName(QStringLiteral("renderListPanel"));
  makeTransparent(this);
}

void RenderListPanel::refresh(const QColor &tileColor, bool transparent) {
  const QColor color = transparent ? QColor(Qt::transparent) : tileColor;
  // The same tiles in the same colour: nothing to paint again.
  const Shown shown{color, em_->pageTileHeight(), em_->pageWidth(), em_->paintWidth(), em_->pageRows(),
                    em_->pageColumns(), em_->rendPageList()};
  if (shown_ && *shown_ == shown) return;
  shown_ = shown;
  color_ = color;
  tileHeight_ = em_->pageTileHeight();
  tiles_ = em_->rendPageList();
  int minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;
  for (const QString &key : std::as_const(tiles_)) {
    const int dash = key.indexOf(u'-');
    const int r = key.left(dash).toInt(), c = key.mid(dash + 1).toInt();
    if (r < 1 || c < 1 || r > em_->pageRows() || c > em_->pageColumns()) continue;
    minRow = minRow ? std::min(minRow, r) : r;
    maxRow = std::max(maxRow, r);
    minColumn = minColumn ? std::min(minColumn, c) : c;
    maxColumn = std::max(maxColumn, c);
  }
  if (!minRow) {
    firstRow_ = firstColumn_ = 1;
    origin_ = QPoint();
    area_ = QSize();
  } else {
    firstRow_ = minRow;
    firstColumn_ = minColumn;
    const double x = (minColumn - 1) * em_->pageWidth(), y = (minRow - 1) * tileHeight_;
    origin_ = QPoint(side(x), side(y));
    // The canvas box is 20 narrower than the canvas.
    const double right = std::min(maxColumn * em_->pageWidth(), em_->paintWidth() - 20);
    area_ = QSize(side(right - x), side((maxRow - minRow + 1) * tileHeight_));
  }
  if (size() != area_) resize(area_);
  update();
}

void RenderListPanel::paintEvent(QPaintEvent *event) {
  if (color_.alpha() == 0) return;
  QPainter p(this);
  const QRectF clip(event->rect());
  for (const QString &key : std::as_const(tiles_)) {
    const int dash = key.indexOf(u'-');
    const int r = key.left(dash).toInt(), c = key.mid(dash + 1).toInt();
    const QRectF tile((c - firstColumn_) * em_->pageWidth(), (r - firstRow_) * tileHeight_, em_->pageWidth(),
                      tileHeight_);
    if (tile.intersects(clip)) p.fillRect(tile.intersected(clip), color_);
  }
}

PaintBoardBg::PaintBoardBg(std::shared_ptr<DrawingController> controller, QWidget *parent)
    : QWidget(parent), controller_(std::move(controller)) {
  setObjectName(QStringLiteral("paintBoardBg"));
  makeTransparent(this);
}

void PaintBoardBg::refresh() {
  const auto &bytes = controller_ ? controller_->bgPicture() : std::nullopt;
  if (!bytes) {
    picture_ = QImage();
    decodedFrom_.clear();
    resize(0, 0);
    return;
  }
  const QSize target(side(controller_->bgWidth()), side(controller_->bgHeight()));
  if (*bytes != decodedFrom_ || target != decodedSize_) {
    decodedFrom_ = *bytes;
    decodedSize_ = target;
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    if (!target.isEmpty()) reader.setScaledSize(target);
    // A failed decode (bad bytes, a picture past the allocation limit) shows nothing.
    picture_ = reader.read();
  }
  resize(picture_.isNull() ? QSize() : target);
  update();
}

void PaintBoardBg::paintEvent(QPaintEvent *event) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.drawImage(event->rect(), picture_, event->rect());
}

PaintBoard::PaintBoard(EditorMachine *editorMachine, std::shared_ptr<DrawingController> controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("paintBoard"));
  makeTransparent(this);
  QPointer<EditorMachine> em(editorMachine);
  painter_ = new Painter(
      std::move(controller),
      [em](bool changed, bool needRefresh) {
        if (!em) return;
        if (needRefresh) em->refresh({.isDrawToolChange = true, .what = EditorChange::layer});
        if (changed) em->setIsShowTip();
      },
      this);
  refresh();
}

void PaintBoard::refresh() {
  const QSize s = controller_ ? QSize(side(controller_->renderWidth()), side(controller_->renderHeight())) : QSize();
  if (size() != s) resize(s);
}

void PaintBoard::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  painter_->setGeometry(rect());
}
