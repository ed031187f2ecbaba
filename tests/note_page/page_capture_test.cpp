// The board's picture drawn in slices of the event loop: the same pixels as
// the picture drawn at once, the window's thread running between the slices, and
// no answer once the asker is gone.
#include "note_page/page_capture.h"
#include "support/test_env.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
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
  explicit Board(int height = 1500) {
    resize(600, height);
    for (int i = 0; i < 12; ++i) {
      auto *label = new QLabel(QStringLiteral("第%1段 paragraph with text").arg(i), this);
      label->setGeometry(20, 40 + i * 120, 400, 40);
    }
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkBlue, 3));
    for (int i = 0; i < height() / 50; ++i) p.drawEllipse(QPointF(300, 50 * i + 20), 250, 33.3);
  }
};
}  // namespace

TEST(PageCaptureSlices, TheBoardMatchesThePictureDrawnAtOnce) {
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
