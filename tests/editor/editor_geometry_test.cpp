// Scrolling, zoom, snap-back, growth and the view transform of the canvas.
#include "editor_fixture.h"
#include "editor/editor_machine_testing.h"

#include <QElapsedTimer>

// Drives the scrolling, zoom and page growth of the canvas through the controller and reads the
// result back from geometry() and from the note. SetUp opens a note first, which lays the canvas
// out in pages of 900 by 1286. Vertical positions count up from zero, horizontal ones count down
// from zero. Snap-back, growth and auto-fit run on timers, so those tests wait for the effect, or
// for the timer to stop, before they check.
class GeometryTest : public EditorTest {
protected:
  void SetUp() override {
    // Must come first: it creates the controller and sets the content area from which reInit works
    // out the page grid.
    EditorTest::SetUp();
    note = makeNote(QStringLiteral("geo"));
    em->reInit(note);  // 1160 x 676: 4 x 3 pages, 3600 x 3858
  }
  EntityPtr note;
};

TEST_F(GeometryTest, VerticalScrollClampsAndMovesTheWindow) {
  struct Case {
    double y;
    double position;
    int page;
    QPointF offset;
  };
  // The last position is the canvas height less the viewport plus a margin of 120, here 3302. 2600
  // / 1286 is just over 2, so that is page 3, and the rendered pages then start one page down, at
  // 1286.
  const QList<Case> cases{
      {-10, 0, 1, {0, 0}},
      {1300, 1300, 2, {0, 0}},
      {2600, 2600, 3, {0, 1286}},
      {1e9, 3858 - 676 + 120, 3, {0, 1286}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.y);
    em->setPositionY(c.y);
    EXPECT_EQ(em->geometry().position, c.position);
    EXPECT_EQ(em->geometry().currentPage, c.page);
    EXPECT_EQ(em->geometry().renderOffset, c.offset);
  }
}

TEST_F(GeometryTest, HorizontalScroll) {
  // The left edge at 950 is in column 2, the right edge at 950 + 1160 = 2110 in column 3, the
  // column expected. Rendering starts at column 2, hence the offset of 900 and the first page 1-2.
  em->setPositionX(-950, true);
  EXPECT_EQ(em->geometry().positionX, -950);
  EXPECT_EQ(em->geometry().currentPageX, 3);
  EXPECT_EQ(em->geometry().renderOffset, QPointF(900, 0));
  EXPECT_EQ(em->geometry().rendPageList.first(), "1-2");
  em->setPositionX(25, true);
  EXPECT_EQ(em->geometry().positionX, 0);
  // Negative zero equals zero in the check above, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(em->geometry().positionX));
  em->setPositionX(-1e9, true);
  EXPECT_EQ(em->geometry().positionX, -(3600 - 1160 + 120));
}

