/*
 * Draws three widgets of the note's canvas: the page tiles with their PDF pages or a notice, the
 * background picture, and the board that holds the Painter. The tile panel's refresh compares a
 * snapshot of what is shown, and on a change stores colour, tiles and size for paintEvent to work
 * from. The other two take their sizes from the DrawingController they share with their creator.
 * The board can also be drawn in bands of rows into a painter passed in, next to its normal
 * painting on screen.
 */
#include "note_page/page_tiles.h"

#include "base/connect_guarded.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "editor/pdf_background.h"
#include "editor/pdf_pages.h"
#include "note_page/layer_order.h"
#include "note_page/painter.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

Q_LOGGING_CATEGORY(lcTiles, "note_page.tiles", QtWarningMsg)

namespace {
constexpr int kSpinMs = 250;  // a step of the loading spinner

void makeTransparent(QWidget *w) {
  w->setAttribute(Qt::WA_NoSystemBackground);
  w->setAttribute(Qt::WA_TranslucentBackground);
  w->setAutoFillBackground(false);
}
// Rounds up so that a part of a pixel is not cut off, then clamps: 120.2 gives 121 if the limit
// allows it, and -3 gives 0.
int side(double v) { return int(std::clamp(std::ceil(v), 0.0, double(note_page::kMaxLayerSide))); }
}  // namespace

RenderListPanel::RenderListPanel(EditorMachine *editorMachine, QWidget *parent)
    : QWidget(parent), em_(editorMachine) {
  setObjectName(QStringLiteral("renderListPanel"));
  makeTransparent(this);
}

void RenderListPanel::setPdfBackground(PdfBackground *background) {
  // Without this a replaced background would go on causing repaints, and setting the same one
  // twice would connect it twice.
  if (background_) disconnect(background_, nullptr, this, nullptr);
  background_ = background;
  if (!background) return;
  connectGuarded(background, &PdfBackground::stateChanged, this, lcTiles, "pdf state", [this] { repaintAll(); });
}

void RenderListPanel::repaintAll() {
  if (!shown_) return;
  const Shown last = *shown_;
  // Emptying the snapshot makes the comparison in refresh fail, so the same arguments go through
  // once more. They are copied first, since the reset destroys them; a colour with alpha 0 stands
  // for the transparent case.
  shown_.reset();
  refresh(last.color, last.color.alpha() == 0, last.spinner, last.text);
}

QString RenderListPanel::shownNotice() const {
  const ConstEntityPtr &note = em_->note().entity;
  if (!background_ || !note || note->bgFilePath.isEmpty()) return {};
  if (pages_ && !pages_->image(1).isNull()) return {};
  return background_->notice();
}

void RenderListPanel::followPages() {
  PdfPages *pages = em_->exported().pdfImages.get();
  // The same set of pages keeps its connection; a new one first cuts the old, whose late pages
  // would otherwise repaint tiles of the new file.
  if (pages == pages_) return;
  if (pages_) disconnect(pages_, nullptr, this, nullptr);
  pages_ = pages;
  if (!pages) return;
  // PDF page n lies on the tile in row n of column 1, so a late page needs only that tile painted
  // again.
  connectGuarded(pages, &PdfPages::pageChanged, this, lcTiles, "pdf page", [this](int page) {
    // Page 1 takes the notice's place or gives it back.
    if (page == 1) repaintAll();
    else update(tileRect(page, 1).toAlignedRect());
  });
}

QRectF RenderListPanel::tileRect(int row, int column) const {
  // Widget coordinates, counted from the first shown tile: with first row 3 and a tile height of
  // 1000, row 4 starts at y = 1000. The result holds only for the values the last full refresh
  // stored.
  return QRectF((column - firstColumn_) * em_->geometry().pageWidth, (row - firstRow_) * tileHeight_, em_->geometry().pageWidth,
                tileHeight_);
}

