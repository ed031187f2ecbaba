// The page's pictures drawn in slices of the event loop: the same pixels as
// the pictures drawn at once, each layer painting only its band's rows, the
// window's thread running between the slices, and no answer once the asker
// is gone.
#include "drawing_board/drawing_controller.h"
#include "note_page/page_capture.h"
#include "note_page/page_tiles.h"
#include "note_page/painter.h"
#include "support/test_env.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {
constexpr int kDeadlineMs = 30000;

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
    const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
  }
  return worst;
}

// A cap that keeps the pictures to a few megapixels while the test runs: by
// default a 700 x 1300 area at a ratio of 2, a 4500 x 200 one at a
// fractional ratio.
constexpr double kSmallPixels = 700 * 1300 * 4;
struct SmallPictures {
  explicit SmallPictures(double maxPixels = kSmallPixels) { page_capture::limits().maxPixels = maxPixels; }
  ~SmallPictures() { page_capture::limits() = {}; }
};

// Runs a sliced capture to its end, counting the turns of the event loop it spanned.
struct Sliced {
  std::optional<QImage> image;
  int turns = 0;
  bool wait() {
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [this] { ++turns; });
    ticks.start(0);
    return QTest::qWaitFor([this] { return image.has_value(); }, kDeadlineMs);
  }
  std::function<void(QImage)> answer() {
    return [this](QImage i) { image = std::move(i); };
  }
};

// A painted widget with child widgets, taller than one band.
class Board : public QWidget {
public:
  qint64 paintedArea = 0;  // the sum of the areas each paint was asked for

  explicit Board(int height = 1500) {
    resize(600, height);
    for (int i = 0; i < 12; ++i) {
      auto *label = new QLabel(QStringLiteral("第%1段 paragraph with text").arg(i), this);
      label->setGeometry(20, 40 + i * 120, 400, 40);
    }
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    const QRect asked = event->region().boundingRect();
    paintedArea += qint64(asked.width()) * asked.height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 3));
    for (int i = 0; i < height() / 50; ++i) p.drawEllipse(QPointF(300, 50 * i + 20), 250, 33.3);
  }
};
}  // namespace

// A layer prepared in steps: each new stretch of rows takes two calls; a
// band's render checks that its rows were prepared, at its own scale.
class SteppedBoard : public Board, public page_capture::SteppedLayer {
public:
  QRect prepared;
  double preparedScale = 0;
  int unprepared = 0, ended = 0, rendered = 0, badMemory = 0;
  bool prepareRows(const QRect &rows, const QRect &ahead, double scale, const QDeadlineTimer &,
                   const QImage &memory) override {
    // Transparent pixels for the rows prepared, as wide as the picture at least.
    if (memory.isNull() || memory.pixel(memory.width() - 1, memory.height() - 1) != 0 ||
        memory.height() < ahead.height() * scale)
      ++badMemory;
    if (prepared.contains(rows) && scale == preparedScale) return true;
    if (ahead != pending_) {
      pending_ = ahead;
      return false;
    }
    prepared = ahead;
    preparedScale = scale;
    return true;
  }
  void renderRows(QPainter &painter, const QRect &rows) override {
    const QTransform t = painter.deviceTransform();
    if (!prepared.contains(rows) || std::hypot(t.m11(), t.m12()) != preparedScale) ++unprepared;
    ++rendered;
    render(&painter, rows.topLeft(), QRegion(rows));
  }
  void endRows() override { ++ended; }

private:
  QRect pending_;
};

