// Gestures of the note page: the wheel and the trackpad, one finger dragging
// and flinging the canvas, two-finger zoom, the scroll thumbs, and the
// password panel of a locked note.
#include "note_page_fixture.h"
#include "dataMachine/note_services.h"

#include "note_page/lock_panel.h"
#include "note_page/page_gestures.h"
#include "note_page/scroll_thumb.h"
#include "ui_kit/fake_services.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <optional>

namespace {
QPointingDevice *touchScreen() {
  static QPointingDevice *device = QTest::createTouchDevice();
  return device;
}

// The test's clock for one touch gesture: while it lives, the release the
// widget gets is stamped `span` ms after the press by the press's own time
// (filters installed later run first, so the page's gestures see the stamp).
// Only the release: a press or move given another time loses the touch
// point's grab, and its later events go nowhere.
class TouchClock : public QObject {
public:
  TouchClock(QWidget *target, ulong span) : target_(target), span_(span) { target->installEventFilter(this); }
  ~TouchClock() override {
    if (target_) target_->removeEventFilter(this);
  }
  bool stamped() const { return stamped_; }

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::TouchBegin) pressed_ = static_cast<QTouchEvent *>(event)->timestamp();
    if (event->type() == QEvent::TouchEnd && pressed_) {
      static_cast<QTouchEvent *>(event)->setTimestamp(*pressed_ + span_);
      stamped_ = true;
    }
    return false;
  }

private:
  QPointer<QWidget> target_;
  ulong span_;
  std::optional<ulong> pressed_;
  bool stamped_ = false;
};
}  // namespace

class PageGesturesTest : public NotePageTest {
protected:
  void openTall() {
    Entity e = entity("g1", "标题");
    e.update({.height = 8000, .width = 3600});
    open({e}, "g1");
    page()->view()->viewport()->repaint();
  }
  void sendWheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent wheel(QPointF(300, 300), viewport()->mapToGlobal(QPointF(300, 300)), QPoint(), angle, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport(), &wheel);
  }
  void sendPixels(QPoint pixels, Qt::ScrollPhase phase, ulong time) {
    QWheelEvent wheel(QPointF(300, 300), viewport()->mapToGlobal(QPointF(300, 300)), pixels, pixels, Qt::NoButton,
                      Qt::NoModifier, phase, false);
    wheel.setTimestamp(time);
    QApplication::sendEvent(viewport(), &wheel);
  }
  // One finger: pressed at the first point, moved through the others,
  // released `ms` after the press by the events' timestamps. False when the
  // release was not stamped.
  bool fingerDrag(const QList<QPoint> &path, ulong ms) {
    TouchClock clock(viewport(), ms);
    auto touch = QTest::touchEvent(viewport(), touchScreen(), false);
    touch.press(0, path.front(), viewport()).commit();
    for (qsizetype i = 1; i < path.size(); ++i) touch.move(0, path[i], viewport()).commit();
    touch.release(0, path.back(), viewport()).commit();
    return clock.stamped();
  }
};