void RenderListPanel::refresh(const QColor &tileColor, bool transparent, const QColor &spinnerColor,
                              const QColor &textColor) {
  const QColor color = transparent ? QColor(Qt::transparent) : tileColor;
  spinner_ = spinnerColor;
  text_ = textColor;
  // Must come before the notice is worked out, because shownNotice looks for page 1 in pages_.
  followPages();
  const QString notice = shownNotice();
  // The loading notice turns while it is in view.
  const bool spinning = notice == QStringLiteral("PDF文件加载中...") && em_->geometry().rendPageList.contains(QStringLiteral("1-1"));
  if (spinning && !spin_) {
    spin_ = new QTimer(this);
    spin_->setInterval(kSpinMs);
    connectGuarded(spin_, &QTimer::timeout, this, lcTiles, "spinner", [this] {
      // Eight steps of 45 degrees make one turn, which takes 2 seconds at 250 ms a step.
      spinStep_ = (spinStep_ + 1) % 8;
      update(tileRect(1, 1).toAlignedRect());
    });
  }
  // Acts only on a change: start() on a running timer begins its interval again, so frequent
  // refreshes could hold the spinner still.
  if (spin_ && spinning != spin_->isActive()) spinning ? spin_->start() : spin_->stop();
  // The same tiles in the same colour: nothing to paint again.
  const Shown shown{color, em_->pageTileHeight(), em_->geometry().pageWidth, em_->geometry().paintWidth, em_->geometry().pageRows,
                    em_->geometry().pageColumns, em_->geometry().rendPageList, pages_.data(), notice, spinnerColor, textColor};
  // Whatever paintEvent comes to depend on must be part of Shown, or a change in that alone ends
  // here unpainted. The spinner's step is left out because its timer repaints the tile itself.
  if (shown_ && *shown_ == shown) return;
  shown_ = shown;
  color_ = color;
  tileHeight_ = em_->pageTileHeight();
  tiles_ = em_->geometry().rendPageList;
  int minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;
  for (const QString &key : std::as_const(tiles_)) {
    const int dash = key.indexOf(u'-');
    const int r = key.left(dash).toInt(), c = key.mid(dash + 1).toInt();
    // A key reads "row-column". A part that is no number becomes 0 and is skipped here, which also
    // lets 0 mean "none yet" in the two minima.
    if (r < 1 || c < 1 || r > em_->geometry().pageRows || c > em_->geometry().pageColumns) continue;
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
    const double x = (minColumn - 1) * em_->geometry().pageWidth, y = (minRow - 1) * tileHeight_;
    origin_ = QPoint(side(x), side(y));
    // The canvas box is 20 narrower than the canvas.
    const double right = std::min(maxColumn * em_->geometry().pageWidth, em_->geometry().paintWidth - 20);
    // Rows 2 to 3 and columns 1 to 2 with tiles of 800 x 1000 and a paint width of 1500: the
    // origin is (0, 1000), right is min(1600, 1480) = 1480, and the area is 1480 x 2000, each side
    // within the layer limit.
    area_ = QSize(side(right - x), side((maxRow - minRow + 1) * tileHeight_));
  }
  if (size() != area_) resize(area_);
  // Scaled copies of rows no longer shown go.
  scaled_.removeIf([this](const auto &it) { return !tiles_.contains(QStringLiteral("%1-1").arg(it.key())); });
  update();
}

