/*
 * Draws contents into images and checks the pixels, either at chosen points or against a second
 * picture of the same strokes reached by another route: cut or whole, cached or fresh, sliced or
 * in one pass, live or read back from records. Strokes enter a DrawingController as a start, moves
 * and an end; a DrawingLayers built on that controller then paints them. A paint may leave work
 * for later, so a picture is compared only after repeated paints have left nothing pending.
 * Reference pictures call painter_tool::paintContent directly or use a new board without a cache.
 */
#include "qstring_print.h"
#include "support/picture_compare.h"
#include "drawing_board/layer_painters.h"
#include "drawing_board/painter_tool.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::pair<double, double>>;

// Paints the layers over `visible` until they leave nothing for later
// paints, as a view's paints in later turns do.
void settle(DrawingLayers &layers, const QRectF &visible, qreal scale) {
  // The layers need a painter to be called with, but only what they keep for themselves matters
  // here, so the drawing goes to one pixel that is thrown away.
  QImage scratch(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  // The body runs before the condition because pending() reports what a paint left over; asked
  // first, it could say nothing about this rectangle and scale.
  do layers.paint(p, visible, scale);
  while (layers.pending());
}

// Renders the controller's layers over a background colour.
QImage render(DrawingLayers &layers, QSize size, QColor background = Qt::transparent) {
  // The background goes into the target image and not into the layers, so a place that an eraser
  // cleared shows this colour.
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  // Same rectangle and scale as the paint below; settling for another window or zoom would not
  // finish the work that this picture needs.
  settle(layers, QRectF(QPointF(0, 0), QSizeF(size)), 1.0);
  QPainter p(&img);
  layers.paint(p, QRectF(QPointF(0, 0), QSizeF(size)), 1.0);
  return img;
}

// Looks at alpha alone, so opaque black counts as paint. An image filled with an opaque background
// is therefore not blank, and one without pixels is.
bool blank(const QImage &img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) return false;
  return true;
}

// A 200 by 200 board with an empty history at the origin. The controller is declared before the
// layers, which take its address, so it is built first and destroyed last.
struct Board {
  Board() {
    c.setRenderHistory(QPointF(0, 0), 200, 200, QStringList());
  }
  // Plays one pointer gesture and needs at least one point. The last point is sent twice, as a
  // move and as the end; with a single point there is no move at all, which is how a click is
  // played.
  void stroke(PaintType tool, double width, std::initializer_list<QPointF> points) {
    c.drawConfig()->set({.paintType = tool, .thickness = width});
    auto it = points.begin();
    c.startDraw(*it);
    for (++it; it != points.end(); ++it) c.drawing(*it);
    c.endDraw(*(points.end() - 1));
  }
  DrawingController c;
  DrawingLayers layers{&c};
};

}  // namespace

// A dash of 12 and a gap of 9 repeat every 21, and the last dash is cut at the end: for 50, dashes
// start at 0, 21 and 42, the last ending at 50. Below 21 the contour stays one solid piece, so 20
// gives 0 to 20 and not 0 to 12. At exactly 42 the third dash would have no length and is left
// out.
TEST(Dashes, PiecesAlongAContour) {
  const struct {
    double length;
    Pieces pieces;
  } cases[] = {
      {50, {{0, 12}, {21, 33}, {42, 50}}},
      {20, {{0, 20}}},
      {21, {{0, 12}}},
      {33, {{0, 12}, {21, 33}}},
      {42, {{0, 12}, {21, 33}}},
      {5, {{0, 5}}},
      {0, {}},
  };
  for (const auto &k : cases) EXPECT_EQ(painter_tool::dashPieces(k.length), k.pieces) << k.length;
}