TEST_F(GeometryTest, ScrollNotifiesOnlyOnPageChangeOrRequest) {
  EditorNotifications changed(em.get());
  em->setPositionY(100);
  EXPECT_EQ(changed.count(), 0);
  em->setPositionY(200, true);
  EXPECT_EQ(changed.count(), 1);
  // Passes the page boundary at 1286, so it notifies without being asked to.
  em->setPositionY(1300);
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(GeometryTest, MatrixFollowsOffsetsAndScale) {
  em->setPositionY(300);
  em->setPositionX(-200, false);
  em->setScale(2);
  // The scale applies to the offset too: -200 and -300 are doubled.
  EXPECT_EQ(em->geometry().matrix.map(QPointF(0, 0)), QPointF(-400, -600));
  EXPECT_EQ(em->geometry().matrix.map(QPointF(10, 10)), QPointF(-380, -580));
  em->setScale(9);
  EXPECT_EQ(em->geometry().scale, 2.5);
  em->setScale(0.1);
  EXPECT_EQ(em->geometry().scale, 0.4);
  const QTransform before = em->geometry().matrix;
  em->setScale(std::nan(""));
  em->setPositionY(std::numeric_limits<double>::infinity());
  EXPECT_EQ(em->geometry().matrix, before);
}

TEST_F(GeometryTest, SnapBackNearTheOrigin) {
  em->setPositionY(40);
  em->setPositionX(-30, false);
  EXPECT_TRUE(waitFor([&] { return em->geometry().position == 0 && em->geometry().positionX == 0; }));
  EXPECT_TRUE(em->geometry().matrix.isIdentity());
  em->setPositionY(60);
  // Waiting for the timer to stop gives a snap-back its chance; checking 60 at once would prove
  // nothing.
  EXPECT_TRUE(waitFor([&] { return !EditorMachineTesting::autoMoveTimer(*em)->isActive(); }));
  EXPECT_EQ(em->geometry().position, 60);
}

TEST_F(GeometryTest, GrowthAfterTheLastRequest) {
  // The test drives the delay: far longer than the test waits, then fired on purpose.
  EditorMachine::delays().growth = 15000;
  QTimer *delay = EditorMachineTesting::timer(*em);
  delay->setTimerType(Qt::PreciseTimer);  // a coarse timer's remaining time is rounded
  QList<int> grown;
  em->setPositionY(3282);  // lower edge at 3958
  em->updatePageY(std::nullopt, [&](int h) { grown << h; });
  ASSERT_TRUE(delay->isActive());
  // Some time must pass first, or a restarted delay could not show more time left than before.
  ASSERT_TRUE(waitFor([&] { return delay->remainingTime() < 15000 - 20; }));
  const int left = delay->remainingTime();
  em->updatePageY(std::nullopt, [&](int h) { grown << h; });  // postpones
  EXPECT_GT(delay->remainingTime(), left);
  EXPECT_EQ(note->height, 1286);
  EXPECT_TRUE(grown.isEmpty());
  delay->setInterval(0);  // the delay is over
  EXPECT_TRUE(waitFor([&] { return note->height == 3958; }));
  EXPECT_EQ(grown, QList<int>{3958});
  // 3958 / 1286 is just over 3, so a fourth row is needed.
  EXPECT_EQ(em->geometry().pageRows, 4);
  // Already tall enough: nothing.
  em->updatePageY(3000, [&](int h) { grown << h; });
  EXPECT_TRUE(waitFor([&] { return !delay->isActive(); }));
  EXPECT_EQ(grown.size(), 1);
}

TEST_F(GeometryTest, GrowthOfAClosedNoteDoesNothing) {
  em->setPositionX(-1000, false);
  em->updatePageX();
  auto other = makeNote(QStringLiteral("other"));
  // The right edge at 2160 lies beyond the width of 900, so growth is pending when the other note
  // opens. Neither note may take it.
  em->reInit(other);
  EXPECT_TRUE(waitFor([&] { return !EditorMachineTesting::timer(*em)->isActive(); }));
  EXPECT_EQ(note->width, 900);
  EXPECT_EQ(other->width, 900);
}

TEST_F(GeometryTest, TipAndGrowthShareOneTimer) {
  em->setPositionY(3282);
  em->updatePageY();
  EditorMachineTesting::state(*em).layers.mode = EditorLayer::mind;
  EditorMachineTesting::state(*em).layers.isShowTip = true;
  em->getPlaceholderText();  // the tip timer cancels the growth
  // The tip delay of 60 is longer than the growth delay of 40, so a growth still pending would
  // have happened by now.
  EXPECT_TRUE(waitFor([&] { return !em->layers().isShowTip && !EditorMachineTesting::timer(*em)->isActive(); }));
  EXPECT_EQ(note->height, 1286);
}

TEST_F(GeometryTest, ScaleAndPositionGesture) {
  EditorNotifications changed(em.get());
  em->setScaleAndPosition(1.05, QPointF(0, 0));
  EXPECT_TRUE(em->geometry().matrix.isIdentity());
  EXPECT_EQ(changed.count(), 1);
  em->setScaleAndPosition(1.5, QPointF(-10, -4));
  EXPECT_EQ(em->geometry().matrix.m11(), 1.5);
  // The offset takes the scale twice: -10 x 1.5 x 1.5 = -22.5 and -4 x 1.5 x 1.5 = -9.
  EXPECT_EQ(em->geometry().matrix.map(QPointF(0, 0)), QPointF(-22.5, -9));
  EXPECT_EQ(em->geometry().scale, 1);  // only the transform changes
  em->setScaleAndPosition(1, QPointF(0, 0));
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(GeometryTest, AutoFitPullsTheOriginBack) {
  QTransform m;
  m.translate(30, -20);
  em->setMatrix(m);
  EXPECT_TRUE(waitFor([&] { return em->geometry().matrix.dx() == 0; }));
  // A shift of 30 past the origin is pulled back, while -20 is an ordinary scrolled position and
  // stays.
  EXPECT_EQ(em->geometry().matrix.dy(), -20);
  QTransform huge;
  huge.scale(5, 5);
  em->setMatrix(huge);
  EXPECT_EQ(em->geometry().matrix.m11(), 1);
}

TEST_F(GeometryTest, ReLocate) {
  em->setPositionY(2000);
  em->setScale(2);
  em->setScrollOffset(Qt::Vertical, 5);
  em->reLocate();
  EXPECT_EQ(em->geometry().position, 0);
  EXPECT_EQ(em->geometry().scale, 1);
  EXPECT_EQ(em->geometry().scrollY, 0);
  EXPECT_EQ(em->geometry().currentPage, 1);
  EXPECT_TRUE(em->geometry().matrix.isIdentity());
  EXPECT_EQ(em->geometry().rendPageList.first(), "1-1");
}

TEST_F(GeometryTest, ContentSize) {
  EditorNotifications changed(em.get());
  em->reportContentSize(QSizeF(1000, 500));
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(waitFor([&] { return changed.count() >= 1; }));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(em->geometry().contentHeight, 500);
  EXPECT_EQ(EditorMachine::getWindowHeight(nullptr), 200);
}