TEST_F(PageGesturesTest, WheelStepsScrollSidewaysAndZoom) {
  openTall();
  struct Case {
    const char *name;
    double scaleBefore;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    double position, positionX, scale;
  };
  const Case cases[] = {
      {"a notch down scrolls 120", 1, {0, -120}, Qt::NoModifier, 120, 0, 1},
      {"with Shift sideways", 1, {0, -120}, Qt::ShiftModifier, 0, -120, 1},
      {"with Ctrl down it zooms out by 0.2 below 1", 1, {0, -120}, Qt::ControlModifier, 120, 0, 0.8},
      {"with Ctrl up from 2.5 it stays there", 2.5, {0, 120}, Qt::ControlModifier, 0, 0, 2.5},
      {"a huge delta is clamped", 1, {0, -2000000000}, Qt::NoModifier, em->geometry().paintHeight - em->geometry().contentHeight + 120,
       0, 1},
      {"up at the top stays at 0", 1, {0, 120}, Qt::NoModifier, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    em->setPositionY(0, true);
    em->setPositionX(0, true);
    em->setScale(c.scaleBefore, true);
    sendWheel(c.angle, c.modifiers);
    EXPECT_DOUBLE_EQ(em->geometry().position, c.position);
    EXPECT_DOUBLE_EQ(em->geometry().positionX, c.positionX);
    EXPECT_DOUBLE_EQ(em->geometry().scale, c.scale);
  }
}

TEST_F(PageGesturesTest, ScrollingPastTheBottomGrowsTheNote) {
  openTall();
  EditorMachine::delays().growth = 20;
  const int before = em->note().entity->height;
  sendWheel({0, -2000000000});
  EXPECT_TRUE(waitFor([&] { return em->note().entity->height > before; }));
  EditorMachine::delays() = {};
}

TEST_F(PageGesturesTest, TrackpadPixelsScrollAndAFastPanFlings) {
  openTall();
  em->setPositionY(4000, true);
  sendPixels({0, -10}, Qt::ScrollUpdate, 1000);
  EXPECT_DOUBLE_EQ(em->geometry().position, 4020);
  sendPixels({0, -60}, Qt::ScrollUpdate, 1010);
  EXPECT_DOUBLE_EQ(em->geometry().position, 4140);
  // Last minus first pan delta over 20 ms: 2.5 px/ms; the view flings on down.
  sendPixels({0, 0}, Qt::ScrollEnd, 1020);
  EXPECT_TRUE(page()->gestures()->isFlinging());
  EXPECT_GT(em->geometry().position, 4140);
  EXPECT_TRUE(waitFor([&] { return !page()->gestures()->isFlinging(); }));
}

TEST_F(PageGesturesTest, AFingerDragsTheTextLayerFourTimesAndAMouseDoesNot) {
  openTall();
  em->setPositionY(2000, true);
  auto touch = QTest::touchEvent(viewport(), touchScreen(), false);
  touch.press(0, {400, 400}, viewport()).commit();
  touch.move(0, {400, 390}, viewport()).commit();
  touch.move(0, {400, 380}, viewport()).commit();
  EXPECT_DOUBLE_EQ(em->geometry().position, 2080);
  // Sideways more than down: both ways.
  touch.move(0, {420, 379}, viewport()).commit();
  EXPECT_DOUBLE_EQ(em->geometry().position, 2084);
  EXPECT_DOUBLE_EQ(em->geometry().positionX, 0);  // at the left edge already
  touch.move(0, {380, 379}, viewport()).commit();
  EXPECT_DOUBLE_EQ(em->geometry().positionX, -160);
  touch.release(0, {380, 379}, viewport()).commit();
  EXPECT_TRUE(waitFor([&] { return !page()->gestures()->isFlinging(); }));
  const double settled = em->geometry().position;
  // A mouse drag selects text; the canvas stays.
  QTest::mousePress(viewport(), Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mouseMove(viewport(), QPoint(400, 200));
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(400, 200));
  EXPECT_DOUBLE_EQ(em->geometry().position, settled);
  EXPECT_EQ(page()->gestures()->pointerCount(), 0);
}

TEST_F(PageGesturesTest, AFastFlingGoesOnAndDiesWithItsPage) {
  openTall();
  em->setPositionY(6000, true);
  // 600 px down in 20 ms: the view moves on towards the top.
  QList<QPoint> path;
  for (int y = 50; y <= 650; y += 10) path << QPoint(400, y);
  ASSERT_TRUE(fingerDrag(path, 20));
  const double atRelease = em->geometry().position;
  ASSERT_TRUE(page()->gestures()->isFlinging());
  EXPECT_TRUE(waitFor([&] { return em->geometry().position < atRelease; }));
  // The page goes while the fling runs: nothing more happens.
  close();
  ASSERT_TRUE(testenv::runQueued());
}

TEST_F(PageGesturesTest, TwoFingersZoomAndPointsAtOneSpotWait) {
  openTall();
  auto touch = QTest::touchEvent(viewport(), touchScreen(), false);
  auto pinch = [&](QPoint a0, QPoint b0, QPoint a1, QPoint b1) {
    touch.press(0, a0, viewport()).press(1, b0, viewport()).commit();
    touch.move(0, a1, viewport()).move(1, b1, viewport()).commit();
  };
  auto lift = [&](QPoint a, QPoint b) { touch.release(0, a, viewport()).release(1, b, viewport()).commit(); };
  // 1 % apart at zoom 1: no step; 3 %: a step.
  pinch({300, 300}, {400, 300}, {300, 300}, {401, 300});
  EXPECT_DOUBLE_EQ(em->geometry().scale, 1);
  lift({300, 300}, {401, 300});
  pinch({300, 300}, {400, 300}, {300, 300}, {403, 300});
  EXPECT_NEAR(em->geometry().scale, 1.03, 1e-9);
  lift({300, 300}, {403, 300});
  // Two fingers at one spot: the first move apart only measures.
  em->setScale(1, true);
  pinch({300, 300}, {300, 300}, {300, 300}, {350, 300});
  EXPECT_DOUBLE_EQ(em->geometry().scale, 1);
  touch.move(0, {300, 300}, viewport()).move(1, {400, 300}, viewport()).commit();
  EXPECT_DOUBLE_EQ(em->geometry().scale, 2);
  lift({300, 300}, {400, 300});
  // A third finger starts neither scroll nor zoom.
  const double position = em->geometry().position, scale = em->geometry().scale;
  touch.press(0, {100, 100}, viewport()).press(1, {200, 100}, viewport()).press(2, {300, 100}, viewport()).commit();
  touch.move(0, {100, 300}, viewport()).move(1, {250, 300}, viewport()).move(2, {400, 300}, viewport()).commit();
  EXPECT_DOUBLE_EQ(em->geometry().position, position);
  EXPECT_DOUBLE_EQ(em->geometry().scale, scale);
}

TEST_F(PageGesturesTest, ThumbsShowTheViewAndDragIt) {
  openTall();
  ScrollThumb *v = page()->thumb(Qt::Vertical);
  ScrollThumb *h = page()->thumb(Qt::Horizontal);
  ASSERT_TRUE(v->isVisible() && h->isVisible());
  const double H = em->geometry().contentHeight, paint = em->geometry().paintHeight;
  EXPECT_EQ(v->width(), 12);
  EXPECT_EQ(v->height(), std::max(90, int(H / paint * H)));
  EXPECT_EQ(v->x(), page()->pageArea()->width() - 13);
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(6, 10));
  QTest::mouseMove(v, QPoint(6, 60));
  EXPECT_NEAR(em->geometry().position, 1.1 * 50 * (paint - H) / H, 1e-6);
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(6, 60));
  // The thumb follows the view.
  EXPECT_TRUE(waitFor([&] { return v->y() > 0; }));
  const double W = em->geometry().contentWidth, paintW = em->geometry().paintWidth;
  QTest::mousePress(h, Qt::LeftButton, {}, QPoint(10, 6));
  QTest::mouseMove(h, QPoint(30, 6));
  EXPECT_NEAR(em->geometry().positionX, -1.2 * 20 * (paintW - W) / W, 1e-6);
  QTest::mouseRelease(h, Qt::LeftButton, {}, QPoint(30, 6));
}

