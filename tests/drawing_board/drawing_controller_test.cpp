/*
 * Drives a DrawingController with pointer strokes and stored lists and compares the JSON records,
 * layers and signals that come out. A stroke runs through startDraw, drawing and endDraw; its
 * finished record joins the history, where undo and redo move the current index. Finished strokes
 * wait in historyCenter until they are merged into historyRender, the deep layer, which holds the
 * records that meet the current window. Stored lists come in through setRenderHistory at once or
 * through loadRenderHistory on a worker, and the tests of the latter have to run the event loop
 * before the records arrive.
 */
#include "qstring_print.h"
#include "drawing_board/drawing_controller.h"

#include "base/file.h"
#include "base/job.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test a controller with a fixed clock, an empty history and a 3600 by 3858 window at
// the origin. The fixed clock lets a test compare lastDrawTime exactly.
class ControllerTest : public ::testing::Test {
protected:
  ControllerTest() {
    c.setClock([this] { return now; });
    // Counts only the calls that report a change, so an undo with nothing to undo leaves the
    // number as it was.
    c.setDrawCallback([this](bool changed) { callbacks += changed ? 1 : 0; });
    c.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList());
    // Zeroed after the setup calls, so a test counts just what it causes itself.
    callbacks = 0;
  }

  // One stroke: the first point starts, each further point moves, the last also ends.
  void stroke(PaintType tool, std::initializer_list<QPointF> points) {
    // Sets the tool alone; fields left out of the set call keep their values, so a colour or
    // thickness chosen earlier still applies.
    c.drawConfig()->set({.paintType = tool});
    auto it = points.begin();
    c.startDraw(*it);
    for (++it; it != points.end(); ++it) c.drawing(*it);
    // With a single point the loop above does nothing and the stroke ends where it started, which
    // is a click. The list must hold at least one point.
    c.endDraw(*(points.end() - 1));
  }

  // The newest record still in force, as undone ones are not in getHistoryData. The history must
  // not be empty.
  QString last() const { return c.getHistoryData().last(); }

  qint64 now = 1700000000000;
  int callbacks = 0;
  // Declared after now and callbacks because its callbacks refer to both: members are destroyed in
  // reverse order, so the controller goes first.
  DrawingController c;
};

// A simple-pen record of n points, stored as the program writes it.
QString longRecord(int n) {
  // The path is itself JSON inside a JSON text, hence the escaped quotes. The x value wraps after
  // 3000 points and y steps up by one: point 3001 is (1.25, 1.5). At 60000 points y ends at 19.5,
  // so the path stays within the box given below.
  QString path = QStringLiteral("[");
  for (int i = 0; i < n; ++i) path += QStringLiteral("%1{\\\"x\\\":%2.25,\\\"y\\\":%3.5}").arg(i ? QLatin1StringView(",") : QLatin1StringView()).arg(i % 3000).arg(i / 3000);
  return QStringLiteral(R"({"paintType":"simpleLine","startPoint":{"x":0.0,"y":0.0},"endPoint":{"x":0.0,"y":0.0},"path":")") +
         path + QStringLiteral(R"(]","color":"4278190080","thickness":1.6,"xLeft":0.0,"xRight":3000.0,"yTop":0.0,"yBottom":30.0})");
}

// Runs the event loop until the note-read jobs are done and their answers ran.
bool waitForReads() {
  // Gives up after 30 seconds and returns false, so callers assert on the result before they look
  // at the records.
  const bool done = QTest::qWaitFor([] { return jobs::activeCount(jobs::Pool::noteRead) == 0; }, 30000);
  // The job count can reach zero while the answer is still queued for this thread, so the queue is
  // run once more.
  QCoreApplication::processEvents();
  return done;
}

// Writes each point as "x,y,x2,y2". For the path tools the last two stay 0; for the smooth pen
// they are the end of the curve segment, with x and y as its control point.
QString pointsOf(const std::vector<RecordPoint> &pts) {
  QStringList out;
  for (const auto &p : pts) out << QString("%1,%2,%3,%4").arg(p.x).arg(p.y).arg(p.x2).arg(p.y2);
  return out.join(' ');
}

}  // namespace