void RenderListPanel::paintEvent(QPaintEvent *event) {
  const QString notice = shownNotice();
  if (color_.alpha() == 0 && !pages_ && notice.isEmpty()) return;
  QPainter p(this);
  const QRectF clip(event->rect());
  for (const QString &key : std::as_const(tiles_)) {
    const int dash = key.indexOf(u'-');
    const int r = key.left(dash).toInt(), c = key.mid(dash + 1).toInt();
    const QRectF tile = tileRect(r, c);
    if (!tile.intersects(clip)) continue;
    const QRectF shown = tile.intersected(clip);
    if (color_.alpha() != 0) p.fillRect(shown, color_);
    if (c != 1) continue;
    if (const QImage image = pageImage(p, r); !image.isNull()) {
      // Scaled to fit the tile, centred; only the part in the clip is drawn.
      const QSizeF fit = QSizeF(image.size()).scaled(tile.size(), Qt::KeepAspectRatio);
      // An image of 600 x 800 on a tile of 800 x 1000 grows by 1.25 to 750 x 1000, which leaves 25
      // free on the left and on the right.
      const QRectF target(tile.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
      const QRectF part = target.intersected(clip);
      if (part.isEmpty()) continue;
      const QTransform world = p.worldTransform();
      const double dpr = devicePixelRatioF();
      const QRectF onDevice = world.mapRect(target);
      const QSize size = (onDevice.size() * dpr).toSize();
      // Only shifts and scales go this way: under a rotation the mapped rectangle would be a
      // bounding box and no longer the image's outline.
      if (world.type() <= QTransform::TxScale && size != image.size() && !size.isEmpty()) {
        // Zoomed: the copy at the device's size is drawn pixel for pixel.
        QImage scaled = scaledPage(r, image, size);
        scaled.setDevicePixelRatio(dpr);
        const QRectF shownPart = world.mapRect(part);
        p.save();
        // The rectangles are already mapped, so a transform left on the painter would be applied
        // twice. The source rectangle counts the copy's own pixels, hence the factor dpr.
        p.resetTransform();
        p.drawImage(shownPart, scaled,
                    QRectF((shownPart.topLeft() - onDevice.topLeft()) * dpr, shownPart.size() * dpr));
        p.restore();
      } else {
        const double sx = image.width() / target.width(), sy = image.height() / target.height();
        const QRectF source((part.left() - target.left()) * sx, (part.top() - target.top()) * sy,
                            part.width() * sx, part.height() * sy);
        p.setRenderHint(QPainter::SmoothPixmapTransform, sx != 1 || sy != 1);
        p.drawImage(part, image, source);
      }
      // Sent from inside the paint, and again whenever part of the page is painted, so a listener
      // must cope with repeats.
      emit pdfPagePainted(r);
    } else if (r == 1 && !notice.isEmpty()) {
      paintNotice(p, tile, notice);
    }
  }
}

QImage RenderListPanel::scaledPage(int row, const QImage &image, QSize size) {
  Scaled &held = scaled_[row];
  // One copy is held for a row. A different cacheKey means another source image, as when the full
  // image takes over from the half-size one, and the copy is made again.
  if (held.source != image.cacheKey() || held.image.size() != size)
    held = {image.cacheKey(), image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
  return held.image;
}

QImage RenderListPanel::pageImage(const QPainter &p, int row) const {
  if (!pages_ || row > pages_->pageCount()) return {};
  // At the tile's own size or smaller on the device the half-size image is
  // drawn (at zoom 1 without scaling); the full one when zoomed in.
  const QTransform &t = p.worldTransform();
  const double scale = std::hypot(t.m11(), t.m12()) * devicePixelRatioF();
  const QImage half = pages_->halfImage(row);
  // With a page width of 800 and a half image 800 wide, scale 1 stays within 808 and uses it;
  // scale 1.5 needs 1200 and takes the full image. The hypot above keeps the scale right under
  // rotation.
  if (!half.isNull() && em_->geometry().pageWidth * scale <= half.width() * 1.01) return half;
  return pages_->image(row);
}

void RenderListPanel::paintNotice(QPainter &p, const QRectF &tile, const QString &text) {
  // A box 300 x 100 at the tile's centre: the spinner while loading, a gap of 20, the text.
  const QRectF box(tile.center() - QPointF(150, 50), QSizeF(300, 100));
  const bool loading = spin_ && spin_->isActive();
  QFont f = font();
  f.setPixelSize(16);
  p.setFont(f);
  const double textWidth = p.fontMetrics().horizontalAdvance(text);
  const double spinnerSide = loading ? 28 : 0, gap = loading ? 20 : 0;
  double x = box.center().x() - (spinnerSide + gap + textWidth) / 2;
  if (loading) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(spinner_.isValid() ? spinner_ : palette().color(QPalette::Highlight), 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF ring(x, box.center().y() - spinnerSide / 2, spinnerSide, spinnerSide);
    // QPainter counts angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the ring clockwise. The arc covers 270 degrees; at step 2 it starts at -90.
    p.drawArc(ring, -spinStep_ * 45 * 16, 270 * 16);
    p.restore();
    x += spinnerSide + gap;
  }
  p.setPen(text_.isValid() ? text_ : palette().color(QPalette::WindowText));
  p.drawText(QRectF(x, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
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
    // Forgets the bytes along with the picture; otherwise the same picture coming back would match
    // and not be decoded.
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
    // The picture is stretched to exactly the target, whatever its proportions, so paintEvent can
    // use one rectangle for source and destination.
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
        if (changed) em->hideLayerTip();
      },
      this);
  // Comes last because its resize can lead to resizeEvent, which uses painter_.
  refresh();
}

void PaintBoard::refresh() {
  const QSize s = controller_ ? QSize(side(controller_->renderWidth()), side(controller_->renderHeight())) : QSize();
  if (size() != s) resize(s);
}

// The Painter covers the board: the rows are its own coordinates too.
bool PaintBoard::prepareRows(const QRect &rows, const QRect &ahead, double scale, const QDeadlineTimer &deadline,
                             const QImage &memory) {
  return painter_->preparePicture(QRectF(rows), QRectF(ahead), scale, deadline, memory);
}

void PaintBoard::renderRows(QPainter &painter, const QRect &rows) {
  // The flag must be set only around render, or later paints on screen would count as picture
  // paints too. The offset rows.topLeft() keeps the band in place: rows from y = 200 land at y =
  // 200 of the painter.
  painter_->setPaintingPicture(true);
  render(&painter, rows.topLeft(), QRegion(rows));
  painter_->setPaintingPicture(false);
}

void PaintBoard::endRows() { painter_->endPicture(); }

void PaintBoard::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // rect() starts at (0, 0), which keeps the Painter's coordinates equal to the board's, as
  // prepareRows needs.
  painter_->setGeometry(rect());
}