// The path is 30 across and 20 down, 50 in all. The dash from 21 to 33 spends 9 before the corner
// and 3 after it, so it keeps the corner point and ends at (30, 3); the one from 42 to 50 runs
// from y = 12 to y = 20.
TEST(Dashes, CutByArcLengthAcrossCorners) {
  QPainterPath path(QPointF(0, 0));
  path.lineTo(30, 0);
  path.lineTo(30, 20);
  const QList<QPolygonF> dashes = painter_tool::dashedPath(path).toSubpathPolygons();
  ASSERT_EQ(dashes.size(), 3);
  EXPECT_EQ(dashes[0], QPolygonF({QPointF(0, 0), QPointF(12, 0)}));
  EXPECT_EQ(dashes[1], QPolygonF({QPointF(21, 0), QPointF(30, 0), QPointF(30, 3)}));
  EXPECT_EQ(dashes[2], QPolygonF({QPointF(30, 12), QPointF(30, 20)}));
  // A path with its start point only has nothing to dash.
  EXPECT_TRUE(painter_tool::dashedPath(QPainterPath(QPointF(3, 3))).isEmpty());
}

TEST(Painting, ALongPathPaintsInAWindowAsAWhole) {
  // A wandering pen line and a smooth line of thousands of pieces, most far
  // outside the window, with level, upright and doubling-back pieces inside.
  const QRectF window(300, 200, 160, 120);
  SimpleLine line(StrokePaint{QColor(0x80FF0000u), 9}, QPointF(0, 0));
  SmoothLine smooth(StrokePaint{QColor(0xFF0000FFu), 3}, QPointF(0, 0));
  for (int i = 1; i < 6000; ++i) {
    const double t = i * 0.01;
    // The curve swings 400 to each side and 300 up and down around the window's centre (380, 260),
    // so it keeps entering and leaving. Every fortieth point jumps 30 to the right, which makes
    // the line double back.
    const QPointF p(380 + 400 * std::sin(t * 1.3) + (i % 40 == 0 ? 30 : 0), 260 + 300 * std::cos(t * 0.7));
    // Three points in a row at y = 260 give level pieces through the middle of the window, whose
    // rows run from 200 to 320.
    line.lineTo(i % 500 < 3 ? QPointF(p.x(), 260) : p);
    smooth.addSegment({p.x() + 5, p.y(), p.x() + 7, p.y() + 3, 1});
  }
  for (const PaintContent *c : {static_cast<const PaintContent *>(&line), static_cast<const PaintContent *>(&smooth)}) {
    QImage whole(window.size().toSize(), QImage::Format_ARGB32_Premultiplied), cut = whole;
    // The same content is painted once with an empty rectangle, for the whole path, and once with
    // the window, which lets the painting leave out far pieces.
    for (auto [img, visible] : {std::pair{&whole, QRectF()}, std::pair{&cut, window}}) {
      img->fill(Qt::transparent);
      QPainter p(img);
      p.setRenderHint(QPainter::Antialiasing);
      // Brings the window's corner to pixel (0, 0) in both images, so they show the same part and
      // can be compared directly.
      p.translate(-window.topLeft());
      painter_tool::paintContent(p, *c, true, visible);
    }
    EXPECT_FALSE(blank(whole));
    // Exact equality: cutting may not change even a smoothed edge pixel, so pieces just outside
    // the window whose width reaches in have to be kept.
    EXPECT_EQ(cut, whole);
  }
  // The points stay below x = 811 and y = 561, so a window at 5000 with a margin of 5 touches
  // nothing and the part is empty.
  EXPECT_TRUE(painter_tool::visiblePart(line.strokePath(), QRectF(5000, 5000, 10, 10), 5).isEmpty());
}

