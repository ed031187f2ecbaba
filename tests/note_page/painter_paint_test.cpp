// The drawing surface paints a long stroke over several turns of the event
// loop, a few pieces a turn, and ends with what one paint of it shows
// (within antialiasing rounding: its tiles are stroked without a painter).
#include "drawing_board/drawing_controller.h"
#include "drawing_board/painter_tool.h"
#include "note_page/painter.h"
#include "support/picture_compare.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Whether a paint event of a drawing surface found its layers with painting
// left by an earlier paint.
class LeftByAPaint : public QObject {
public:
  explicit LeftByAPaint(Painter *p) : painter_(p) { p->installEventFilter(this); }
  bool seen() const { return seen_; }

protected:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint && painter_->layers().pending()) seen_ = true;
    return false;
  }

private:
  Painter *painter_;
  bool seen_ = false;
};

}  // namespace

TEST(PainterPaint, ALongStrokeLeftByAPaintIsFinishedInLaterTurns) {
  auto controller = std::make_shared<DrawingController>();
  controller->setRenderHistory(QPointF(0, 0), 240, 180, QStringList());
  controller->drawConfig()->set({.paintType = PaintType::simpleLine, .thickness = 2});
  controller->startDraw(QPointF(120, 90));
  for (int i = 1; i < 3000; ++i)
    controller->drawing(QPointF(120 + (20 + i * 0.03) * std::cos(i * 0.05), 90 + (15 + i * 0.022) * std::sin(i * 0.04)));
  controller->endDraw(QPointF(120, 90));
  ASSERT_EQ(controller->historyRender().size() + controller->historyCenter().size(), 1u);

  // No time a turn: each paint strokes a piece and leaves the rest.
  Painter painter(controller, {});
  painter.layers().setSlicing({.tilePixels = 32, .pieceElements = 150, .turnMs = 0});
  painter.resize(240, 180);
  LeftByAPaint left(&painter);
  painter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&painter));
  // A paint leaves the stroke to later ones, which finish it.
  QTRY_VERIFY_WITH_TIMEOUT(left.seen() && !painter.layers().pending(), 60000);

  QImage shown(painter.size(), QImage::Format_ARGB32_Premultiplied);
  shown.fill(Qt::white);
  painter.render(&shown);
  QImage whole(painter.size(), QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::white);
  {
    QImage layer(painter.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    for (const ContentList *list : {&controller->historyRender(), &controller->historyCenter()})
      for (const auto &content : *list) painter_tool::paintContent(p, *content, true);
    p.end();
    QPainter(&whole).drawImage(0, 0, layer);
  }
  EXPECT_NE(whole.pixel(120 + 20, 90), qRgb(255, 255, 255));
  expectSamePicture(shown, whole);
}