// A page's canvas: layers as proxies under a root that zooms and scrolls.
struct Canvas {
  QGraphicsScene scene;
  QGraphicsRectItem *root = new QGraphicsRectItem;
  Board *board = new Board(1200);
  Canvas() {
    root->setFlag(QGraphicsItem::ItemHasNoContents);
    scene.addItem(root);
    auto add = [&](QWidget *w, QPointF at, double opacity = 1) {
      auto *proxy = new QGraphicsProxyWidget(root);
      proxy->setWidget(w);
      proxy->setPos(at);
      proxy->setOpacity(opacity);
      return proxy;
    };
    add(board, QPointF(0, 40));
    auto *label = new QLabel(QStringLiteral("浮在上面的层 a layer above"));
    label->setStyleSheet(QStringLiteral("background: #80ff8000"));
    add(label, QPointF(150, 620), 0.5)->setZValue(2);
    add(new QLabel(QStringLiteral("hidden")), QPointF(30, 30))->hide();
    root->setTransform(QTransform::fromTranslate(-120, -340).scale(1.5, 1.5));
  }
};

TEST(PageCaptureSlices, TheCanvasMatchesThePictureDrawnAtOnce) {
  // A whole ratio and a fractional one; the zoom and scroll of the root stay
  // out of the picture and as they were.
  SmallPictures small;
  for (const QSizeF size : {QSizeF(700, 1300), QSizeF(4500, 200)}) {
    Canvas canvas;
    const QTransform kept = canvas.root->transform();
    const QImage once = page_capture::captureCanvas(canvas.root, size, QColor(Qt::white), 1.0);
    ASSERT_FALSE(once.isNull());
    EXPECT_DOUBLE_EQ(once.devicePixelRatio(), size.width() == 700 ? 2.0 : std::sqrt(kSmallPixels / (4500 * 200)));
    canvas.board->paintedArea = 0;
    Sliced sliced;
    QObject asker;
    page_capture::captureCanvasInSlices(canvas.root, size, QColor(Qt::white), 1.0, &asker, sliced.answer());
    EXPECT_FALSE(sliced.image.has_value());  // never within the call
    ASSERT_TRUE(sliced.wait());
    ASSERT_EQ(sliced.image->size(), once.size());
    EXPECT_EQ(sliced.image->devicePixelRatio(), once.devicePixelRatio());
    // At a fractional ratio a band starts a fraction of a logical pixel into
    // the page: the edges of curves may differ by a few levels, no more.
    EXPECT_LE(largestDifference(*sliced.image, once), 4) << size.width() << " at ratio " << once.devicePixelRatio();
    EXPECT_EQ(canvas.root->transform(), kept);
    // Each band asks the layer for its own rows only, not for the whole layer.
    const QSizeF shown = QRectF(QPointF(0, -40), size).intersected(canvas.board->rect()).size();
    EXPECT_LE(canvas.board->paintedArea, qint64(shown.width() * (shown.height() + 64)) * 11 / 10) << size.width();
  }
}

TEST(PageCaptureSlices, TheDrawingLayerIsPreparedInStepsAndMatchesThePictureDrawnAtOnce) {
  // Rows of strokes under a translucent label, a flowchart-like layer above
  // them; the screen's own layer cache is left as it was.
  SmallPictures small;
  Canvas canvas;
  auto controller = std::make_shared<DrawingController>();
  controller->setRenderHistory(QPointF(0, 0), 650, 1200, QStringList());
  for (int i = 0; i < 400; ++i) {
    const QPointF at((i % 20) * 31.0 + 5, (i / 20) * 58.0 + 5);
    controller->drawConfig()->set({.paintType = i % 7 ? PaintType::smoothLine : PaintType::eraser, .thickness = 4});
    controller->startDraw(at);
    for (int k = 1; k < 12; ++k) controller->drawing(at + QPointF(k * 2.5, (k % 4) * 12));
    controller->endDraw(at + QPointF(30, 40));
  }
  auto *board = new PaintBoard(nullptr, controller);
  auto *proxy = new QGraphicsProxyWidget(canvas.root);
  proxy->setWidget(board);
  proxy->setPos(10, 30);
  proxy->setZValue(1);
  // The screen's cache, painted until whole.
  QImage screen;
  do screen = board->painter()->grab().toImage();
  while (board->painter()->layers().pending());
  const QSizeF size(700, 1300);
  const QImage once = page_capture::captureCanvas(canvas.root, size, QColor(Qt::white), 1.0);
  board->painter()->repaint();
  Sliced sliced;
  QObject asker;
  page_capture::captureCanvasInSlices(canvas.root, size, QColor(Qt::white), 1.0, &asker, sliced.answer());
  ASSERT_TRUE(sliced.wait());
  ASSERT_EQ(sliced.image->size(), once.size());
  EXPECT_LE(largestDifference(*sliced.image, once), 4);
  EXPECT_EQ(board->painter()->grab().toImage(), screen);
}