TEST(Painting, RecordsReadAheadPaintAsRecordsReadOnTheSpot) {
  Board b;
  b.stroke(PaintType::simpleLine, 3, {{10, 10}, {60, 40}, {120, 30}});
  b.stroke(PaintType::smoothLine, 2, {{20, 150}, {40, 120}, {70, 160}, {100, 110}, {130, 170}});
  b.stroke(PaintType::circle, 2, {{150, 150}, {170, 150}});
  const QStringList stored = b.c.getHistoryData();
  // Made ahead for the board's origin: used there, not for another window.
  for (const QPointF offset : {QPointF(0, 0), QPointF(15, 25)}) {
    // One controller gets the stored strings and the other the records already read from them;
    // both get the same offset, so only the time of reading differs.
    DrawingController spot, ahead;
    spot.setRenderHistory(offset, 200, 200, stored);
    ahead.setRenderHistory(offset, 200, 200, DrawingController::readRecords(stored, true));
    DrawingLayers spotLayers(&spot), aheadLayers(&ahead);
    EXPECT_EQ(render(aheadLayers, {200, 200}), render(spotLayers, {200, 200}));
    // The history must come back as it was stored even at offset (15, 25): the window's offset
    // shifts what is painted, not what is saved.
    EXPECT_EQ(ahead.getHistoryData(), stored);
  }
}

// The pointer moves 40 left and 20 up. The longer distance becomes the side, and the square is
// laid right and down from the start, from (100, 100) to (140, 140).
TEST(Painting, SquareGrowsFromItsStartWhicheverWayThePointerMoved) {
  Board b;
  b.stroke(PaintType::square, 2, {{100, 100}, {60, 80}});
  // The record holds the box the pointer spanned, 60 to 100 by 80 to 100, which differs from the
  // square that is painted.
  EXPECT_TRUE(b.c.getHistoryData().last().endsWith(R"("xLeft":60.0,"xRight":100.0,"yTop":80.0,"yBottom":100.0})"));
  const QImage img = render(b.layers, {200, 200});
  EXPECT_GT(qAlpha(img.pixel(140, 120)), 0);  // right edge at x = 140
  EXPECT_GT(qAlpha(img.pixel(120, 140)), 0);  // bottom edge at y = 140
  // This point lies on the left edge of the pointer's box, so paint here would mean the box was
  // drawn in place of the square.
  EXPECT_EQ(qAlpha(img.pixel(60, 90)), 0);
}

// The two boards get the same corners in opposite order, so start and end must be put in order
// before painting; the pictures have to match to the pixel.
TEST(Painting, ShapesDraggedBackwardsPaintTheSame) {
  for (PaintType t : {PaintType::rectangle, PaintType::ellipse}) {
    Board fwd, back;
    fwd.stroke(t, 3, {{20, 30}, {150, 120}});
    back.stroke(t, 3, {{150, 120}, {20, 30}});
    EXPECT_EQ(render(fwd.layers, {200, 200}), render(back.layers, {200, 200})) << paint_type::name(t).toStdString();
  }
}

TEST(Painting, AClickWithAPathToolPaintsNothing) {
  for (PaintType t : {PaintType::simpleLine, PaintType::lightPen, PaintType::selectPen}) {
    Board b;
    b.stroke(t, 10, {{50, 50}});
    // The click still enters the history as a content, although it leaves no mark; undo and saving
    // therefore have to cope with a path of one point.
    EXPECT_EQ(b.c.historyData().size(), 1u);
    EXPECT_TRUE(blank(render(b.layers, {200, 200}))) << paint_type::name(t).toStdString();
  }
}

TEST(Painting, EraserClearsOnlyItsLayerAndLaterStrokesPaintOver) {
  Board b;
  b.stroke(PaintType::simpleLine, 10, {{10, 50}, {190, 50}});
  // Twenty wide around x = 100, it clears about 90 to 110 of the line, which leaves (50, 50)
  // black.
  b.stroke(PaintType::eraser, 20, {{100, 10}, {100, 190}});
  const QColor red(0xFFFF0000u);
  QImage img = render(b.layers, {200, 200}, red);
  EXPECT_EQ(img.pixel(100, 50), red.rgba());  // cleared: what lies beneath shows
  EXPECT_EQ(img.pixel(50, 50), 0xFF000000u);
  // Drawn after the eraser, so it must stay: contents take effect in their order, and an eraser
  // does not reach strokes that follow it.
  b.stroke(PaintType::simpleLine, 10, {{100, 30}, {100, 70}});
  img = render(b.layers, {200, 200}, red);
  EXPECT_EQ(img.pixel(100, 50), 0xFF000000u);
}