// The smooth pen needs three buffered moves before it yields a segment. Each segment then has the
// middle point as its control point and ends halfway to the next one: (20, 0) and (30, 10) give
// the end (25, 5). The raw start point does not appear in the path.
TEST_F(ControllerTest, SmoothPenSegmentsThroughMidpoints) {
  c.drawConfig()->set({.paintType = PaintType::smoothLine});
  c.startDraw({0, 0});
  c.drawing({10, 0});
  c.drawing({20, 0});
  EXPECT_TRUE(c.currentPoints().empty());  // only filling the buffer
  c.drawing({30, 10});
  EXPECT_EQ(pointsOf(c.currentPoints()), "20,0,25,5");
  c.drawing({40, 10});
  EXPECT_EQ(pointsOf(c.currentPoints()), "20,0,25,5 30,10,35,10");
  EXPECT_EQ(c.lastMidPoint(), QPointF(35, 10));
  // Ending the stroke adds no segment. The last position is kept as endPoint only, which widens
  // the box to 40 although the last midpoint is at 35.
  c.endDraw({40, 10});
  EXPECT_EQ(last(),
            R"({"paintType":"smoothLine","startPoint":{"x":0.0,"y":0.0},"endPoint":{"x":40.0,"y":10.0},)"
            R"("path":"[{\"x\":20.0,\"y\":0.0,\"x2\":25.0,\"y2\":5.0,\"w\":1.6},)"
            R"({\"x\":30.0,\"y\":10.0,\"x2\":35.0,\"y2\":10.0,\"w\":1.6}]",)"
            R"("color":"4278190080","thickness":1.6,"xLeft":25.0,"xRight":40.0,"yTop":5.0,"yBottom":10.0})");
  // (The start at the board origin leaves the box "empty": the first midpoint sets it.)
  EXPECT_EQ(c.lastDrawTime(), now);
  EXPECT_FALSE(c.isDrawing());
}

TEST_F(ControllerTest, SmoothPenIgnoresSmallStepsAndJumps) {
  c.drawConfig()->set({.paintType = PaintType::smoothLine});
  c.startDraw({0, 0});
  c.drawing({1.5, 0});  // 1.5 from the last midpoint
  EXPECT_TRUE(c.smoothBuffer().empty());
  for (QPointF p : {QPointF(10, 0), QPointF(20, 0), QPointF(30, 10)}) c.drawing(p);
  ASSERT_EQ(c.currentPoints().size(), 1u);  // control point (20, 0)
  // Neither this jump nor the point after it makes a segment, so no curve is drawn across the gap;
  // the buffer holds two points afterwards.
  c.drawing({320, 0});  // 300 from the control point
  c.drawing({330, 0});
  EXPECT_EQ(c.currentPoints().size(), 1u);
  EXPECT_EQ(c.smoothBuffer().size(), 2u);
}

// Distance is measured from the last stored point, not from the start: (12.5, 20) is 2.5 from the
// start but 0.5 from (12, 20), so it is dropped. The end point skips the filter but goes into
// endPoint and the box, not into the path.
TEST_F(ControllerTest, PathToolsFilterByDistance) {
  c.drawConfig()->set({.paintType = PaintType::simpleLine});
  c.startDraw({10, 20});
  c.drawing({11, 20});     // 1 unit: ignored
  c.drawing({12, 20});     // 2 units: stored
  c.drawing({12.5, 20});   // ignored
  c.drawing({400, 400});   // a jump: ignored
  EXPECT_EQ(pointsOf(c.currentPath()), "10,20,0,0 12,20,0,0");
  c.endDraw({30, 40});
  EXPECT_EQ(last(),
            R"({"paintType":"simpleLine","startPoint":{"x":10.0,"y":20.0},"endPoint":{"x":30.0,"y":40.0},)"
            R"("path":"[{\"x\":10.0,\"y\":20.0},{\"x\":12.0,\"y\":20.0}]","color":"4278190080","thickness":1.6,)"
            R"("xLeft":10.0,"xRight":30.0,"yTop":20.0,"yBottom":40.0})");
}

TEST_F(ControllerTest, ClicksRecordByKind) {
  // A click of a path tool keeps its start point; a shape's ends are equal.
  for (PaintType t : {PaintType::simpleLine, PaintType::lightPen, PaintType::selectPen, PaintType::eraser}) {
    stroke(t, {{5, 6}});
    EXPECT_TRUE(last().contains(R"("path":"[{\"x\":5.0,\"y\":6.0}]")")) << last().toStdString();
  }
  for (PaintType t : {PaintType::straightLine, PaintType::rectangle, PaintType::square, PaintType::ellipse}) {
    stroke(t, {{5, 6}});
    EXPECT_TRUE(last().contains(R"("startPoint":{"x":5.0,"y":6.0},"endPoint":{"x":5.0,"y":6.0},"path":"[]")"))
        << last().toStdString();
  }
  // Four path tools and four shapes make eight records, and each click reports one change.
  EXPECT_EQ(c.currentIndex(), 8);
  EXPECT_EQ(callbacks, 8);
}

// A click gives the smooth pen too few points for a segment, so there is nothing to record. The
// undone stroke is dropped all the same, which means a redo cannot bring it back after the click.
TEST_F(ControllerTest, SmoothPenClickMakesNoRecordButDropsUndoneStrokes) {
  stroke(PaintType::simpleLine, {{0, 0}, {10, 10}});
  stroke(PaintType::simpleLine, {{0, 0}, {20, 20}});
  c.undo();
  stroke(PaintType::smoothLine, {{50, 50}});
  EXPECT_EQ(c.historyData().size(), 1u);  // the undone stroke is gone
  EXPECT_EQ(c.currentIndex(), 1);
  EXPECT_FALSE(c.isDrawing());              // and no stroke is held in progress
  EXPECT_EQ(c.currentContent(), nullptr);
}

TEST_F(ControllerTest, CircleBoxAndWindowOffset) {
  // The distance from start to end is the radius: (3, 4) has length 5, so the box is 95 to 105 on
  // both axes, around the start point and not around the two points.
  stroke(PaintType::circle, {{100, 100}, {103, 104}});
  EXPECT_TRUE(last().endsWith(R"("xLeft":95.0,"xRight":105.0,"yTop":95.0,"yBottom":105.0})")) << last().toStdString();
  EXPECT_EQ(c.maxRight(), 105);
  EXPECT_EQ(c.maxBottom(), 105);

  // The call without a list moves the window and keeps the records. From here on pointer positions
  // are relative to the window, and the offset is added before they are stored.
  c.setRenderHistory(QPointF(100, 0), 1200, 800);
  // Stored coordinates are rounded to two decimals: 110.004 becomes 110.0 and 110.006 becomes
  // 110.01.
  stroke(PaintType::straightLine, {{10.004, 20.0}, {10.006, 20.0}});
  EXPECT_TRUE(last().contains(R"("startPoint":{"x":110.0,"y":20.0},"endPoint":{"x":110.01,"y":20.0})"))
      << last().toStdString();
}

// In dark mode the eraser previews in the dark board colour, but the record keeps the pen colour:
// 4278255360 is 0xFF00FF00. Code that reads a stored eraser must therefore go by its paintType and
// not by its colour.
TEST_F(ControllerTest, EraserRecordCarriesThePenColour) {
  c.drawConfig()->set({.color = QColor(0xFF00FF00u)});
  c.setIsDark(true);
  c.drawConfig()->set({.paintType = PaintType::eraser});
  c.startDraw({0, 0});
  EXPECT_EQ(c.currentContent()->paint.color.rgba(), 0xFF1E1E1Eu);  // preview colour
  c.drawing({10, 0});
  c.endDraw({10, 0});
  EXPECT_TRUE(last().contains(R"("color":"4278255360")")) << last().toStdString();
  // Erasers are merged into the deep layer at once.
  EXPECT_TRUE(c.historyCenter().empty());
  EXPECT_EQ(c.historyRender().size(), 1u);
}

// The tool, colour and thickness are fixed when the stroke starts. A change made halfway leaves
// the stroke a simpleLine of thickness 3.0 and takes effect with the next startDraw.
TEST_F(ControllerTest, ToolChangeDuringAStrokeAppliesToTheNextOne) {
  c.drawConfig()->set({.paintType = PaintType::simpleLine, .thickness = 3.0});
  c.startDraw({0, 0});
  c.drawConfig()->set({.paintType = PaintType::eraser, .color = QColor(0xFFFF0000u), .thickness = 30.0});
  c.drawing({10, 0});
  c.endDraw({10, 0});
  EXPECT_TRUE(last().startsWith(R"({"paintType":"simpleLine")"));
  EXPECT_TRUE(last().contains(R"("path":"[{\"x\":0.0,\"y\":0.0},{\"x\":10.0,\"y\":0.0}]","color":"4278190080","thickness":3.0)"))
      << last().toStdString();
}

TEST_F(ControllerTest, UndoRedoAndDroppingUndoneRecords) {
  c.undo();
  c.redo();
  EXPECT_EQ(callbacks, 0);  // nothing to undo or redo
  for (int i = 0; i < 3; ++i) stroke(PaintType::straightLine, {{0, 0}, {double(10 * i + 10), 5}});
  const QStringList all = c.getHistoryData();
  // The three strokes have each reported a change, so the count restarts here; the 3 expected
  // below are two undos and one redo.
  callbacks = 0;
  c.undo();
  c.undo();
  EXPECT_EQ(c.getHistoryData(), all.mid(0, 1));
  EXPECT_EQ(c.historyRender().size(), 1u);
  c.redo();
  EXPECT_EQ(c.getHistoryData(), all.mid(0, 2));
  EXPECT_EQ(callbacks, 3);
  c.undo();
  // One record is in force at this point and two are undone. The new stroke drops both and takes
  // their place, so the size is 2 and the redo that follows finds nothing.
  stroke(PaintType::straightLine, {{0, 0}, {99, 5}});
  EXPECT_EQ(c.historyData().size(), 2u);
  EXPECT_EQ(c.getHistoryData().first(), all.first());
  c.redo();
  EXPECT_EQ(c.currentIndex(), 2);
}

// Clearing in the middle of a stroke removes the records and resets the extents to 0, but leaves
// the stroke and the window offset, so the user can go on drawing.
TEST_F(ControllerTest, ClearKeepsWindowStrokeInProgressAndPicture) {
  stroke(PaintType::rectangle, {{0, 0}, {500, 600}});
  c.setRenderHistory(QPointF(10, 10), 100, 100);
  c.drawConfig()->set({.paintType = PaintType::simpleLine});
  c.startDraw({1, 1});
  // Created after startDraw, so that repaints caused by starting the stroke are not counted; clear
  // itself must emit each signal exactly once.
  QSignalSpy center(&c, &DrawingController::centerRepaint), deep(&c, &DrawingController::deepRepaint);
  c.clear();
  EXPECT_EQ(c.currentIndex(), 0);
  EXPECT_TRUE(c.getHistoryData().isEmpty());
  EXPECT_EQ(c.maxRight(), 0);
  EXPECT_EQ(c.maxBottom(), 0);
  EXPECT_TRUE(c.isDrawing());
  EXPECT_EQ(c.renderOffset(), QPointF(10, 10));
  EXPECT_EQ(center.count(), 1);
  EXPECT_EQ(deep.count(), 1);
}

// Choosing a different tool merges the finished strokes from the centre layer into the deep one,
// while choosing the same tool does nothing. Shapes such as rectangle and circle also take the
// last colour as normalColor, or black when none is set; the light pen leaves it alone.
TEST_F(ControllerTest, ToolSetterMergesAndSetsNormalColour) {
  c.drawConfig()->set({.paintType = PaintType::simpleLine, .normalColor = QColor(0xFF0000FFu)});
  stroke(PaintType::simpleLine, {{0, 0}, {10, 10}});
  ASSERT_EQ(c.historyCenter().size(), 1u);
  c.setPaintType(PaintType::simpleLine);  // same tool: no merge
  EXPECT_EQ(c.historyCenter().size(), 1u);
  c.setPaintType(PaintType::lightPen);
  EXPECT_TRUE(c.historyCenter().empty());
  EXPECT_EQ(c.historyRender().size(), 1u);
  EXPECT_EQ(c.drawConfig()->normalColor().rgba(), 0xFF0000FFu);  // colours kept
  c.setPaintType(PaintType::rectangle);
  EXPECT_EQ(c.drawConfig()->normalColor().rgba(), 0xFF000000u);  // no last colour: black
  c.setLastColor(QColor(0xFFFF0000u));
  c.setPaintType(PaintType::circle);
  EXPECT_EQ(c.drawConfig()->normalColor().rgba(), 0xFFFF0000u);
}

TEST_F(ControllerTest, SettersNotifyOnlyOnChange) {
  QSignalSpy spy(c.drawConfig(), &DrawConfig::changed);
  c.setIsDark(true);
  c.setIsDark(true);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(c.drawConfig()->normalColor().rgba(), 0xFFFFFFFFu);
  // 1.6 is the thickness already in force, so this set is silent, like the colour set after it.
  c.setThickness(1.6);
  c.setColor(QColor(0xFFFFFFFFu));  // the colour in force already
  EXPECT_EQ(spy.count(), 1);
  c.setThickness(3);
  c.setColor(QColor(0xFF123456u));
  c.setLastColor(QColor(0xFF123456u));
  c.setLastColor(QColor(0xFF123456u));
  // One signal from setIsDark, then one each from the new thickness, the new colour and the first
  // setLastColor; repeating setLastColor adds none.
  EXPECT_EQ(spy.count(), 4);
}

TEST_F(ControllerTest, TemporaryPenMemory) {
  c.drawConfig()->set({.paintType = PaintType::eraser});
  // An eraser is not remembered as the pen to go back to. The smooth pen with 1.6 and white is
  // stored in its place, so a later restore cannot end up on the eraser again.
  c.setLastPen();
  EXPECT_EQ(c.lastPen(), PaintType::smoothLine);
  EXPECT_EQ(c.lastPenWeight(), 1.6);
  EXPECT_EQ(c.lastPenColor().rgba(), 0xFFFFFFFFu);

  c.drawConfig()->set({.paintType = PaintType::lightPen, .color = QColor::fromRgba(0x80FF0000u), .thickness = 8});
  c.setLastPen();
  c.drawConfig()->set({.paintType = PaintType::eraser, .thickness = 30.0});
  stroke(PaintType::eraser, {{0, 0}, {10, 10}});
  // Restoring brings back tool, thickness and colour, the half-transparent alpha included, and
  // then resets the memory to defaultPen. That is why a second restore returns false.
  EXPECT_TRUE(c.restoreLastPen());
  EXPECT_EQ(c.paintType(), PaintType::lightPen);
  EXPECT_EQ(c.drawConfig()->thickness(), 8);
  EXPECT_EQ(c.color().rgba(), QColor::fromRgba(0x80FF0000u).rgba());
  EXPECT_EQ(c.lastPen(), PaintType::defaultPen);
  EXPECT_EQ(c.lastPenColor().rgba(), 0xDD000000u);
  EXPECT_FALSE(c.restoreLastPen());
}

// The window covers 0 to 3600 by 0 to 3858 with its edges included: a box starting at 3600 is
// drawn, one at 3600.5 is not. The test is whether box and window overlap, so a box with no corner
// inside the window still counts when it spans it.
TEST_F(ControllerTest, CullingKeepsEveryRecordWhoseBoxMeetsTheWindow) {
  const struct {
    double l, r, t, b;
    bool drawn;
  } cases[] = {
      {-100, 100, 10, 20, true},      // crosses the left edge
      {-5000, 5000, 10, 20, true},    // spans the window, centre left of it
      {-5000, -10, 10, 20, false},    // wholly left
      {3600, 3700, 10, 20, true},     // touches the right edge
      {3600.5, 3700, 10, 20, false},
      {10, 20, -9000, 9000, true},    // an eraser crossing from top to bottom
      {10, 20, 3859, 4000, false},
  };
  for (const auto &k : cases) {
    // The same four numbers fill the points and the box, so the record is consistent whichever of
    // the two the culling reads.
    const QString rec =
        QString(R"({"paintType":"straightLine","startPoint":{"x":%1,"y":%3},"endPoint":{"x":%2,"y":%4},)"
                R"("path":"[]","color":"4278190080","thickness":1.6,"xLeft":%1,"xRight":%2,"yTop":%3,"yBottom":%4})")
            .arg(k.l).arg(k.r).arg(k.t).arg(k.b);
    c.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList{rec});
    EXPECT_EQ(c.historyRender().size(), k.drawn ? 1u : 0u) << rec.toStdString();
  }
}

TEST_F(ControllerTest, TheSameWindowKeepsTheDeepLayerAndTakesFinishedStrokes) {
  stroke(PaintType::simpleLine, {{10, 10}, {60, 40}, {90, 80}});
  // The window is the one already in force, so the finished stroke is moved into the deep layer
  // without a rebuild. An unchanged renderGeneration is the sign that the existing layer was added
  // to and not made anew.
  c.setRenderHistory(QPointF(0, 0), 3600, 3858);
  const quint64 generation = c.renderGeneration();
  ASSERT_EQ(c.historyRender().size(), 1u);
  stroke(PaintType::straightLine, {{5, 5}, {200, 5}});
  c.setRenderHistory(QPointF(0, 0), 3600, 3858);
  EXPECT_EQ(c.renderGeneration(), generation);
  EXPECT_EQ(c.historyRender().size(), 2u);
  EXPECT_TRUE(c.historyCenter().empty());
  // A moved window, an undo: rebuilt from the records.
  c.setRenderHistory(QPointF(0, 100), 3600, 3858);
  EXPECT_GT(c.renderGeneration(), generation);
  // The window now starts at y = 100. The first stroke ends at y = 80 and the second lies at y =
  // 5, so both are above it and the rebuilt layer is empty.
  EXPECT_EQ(c.historyRender().size(), 0u);
  c.setRenderHistory(QPointF(0, 0), 3600, 3858);
  c.undo();
  EXPECT_EQ(c.historyRender().size(), 1u);
}

// The texts must come back character for character, so "x":5 must not turn into 5.0 on the way.
// The first record also has no box keys and is drawn nevertheless.
TEST_F(ControllerTest, LoadingKeepsTextsVerbatimAndSkipsOnlyEmptyElements) {
  const QString a =
      R"({"paintType":"simpleLine","startPoint":{"x":5,"y":7},"endPoint":{"x":1,"y":9},"path":"[{\"x\":5,\"y\":7},{\"x\":1,\"y\":9}]","color":"4278190080","thickness":2})";
  const QString b =
      R"({"paintType":"rectangle","startPoint":{"x":10.0,"y":10.0},"endPoint":{"x":4000.5,"y":20.0},"path":"[]","color":"x","thickness":1.0,"xLeft":10.0,"xRight":4000.5,"yTop":10.0,"yBottom":20.0})";
  const QString broken = R"({"paintType":"simpleLine","startPoint":)";
  const QString text = R"({"paintType":"text","startPoint":{"x":1,"y":1},"endPoint":{"x":1,"y":1},"path":"[]","color":"1","thickness":1})";
  c.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList{"", a, broken, b, text, ""});
  // Of the six elements only the two empty ones are dropped. The broken and the text record draw
  // nothing but still count, so saving again does not lose them, and each of them takes one undo
  // step.
  EXPECT_EQ(c.currentIndex(), 4);
  EXPECT_EQ(c.getHistoryData(), (QStringList{a, broken, b, text}));
  EXPECT_EQ(c.historyRender().size(), 2u);  // the broken and the text record draw nothing
  // The box of the rectangle ends at 4000.5; the extent is a whole number with the fraction cut
  // off.
  EXPECT_EQ(c.maxRight(), 4000);
  EXPECT_EQ(c.maxBottom(), 20);
  c.undo();
  c.undo();
  c.undo();
  EXPECT_EQ(c.getHistoryData(), QStringList{a});
  // A new stroke after loading is appended after the loaded texts.
  c.redo();
  c.redo();
  c.redo();
  stroke(PaintType::straightLine, {{0, 0}, {1, 1}});
  EXPECT_EQ(c.getHistoryData().mid(0, 4), (QStringList{a, broken, b, text}));
}

TEST_F(ControllerTest, PictureRecords) {
  // {FILE} in a picture record stands for this directory. With the file in place, the part before
  // "||" is enough and the picture is available as soon as the list is set.
  const QString dir = file::localFile("file");
  QDir().mkpath(dir);
  QFile f(dir + "/bg.png");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("PNGDATA");
  f.close();
  QSignalSpy notified(c.drawConfig(), &DrawConfig::changed);
  const QString pic = R"({"paintType":"picture","picture":"{FILE}/bg.png||https://x/bg.png","width":900,"height":5000})";
  c.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList{pic});
  ASSERT_TRUE(c.bgPicture().has_value());
  EXPECT_EQ(*c.bgPicture(), QByteArray("PNGDATA"));
  EXPECT_EQ(notified.count(), 1);
  EXPECT_EQ(c.bgWidth(), 900);
  // The height of the picture counts towards the extent, even though it reaches beyond the window
  // of 3858.
  EXPECT_EQ(c.maxBottom(), 5000);
  // Counts for undo and saving, stays shown while undone and after a clear.
  c.undo();
  EXPECT_TRUE(c.getHistoryData().isEmpty());
  c.clear();
  EXPECT_TRUE(c.bgPicture().has_value());
}

TEST_F(ControllerTest, PictureNamesAndDownloadsAreChecked) {
  QStringList asked;
  c.setCloudFileBase("https://files.example.com/u/");
  // Stands in for the network: it notes the address and target name and reports failure at once,
  // so no picture is ever set in this test.
  c.setDownloader([&](const QString &url, const QString &target, std::function<void(bool)> done) {
    asked << url + " -> " + QFileInfo(target).fileName();
    done(false);
  });
  const struct {
    const char *picture;
    bool asks;
  } cases[] = {
      {"{FILE}/a1.png||https://files.example.com/u/other.png", true},
      {"{FILE}/a2.png||http://files.example.com/u/a2.png", false},   // not https
      {"{FILE}/a3.png||https://elsewhere.com/a3.png", false},       // another host
      {"{FILE}/../a4.png||https://files.example.com/u/a4.png", false},
      {"{FILE}/sub/a5.png||https://files.example.com/u/a5.png", false},
      {"{FILE}/a6\\x.png||https://files.example.com/u/a6.png", false},
      {"a7.png||https://files.example.com/u/a7.png", false},
  };
  for (const auto &k : cases) {
    // A backslash has to be doubled to be a valid JSON escape; otherwise the sixth row would fail
    // in the parser and not at the name check it is meant for.
    const QString pic = QString(R"({"paintType":"picture","picture":"%1","width":9,"height":9})")
                            .arg(QString(k.picture).replace("\\", "\\\\"));
    asked.clear();
    c.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList{pic});
    // Lets queued work run before the count, so a request made late would still be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.size(), k.asks ? 1 : 0) << k.picture;
    // A refused picture only loses its download; the record itself stays in the history.
    EXPECT_EQ(c.historyData().size(), 1u);
  }
  // Stored under the record's own name, not the address's last segment.
  c.setRenderHistory(QPointF(0, 0), 3600, 3858,
                     QStringList{R"({"paintType":"picture","picture":"{FILE}/mine.png||https://files.example.com/u/x/theirs.png","width":9,"height":9})"});
  EXPECT_EQ(asked.last(), "https://files.example.com/u/x/theirs.png -> mine.png");
  EXPECT_FALSE(c.bgPicture().has_value());
}

// A long stored list is decoded on a worker. Until it is in, the layer gives
// the list as stored and takes strokes at once: they are saved after the
// stored ones and follow them when the records come in (an undone one not).
TEST_F(ControllerTest, ALongListIsReadOnAWorkerAndStrokesDrawnMeanwhileAreKept) {
  const QString small =
      R"({"paintType":"rectangle","startPoint":{"x":10.0,"y":10.0},"endPoint":{"x":40.0,"y":20.0},"path":"[]","color":"4278190080","thickness":1.0,"xLeft":10.0,"xRight":40.0,"yTop":10.0,"yBottom":20.0})";
  const QStringList stored{longRecord(60000), small};
  ASSERT_TRUE(DrawingController::isLongList(stored));
  ASSERT_FALSE(DrawingController::isLongList({small}));
  QSignalSpy loaded(&c, &DrawingController::recordsLoaded);
  c.loadRenderHistory(QPointF(0, 0), 3600, 3858, stored);
  // These checks do not depend on how fast the worker is, because its answer is taken in by the
  // event loop and that does not run before waitForReads.
  EXPECT_TRUE(c.isLoading());
  EXPECT_EQ(c.getHistoryData(), stored);
  EXPECT_TRUE(c.historyRender().empty());
  stroke(PaintType::simpleLine, {{10, 10}, {60, 40}, {90, 80}});
  stroke(PaintType::simpleLine, {{200, 10}, {260, 40}});
  c.undo();
  // Takes the place of the stroke just undone, so two drawn strokes remain beside the two stored
  // ones. It lies outside the 3600 by 3858 window on purpose, for the layer count further down.
  stroke(PaintType::simpleLine, {{4000, 5000}, {4060, 5040}});
  ASSERT_EQ(c.getHistoryData().size(), 4);
  EXPECT_EQ(c.getHistoryData().mid(0, 2), stored);
  const QStringList drawn = c.getHistoryData().mid(2);
  EXPECT_GT(c.editCount(), 0u);
  EXPECT_FALSE(c.historyCenter().empty());

  ASSERT_TRUE(waitForReads());
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_FALSE(c.isLoading());
  // The drawn strokes keep their place behind the stored list, and their texts are the same before
  // and after the records come in.
  EXPECT_EQ(c.getHistoryData(), stored + drawn);
  EXPECT_EQ(c.currentIndex(), 4);
  ASSERT_EQ(c.historyData().size(), 4u);
  EXPECT_EQ(c.historyData()[0].path.size(), 60000u);
  EXPECT_EQ(c.historyData()[2].path.size(), 3u);
  // The fourth lies outside the window.
  EXPECT_EQ(c.historyRender().size(), 3u);
  EXPECT_TRUE(c.historyCenter().empty());
  // Comes from the stroke outside the window: the extent covers all records in force, not only
  // those that are drawn.
  EXPECT_EQ(c.maxRight(), 4060);
  // Undo steps back over the drawn strokes first.
  c.undo();
  EXPECT_EQ(c.getHistoryData(), stored + drawn.mid(0, 1));
  // Later strokes are taken after the others.
  stroke(PaintType::simpleLine, {{10, 10}, {60, 40}, {90, 80}});
  // The undo took back the fourth record and this stroke replaces it, so the size is 4 again while
  // the first three are unchanged.
  EXPECT_EQ(c.getHistoryData().size(), 4);
  EXPECT_EQ(c.getHistoryData().mid(0, 3), stored + drawn.mid(0, 1));
}

// Clearing the layer or loading another list drops a read under way: its
// records never come in.
TEST_F(ControllerTest, AReadUnderWayIsDroppedByClearingOrAnotherList) {
  const QString small =
      R"({"paintType":"rectangle","startPoint":{"x":10.0,"y":10.0},"endPoint":{"x":40.0,"y":20.0},"path":"[]","color":"4278190080","thickness":1.0,"xLeft":10.0,"xRight":40.0,"yTop":10.0,"yBottom":20.0})";
  struct Case {
    const char *name;
    std::function<void(DrawingController &)> act;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"clear", [](DrawingController &d) { d.clear(); }, {}},
      {"another list", [&](DrawingController &d) { d.setRenderHistory(QPointF(0, 0), 3600, 3858, QStringList{small}); },
       {small}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // A controller of its own for each case, so a read left over from one case cannot reach the
    // next.
    DrawingController d;
    QSignalSpy loaded(&d, &DrawingController::recordsLoaded);
    d.loadRenderHistory(QPointF(0, 0), 3600, 3858, {longRecord(60000)});
    k.act(d);
    EXPECT_FALSE(d.isLoading());
    // The worker may still be busy with the dropped list. Only once its jobs are done and the
    // queue has run does a count of zero show that the answer was discarded and not just late.
    ASSERT_TRUE(waitForReads());
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(d.getHistoryData(), k.expected);
    // Checks the decoded records as well as the texts, since a late answer could fill one without
    // the other.
    EXPECT_EQ(int(d.historyData().size()), k.expected.size());
  }
}