TEST(PageCaptureSlices, SteppedLayersPrepareEachBandAtItsScaleFirst) {
  SmallPictures small;
  for (const QSizeF size : {QSizeF(700, 1300), QSizeF(4500, 200)}) {
    Canvas canvas;
    auto *board = new SteppedBoard;
    auto *proxy = new QGraphicsProxyWidget(canvas.root);
    proxy->setWidget(board);
    proxy->setPos(40, 10);
    const QImage once = page_capture::captureCanvas(canvas.root, size, QColor(Qt::white), 1.0);
    Sliced sliced;
    QObject asker;
    page_capture::captureCanvasInSlices(canvas.root, size, QColor(Qt::white), 1.0, &asker, sliced.answer());
    ASSERT_TRUE(sliced.wait());
    EXPECT_LE(largestDifference(*sliced.image, once), 4) << size.width();
    EXPECT_GT(board->rendered, 0);
    EXPECT_EQ(board->unprepared, 0) << size.width();
    EXPECT_EQ(board->badMemory, 0) << size.width();
    EXPECT_EQ(board->ended, 1);
  }
}

TEST(PageCaptureSlices, ACanvasThatGoesGetsNoPicture) {
  auto canvas = std::make_unique<Canvas>();
  Sliced sliced;
  QObject asker;
  page_capture::captureCanvasInSlices(canvas->root, QSizeF(700, 1300), QColor(Qt::white), 1.0, &asker,
                                      sliced.answer());
  QTimer::singleShot(0, &asker, [&] { canvas.reset(); });
  ASSERT_TRUE(sliced.wait());
  EXPECT_TRUE(sliced.image->isNull());
}

TEST(PageCaptureSlices, TheBoardMatchesThePictureDrawnAtOnce) {
  SmallPictures small(600 * 1500 * 4);  // a ratio of 2
  Board board;
  const QImage once = page_capture::captureWidget(&board, QColor(Qt::white), 1.0);
  ASSERT_FALSE(once.isNull());
  Sliced sliced;
  QObject asker;
  page_capture::captureWidgetInSlices(&board, QColor(Qt::white), 1.0, &asker, sliced.answer());
  ASSERT_TRUE(sliced.wait());
  ASSERT_EQ(sliced.image->size(), once.size());
  EXPECT_LE(largestDifference(*sliced.image, once), 2);
}

TEST(PageCaptureSlices, AGoneAskerOrPageGetsNoPicture) {
  // The asker goes after the first slice: no answer. The board goes: a null
  // picture. A board of the greatest height takes more than one slice.
  Sliced sliced;
  {
    Board board(page_capture::kMaxTextHeight);
    auto *asker = new QObject;
    page_capture::captureWidgetInSlices(&board, QColor(Qt::white), 1.0, asker, sliced.answer());
    QTimer::singleShot(0, asker, [asker] { asker->deleteLater(); });
    QSignalSpy gone(asker, &QObject::destroyed);
    ASSERT_TRUE(gone.wait(kDeadlineMs));
  }
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_FALSE(sliced.image.has_value());
  QObject asker;
  auto board = std::make_unique<Board>(page_capture::kMaxTextHeight);
  page_capture::captureWidgetInSlices(board.get(), QColor(Qt::white), 1.0, &asker, sliced.answer());
  QTimer::singleShot(0, &asker, [&] { board.reset(); });
  ASSERT_TRUE(sliced.wait());
  EXPECT_TRUE(sliced.image->isNull());
  EXPECT_GE(sliced.turns, 1);  // the window's thread ran between the bands
}