// The stroke is never ended, so this is the picture during the gesture. The eraser then shows as
// paint, white or dark grey by mode, and covers the red that a cleared place would let through.
TEST(Painting, EraserPreviewInTheBackgroundColour) {
  for (bool dark : {false, true}) {
    Board b;
    b.c.setIsDark(dark);
    b.c.drawConfig()->set({.paintType = PaintType::eraser, .thickness = 20});
    b.c.startDraw({100, 10});
    b.c.drawing({100, 190});
    const QImage img = render(b.layers, {200, 200}, QColor(0xFFFF0000u));
    EXPECT_EQ(img.pixel(100, 100), dark ? 0xFF1E1E1Eu : 0xFFFFFFFFu);
  }
}

// The only segment asks for a width of 60, which would reach 30 below the line at y = 100. The
// record's thickness of 2 reaches only 1, so the pixel ten rows lower has to stay clear.
TEST(Painting, SmoothStrokeUsesTheRecordThicknessNotItsSegmentWidths) {
  Board b;
  b.c.setRenderHistory(
      QPointF(0, 0), 200, 200,
      QStringList{R"({"paintType":"smoothLine","startPoint":{"x":10.0,"y":100.0},"endPoint":{"x":190.0,"y":100.0},)"
                  R"("path":"[{\"x\":100.0,\"y\":100.0,\"x2\":190.0,\"y2\":100.0,\"w\":60.0}]","color":"4278190080",)"
                  R"("thickness":2.0,"xLeft":10.0,"xRight":190.0,"yTop":100.0,"yBottom":100.0})"});
  const QImage img = render(b.layers, {200, 200});
  EXPECT_GT(qAlpha(img.pixel(100, 100)), 0);
  EXPECT_EQ(qAlpha(img.pixel(100, 110)), 0);
}

TEST(Painting, StrokesReadBackPaintAsTheyDidWhenRecorded) {
  Board live;
  // Replaces the board's origin with a fractional one, so positions are shifted when strokes are
  // recorded and again when they are read; an error in either shift would move the pictures apart.
  live.c.setRenderHistory(QPointF(37.5, 12.25), 200, 200, QStringList());
  live.stroke(PaintType::smoothLine, 3, {{10, 10}, {30, 12}, {50, 30}, {70, 35}, {90, 60}, {110, 62}});
  live.stroke(PaintType::selectPen, 2, {{10, 150}, {60, 150}, {60, 190}, {150, 190}});
  live.stroke(PaintType::lightPen, 12, {{20, 100}, {180, 110}});
  live.stroke(PaintType::circle, 2, {{140, 60}, {170, 80}});
  live.stroke(PaintType::eraser, 8, {{0, 0}, {200, 200}});
  live.stroke(PaintType::ellipse, 1.5, {{100, 100}, {190, 190}});
  live.stroke(PaintType::straightLine, 4, {{190, 10}, {10, 190}});
  live.c.drawConfig()->set({.color = QColor(0xFF3366CCu)});
  live.stroke(PaintType::simpleLine, 5, {{5, 195}, {40, 160}, {80, 170}});
  live.stroke(PaintType::rectangle, 2, {{120, 140}, {60, 120}});

  const QImage before = render(live.layers, {200, 200});
  // If the center list were empty, the merge below would have nothing to move and would prove
  // nothing.
  EXPECT_FALSE(live.c.historyCenter().empty());
  // A merge paints the moved contents onto the deep image.
  live.c.updateHistoryFromCenter();
  const QImage merged = render(live.layers, {200, 200});

  // The offset must equal the live board's, since the records are placed relative to it.
  Board loaded;
  loaded.c.setRenderHistory(QPointF(37.5, 12.25), 200, 200, live.c.getHistoryData());
  const QImage fromRecords = render(loaded.layers, {200, 200});
  EXPECT_EQ(merged, fromRecords);
  EXPECT_FALSE(blank(fromRecords));
  // Layer compositing may round differently from one image by a step.
  int worst = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      const QRgb a = before.pixel(x, y), b = fromRecords.pixel(x, y);
      worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                        std::abs(qBlue(a) - qBlue(b))});
    }
  // A difference of two steps out of 255 is accepted against the picture before the merge, while
  // the merged one and the one from records have to be equal.
  EXPECT_LE(worst, 2);
}