TEST_F(PageGesturesTest, ThePasswordPanelLiftsTheLockOnlyForTheSyncPassword) {
  Entity secret = entity("s1", "机密");
  secret.isSecret = true;
  open({secret}, "s1");
  NoteServices::of(*machine).sync().setMd5key(QStringLiteral("secret1"));
  RecordingToasts toasts;
  page()->setToastService(&toasts);
  LockPanel *panel = page()->lockPanel();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(page()->shownOverlays().endsWith("lock"));
  EXPECT_TRUE(waitFor([&] { return panel->field()->hasFocus(); }));
  // Keys reach neither the text nor the title meanwhile.
  const QString content = *em->note().entity->content;
  QTest::keyClicks(page()->textEditor(), "abc");
  EXPECT_EQ(*em->note().entity->content, content);

  QTest::keyClicks(panel->field(), "wrong");
  QTest::keyClick(panel->field(), Qt::Key_Return);
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
  EXPECT_EQ(toasts.shown[0].text, "密码错误, 请重试");
  EXPECT_EQ(panel->field()->text(), "wrong");
  EXPECT_TRUE(em->requests().isSecreting);

  panel->field()->clear();
  QTest::keyClicks(panel->field(), "secret1");
  QTest::mouseClick(panel->confirmButton(), Qt::LeftButton);
  EXPECT_FALSE(em->requests().isSecreting);
  EXPECT_TRUE(waitFor([&] { return !panel->isVisible() && page()->view()->isEnabled(); }));
  EXPECT_FALSE(page()->shownOverlays().contains("lock"));
}

TEST(VerifyMd5key, MatchesTheStoredDigestOnly) {
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  EXPECT_FALSE(NoteServices::of(m).sync().verifyMd5key(""));  // no stored digest
  NoteServices::of(m).sync().setMd5key(QStringLiteral("abc"));
  EXPECT_TRUE(NoteServices::of(m).sync().verifyMd5key("abc"));
  EXPECT_FALSE(NoteServices::of(m).sync().verifyMd5key("abd"));
  EXPECT_FALSE(NoteServices::of(m).sync().verifyMd5key(""));
  // A digest in another form is a damaged index: no password passes.
  file::useDataFolder(testenv::freshDir(QStringLiteral("damaged-digest")));
  file::writeFileBytes(QStringLiteral("db.json"), R"({"md5key":"900150983CD24FB0D6963F7D28E17F72"})");
  m.init();
  ASSERT_EQ(m.state().md5key, "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_FALSE(NoteServices::of(m).sync().verifyMd5key("abc"));
}