TEST(Painting, CachedLayersFollowUndoAndZoom) {
  Board b;
  b.stroke(PaintType::straightLine, 4, {{10, 10}, {190, 10}});
  b.stroke(PaintType::straightLine, 4, {{10, 100}, {190, 100}});
  // The picture is dropped; this call makes the layers keep an image with both lines, so that the
  // undo has something out of date to replace.
  render(b.layers, {200, 200});
  b.c.undo();
  QImage img = render(b.layers, {200, 200});
  EXPECT_GT(qAlpha(img.pixel(100, 10)), 0);
  EXPECT_EQ(qAlpha(img.pixel(100, 100)), 0);

  // At twice the scale the layer image has twice the pixels and still lines up.
  QImage big(400, 400, QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::transparent);
  QPainter p(&big);
  p.scale(2, 2);
  b.layers.paint(p, QRectF(0, 0, 200, 200), 2.0);
  p.end();
  // The line covers y = 8 to 12 on the board, which is rows 16 to 24 at twice the scale: row 20 is
  // inside and row 30 outside.
  EXPECT_GT(qAlpha(big.pixel(200, 20)), 0);
  EXPECT_EQ(qAlpha(big.pixel(200, 30)), 0);
}

TEST(Painting, ACachedLayerFollowingAMovingWindowPaintsAsAFreshOne) {
  // Strokes across the whole board and an eraser through them: each window
  // painted after the one before equals the same window painted from scratch.
  auto fill = [](Board &b) {
    for (int i = 0; i < 12; ++i)
      b.stroke(PaintType::straightLine, 3 + i % 4, {{5.0 + i * 3, 8.0 + i * 15}, {195.0 - i * 7, 20.0 + i * 14}});
    b.stroke(PaintType::smoothLine, 5, {{20, 190}, {60, 120}, {100, 150}, {150, 30}, {185, 90}});
    b.stroke(PaintType::eraser, 9, {{10, 60}, {190, 140}});
  };
  Board moving;
  fill(moving);
  auto paintWindow = [](DrawingLayers &layers, const QRectF &window) {
    QImage img(QSize(120, 90), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    settle(layers, window, 1.0);
    QPainter p(&img);
    p.translate(-window.topLeft());
    layers.paint(p, window, 1.0);
    return img;
  };
  // The windows are 120 by 90. A step from y = 0 to 37 shares 53 rows with the one before, the
  // step to (41.5, 12.25) is not a whole number of pixels, and those to (80, 110) and back to (0,
  // 0) share nothing, so keeping, shifting and starting again all occur.
  const QPointF steps[] = {{0, 0}, {0, 37}, {0, 95}, {24, 95}, {-15, 60}, {40, 10}, {41.5, 12.25}, {80, 110}, {0, 0}};
  for (const QPointF &at : steps) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
    const QRectF window(at, QSizeF(120, 90));
    // A new board for each step has no earlier window to reuse, so its picture is the measure for
    // the moved one.
    Board fresh;
    fill(fresh);
    const QImage moved = paintWindow(moving.layers, window);
    EXPECT_FALSE(blank(moved));
    EXPECT_EQ(moved, paintWindow(fresh.layers, window));
  }
}

TEST(Painting, AStrokeOfManyPointsPaintedInTilesEqualsOnePass) {
  // Enough points across several tiles for the threaded painting, an eraser
  // through them and a translucent pen over them.
  DrawingController c;
  c.setRenderHistory(QPointF(0, 0), 700, 600, QStringList());
  auto stroke = [&](PaintType tool, double width, const std::vector<QPointF> &points) {
    c.drawConfig()->set({.paintType = tool, .thickness = width});
    c.startDraw(points.front());
    for (size_t i = 1; i < points.size(); ++i) c.drawing(points[i]);
    c.endDraw(points.back());
  };
  // The radii grow to about 340 and 300, so the spiral fills the 700 by 600 board and crosses many
  // tiles.
  std::vector<QPointF> spiral;
  for (int i = 0; i < 30000; ++i)
    spiral.emplace_back(350 + (40 + i * 0.01) * std::cos(i * 0.013), 300 + (30 + i * 0.009) * std::sin(i * 0.011));
  stroke(PaintType::simpleLine, 1.6, spiral);
  stroke(PaintType::eraser, 12, {{20, 40}, {680, 560}});
  stroke(PaintType::lightPen, 9, {{30, 500}, {400, 80}, {690, 300}});
  DrawingLayers layers(&c);
  const QImage tiled = render(layers, QSize(700, 600));

  // Each layer painted in one pass, the deep one under the center one.
  QImage once(QSize(700, 600), QImage::Format_ARGB32_Premultiplied);
  once.fill(Qt::transparent);
  // Each list gets an image of its own, because an eraser painted straight onto the joint picture
  // would also clear the layer beneath.
  for (const ContentList *list : {&c.historyRender(), &c.historyCenter()}) {
    QImage layer(once.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto &content : *list) painter_tool::paintContent(p, *content, true, QRectF(0, 0, 700, 600));
    p.end();
    QPainter(&once).drawImage(0, 0, layer);
  }
  // All three strokes must be in these two lists; one held elsewhere would be missing from the
  // reference picture.
  ASSERT_EQ(c.historyRender().size() + c.historyCenter().size(), 3u);
  EXPECT_FALSE(blank(tiled));
  expectSamePicture(tiled, once);
}

TEST(Painting, APaintOfPartOfTheCachedAreaKeepsTheCacheWhole) {
  ContentList contents;
  auto line = std::make_unique<SimpleLine>(StrokePaint{}, QPointF(10, 10));
  line->lineTo(QPointF(150, 90));
  contents.push_back(std::move(line));
  LayerImage cache;
  QImage target(QSize(160, 100), QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QPainter p(&target);
  cache.paint(p, contents, 1, QRectF(0, 0, 160, 100), 1.0);
  // QImage shares its pixels until one side writes, so this stays the picture of the first paint
  // even if the cache is drawn on later.
  const QImage whole = cache.image();
  // Contents, number and scale stay the same and only the rectangle shrinks. A cache cut down to
  // 10 by 30 would have to be painted again for the next full view.
  cache.paint(p, contents, 1, QRectF(40, 20, 10, 30), 1.0);  // a caret's update
  EXPECT_EQ(cache.image().size(), QSize(160, 100));
  EXPECT_EQ(cache.image(), whole);
}

TEST(Painting, LayersPaintedAheadInStepsPaintAsLayersPaintedAtOnce) {
  // Small strokes, one of many points (painted in tiles), an eraser and a
  // translucent pen; the steps end at once (an expired deadline), so the
  // rows take many of them (none when the rows before prepared them ahead),
  // and the paint then draws what they left.
  Board stepped;
  std::vector<QPointF> spiral;
  for (int i = 0; i < 25000; ++i)
    spiral.emplace_back(100 + (20 + i * 0.003) * std::cos(i * 0.013), 100 + (15 + i * 0.003) * std::sin(i * 0.011));
  auto fill = [&](Board &b) {
    for (int i = 0; i < 12; ++i)
      b.stroke(PaintType::straightLine, 3 + i % 4, {{5.0 + i * 3, 8.0 + i * 15}, {195.0 - i * 7, 20.0 + i * 14}});
    b.c.drawConfig()->set({.paintType = PaintType::simpleLine, .thickness = 1.6});
    b.c.startDraw(spiral.front());
    for (size_t i = 1; i < spiral.size(); ++i) b.c.drawing(spiral[i]);
    b.c.endDraw(spiral.back());
    b.stroke(PaintType::eraser, 9, {{10, 60}, {190, 140}});
    b.stroke(PaintType::lightPen, 9, {{30, 180}, {100, 20}, {190, 120}});
  };
  fill(stepped);
  const qreal scale = 2.5;
  auto paintRows = [&](DrawingLayers &layers, const QRectF &rows) {
    QImage img((rows.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    settle(layers, rows, scale);
    QPainter p(&img);
    p.scale(scale, scale);
    p.translate(-rows.topLeft());
    layers.paint(p, rows, scale);
    return img;
  };
  const struct {
    QRectF rows;
    bool ahead;  // within the rows prepared before
  } cases[] = {{QRectF(0, 0, 200, 40), false}, {QRectF(0, 40, 200, 60), true}, {QRectF(0, 120, 200, 80), false}};
  // Each round prepares its rows and 60 more below. The first reaches y = 100, so rows 40 to 100
  // are ready and take one call; the second reaches 160, short of the 200 that the third needs, so
  // work begins again.
  for (const auto &[rows, ahead] : cases) {
    SCOPED_TRACE(rows.top());
    // Starts at one because the call that returns true is not counted in the loop.
    int steps = 1;
    while (!stepped.layers.prepare(rows, rows.adjusted(0, 0, 0, 60), scale, QDeadlineTimer(0))) ++steps;
    if (ahead)
      EXPECT_EQ(steps, 1);
    else
      EXPECT_GT(steps, 3);
    Board fresh;
    fill(fresh);
    const QImage prepared = paintRows(stepped.layers, rows);
    EXPECT_FALSE(blank(prepared));
    EXPECT_EQ(prepared, paintRows(fresh.layers, rows));
  }
}

TEST(Painting, LongStrokesPaintedInPiecesOverManyPaintsEqualTheWholePaths) {
  // A pen spiral, a translucent pen and an eraser of thousands of points
  // each, smooth strokes among them; tiny tiles and pieces and no time a
  // paint, so every paint leaves the rest and the long smooth stroke's tiles
  // are cut in quarters down to the least side. Once no painting is left the
  // layer shows what one pass over the whole paths shows, at any scale.
  const QSize size(180, 140);
  auto spiral = [](int n, QPointF centre, double turn) {
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i)
      points.emplace_back(centre.x() + (8 + i * 0.02) * std::cos(i * turn), centre.y() + (6 + i * 0.015) * std::sin(i * turn * 0.9));
    return points;
  };
  DrawingController c;
  c.setRenderHistory(QPointF(0, 0), size.width(), size.height(), QStringList());
  auto stroke = [&](PaintType tool, double width, const std::vector<QPointF> &points) {
    c.drawConfig()->set({.paintType = tool, .thickness = width});
    c.startDraw(points.front());
    for (size_t i = 1; i < points.size(); ++i) c.drawing(points[i]);
    c.endDraw(points.back());
  };
  stroke(PaintType::simpleLine, 1.6, spiral(3000, {90, 70}, 0.05));
  stroke(PaintType::smoothLine, 3, {{10, 130}, {60, 20}, {120, 110}, {170, 15}});
  stroke(PaintType::smoothLine, 2, spiral(600, {70, 75}, 0.11));
  stroke(PaintType::eraser, 5, spiral(1500, {60, 60}, 0.09));
  stroke(PaintType::lightPen, 7, spiral(2000, {110, 80}, 0.07));

  auto once = [&](qreal scale) {
    QImage out((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (const ContentList *list : {&c.historyRender(), &c.historyCenter()}) {
      QImage layer(out.size(), QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      QPainter p(&layer);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      for (const auto &content : *list) painter_tool::paintContent(p, *content, true);
      p.end();
      QPainter(&out).drawImage(0, 0, layer);
    }
    return out;
  };
  // New layers for each scale, so nothing painted at 1.0 can help at 2.5.
  for (const qreal scale : {1.0, 2.5}) {
    SCOPED_TRACE(scale);
    DrawingLayers layers(&c);
    // At scale 1 the picture is 180 by 140 pixels, so tiles of 24 take about 8 by 6; at 2.5 it is
    // 450 by 350 and takes about 19 by 15.
    layers.setSlicing({.tilePixels = 24, .pieceElements = 120, .turnMs = 0});
    const QRectF visible(QPointF(0, 0), QSizeF(size));
    QImage scratch(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    QPainter sp(&scratch);
    // The tiles are painted off this thread, as fast as it goes: the first
    // paint, with no time, leaves them; later ones take what is finished.
    int paints = 0;
    bool leftByFirst = false;
    // Limits the waiting to a minute: if painting never finishes, the check after the loop fails
    // and the test does not hang.
    const QDeadlineTimer patience(60000);
    do {
      layers.paint(sp, visible, scale);
      if (++paints == 1) leftByFirst = layers.pending();
    } while (layers.pending() && !patience.hasExpired());
    EXPECT_FALSE(layers.pending());
    // Shows that the work really was split; had the first paint done everything, the comparison
    // below would say nothing about slices.
    EXPECT_TRUE(leftByFirst);
    QImage shown((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    QPainter p(&shown);
    p.scale(scale, scale);
    layers.paint(p, visible, scale);
    p.end();
    EXPECT_FALSE(blank(shown));
    expectSamePicture(shown, once(scale));
  }
}

TEST(Painting, ALongPathMadeInPiecesIsThePathMadePointByPoint) {
  // Enough points to be made on several threads; repeated points (the first
  // one or not) wherever the pieces meet are left out as lineTo leaves them out.
  StrokeRecord r;
  r.valid = true;
  r.paintType = QStringLiteral("simpleLine");
  r.color = Qt::black;
  r.thickness = 2;
  r.path.push_back({10, 20});
  // Every 997th point is stored three times, 71 times in all, which makes 70143 points with the
  // first. Repeats that often fall near the joins of pieces however the path is divided.
  for (int i = 0; i < 70000; ++i) {
    const RecordPoint p{100 + 80 * std::sin(i * 0.01), 90 + 60 * std::cos(i * 0.013)};
    for (int k = 0; k < (i % 997 == 0 ? 3 : 1); ++k) r.path.push_back(p);
  }
  // Kept because the second round overwrites this entry with the first point; the first round
  // needs the real one.
  const RecordPoint second = r.path[1];
  for (const auto &[offset, firstRepeated] : {std::pair{QPointF(0, 0), false}, std::pair{QPointF(15.5, -7), true}}) {
    SCOPED_TRACE(offset.x());
    r.path[1] = firstRepeated ? r.path[0] : second;
    const std::unique_ptr<PaintContent> made = DrawingController::contentOf(r, offset);
    // The offset is taken off each point before it is added, as in (10, 20) - (15.5, -7) = (-5.5,
    // 27), so the coordinates can be compared one by one.
    SimpleLine byPoints(StrokePaint{Qt::black, 2}, QPointF(r.path[0].x, r.path[0].y) - offset);
    for (size_t i = 1; i < r.path.size(); ++i) byPoints.lineTo(QPointF(r.path[i].x, r.path[i].y) - offset);
    ASSERT_TRUE(made);
    const QPainterPath &a = made->strokePath(), &b = byPoints.strokePath();
    // Equal counts come first, since the loop uses one path's count to index both.
    ASSERT_EQ(a.elementCount(), b.elementCount());
    for (int i = 0; i < a.elementCount(); ++i) {
      ASSERT_EQ(a.elementAt(i).type, b.elementAt(i).type) << i;
      ASSERT_EQ(QPointF(a.elementAt(i)), QPointF(b.elementAt(i))) << i;
    }
  }
}
