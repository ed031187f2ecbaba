/*
 * Checks a stack of named routes that shows its pages in a QStackedWidget and tells observers
 * about changes. The fixture registers four routes whose pages carry the route's name as object
 * name, which is how shown() recognises the visible page, and pushes "/", so its tests begin with
 * one route and one log line. Other cases cover the shared key that leads to the attached router,
 * and factories or observers that throw.
 */
#include "ui_kit/router.h"
#include "ui_kit/router_ctrl.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Turns each notification into one line of text, so a test can compare the whole order of events.
// For push, pop and remove the second argument is the neighbouring route beneath, empty when there
// is none, as in "push / over "; didReplace() gets the new route first and the old one second.
struct Log : NavigatorObserver {
  QStringList lines;
  void didPush(const QString &r, const QString &p) override { lines << "push " + r + " over " + p; }
  void didPop(const QString &r, const QString &p) override { lines << "pop " + r + " to " + p; }
  void didRemove(const QString &r, const QString &p) override { lines << "remove " + r + " above " + p; }
  void didReplace(const QString &n, const QString &o) override { lines << "replace " + o + " by " + n; }
};

struct RouterFixture : ::testing::Test {
  // Declared before the router that is given its address, so it is built first and destroyed after
  // it.
  QStackedWidget stack;
  Router router{&stack};
  Log log;
  void SetUp() override {
    for (const char *name : {"/", "/settings", "/login", "/info"})
      router.addRoute(name, [name] {
        auto *page = new QLabel(name);
        page->setObjectName(name);
        return page;
      });
    // Added before the first push, so the log of each test opens with "push / over ".
    router.addObserver(&log);
    ASSERT_TRUE(router.pushNamed("/"));
  }
  QString shown() const { return stack.currentWidget() ? stack.currentWidget()->objectName() : QString(); }
};
}  // namespace

TEST_F(RouterFixture, PushPopAndReplaceTellTheObserver) {
  EXPECT_TRUE(router.pushNamed("/settings"));
  EXPECT_EQ(shown(), "/settings");
  EXPECT_TRUE(router.pushReplacementNamed("/login"));
  EXPECT_EQ(router.routeStack(), QStringList({"/", "/login"}));
  EXPECT_TRUE(router.pop());
  EXPECT_EQ(shown(), "/");
  EXPECT_EQ(log.lines, QStringList({"push / over ", "push /settings over /", "replace /settings by /login",
                                    "pop /login to /"}));
}

TEST_F(RouterFixture, PagesLiveOnlyWhileTheirRouteIsOnTheStack) {
  router.pushNamed("/settings");
  // A QPointer turns null when its object is deleted, so the page's end can be seen without
  // touching freed memory.
  QPointer<QWidget> page = router.currentPage();
  ASSERT_TRUE(page);
  router.pop();
  // No event loop runs here, so deletions put off with deleteLater() are carried out by hand
  // before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page);
  EXPECT_EQ(stack.count(), 1);
}

TEST_F(RouterFixture, UnknownRoutesAndTheLastRouteAreRefused) {
  EXPECT_FALSE(router.pushNamed("/nowhere"));
  EXPECT_FALSE(router.pushReplacementNamed("/nowhere"));
  EXPECT_FALSE(router.pop());
  EXPECT_FALSE(router.removeRoute("/"));
  EXPECT_EQ(router.routeStack(), QStringList({"/"}));
  EXPECT_EQ(shown(), "/");
  // The one line is the push from SetUp(): refused calls notify nobody.
  EXPECT_EQ(log.lines.size(), 1);
}

TEST_F(RouterFixture, PopUntilAndRemove) {
  router.pushNamed("/settings");
  router.pushNamed("/login");
  router.pushNamed("/info");
  EXPECT_TRUE(router.removeRoute("/login"));
  EXPECT_EQ(router.routeStack(), QStringList({"/", "/settings", "/info"}));
  EXPECT_EQ(log.lines.last(), "remove /login above /settings");
  // From "/", "/settings", "/info" this pops two routes one at a time, so the observer hears of
  // two pops and not of one jump.
  router.popUntil("/");
  EXPECT_EQ(router.routeStack(), QStringList({"/"}));
  EXPECT_EQ(log.lines.mid(log.lines.size() - 2),
            QStringList({"pop /info to /settings", "pop /settings to /"}));
  router.popUntil("/missing");  // stops at the last route
  EXPECT_EQ(router.currentRoute(), "/");
}

TEST(RouterCtrl, KeyReachesTheAttachedRouterWhileItLives) {
  // Both calls have to give the same object, or a router attached through one would not be found
  // through the other.
  EXPECT_EQ(&RouterCtrl::navigatorKey(), &RouterCtrl::navigatorKey());
  {
    QStackedWidget stack;
    Router router(&stack);
    router.addRoute("/", [] { return new QWidget; });
    RouterCtrl::navigatorKey().attach(&router);
    ASSERT_EQ(RouterCtrl::navigatorKey().currentState(), &router);
    RouterCtrl::navigatorKey().currentState()->pushNamed("/");
    EXPECT_EQ(router.currentRoute(), "/");
  }
  // The router was destroyed at the end of the block, and the key now gives null instead of a
  // dangling pointer.
  EXPECT_EQ(RouterCtrl::navigatorKey().currentState(), nullptr);
}

TEST_F(RouterFixture, AFailingFactoryOrObserverLeavesTheStackWhole) {
  router.addRoute("/broken", []() -> QWidget * { throw std::runtime_error("page failed"); });
  struct Throwing : NavigatorObserver {
    void didPush(const QString &, const QString &) override { throw std::runtime_error("observer failed"); }
  } throwing;
  // The log is taken out and added again so that it comes after the throwing observer; told first,
  // it would show nothing about what happens after a throw.
  router.removeObserver(&log);
  router.addObserver(&throwing);
  router.addObserver(&log);

  // A factory that throws counts as a refused route: the call returns false, the exception does
  // not reach the caller and the old page stays.
  EXPECT_FALSE(router.pushNamed("/broken"));
  EXPECT_FALSE(router.pushReplacementNamed("/broken"));
  EXPECT_EQ(router.routeStack(), QStringList({"/"}));
  EXPECT_EQ(shown(), "/");

  // An observer that throws does not keep the next one from hearing of the push.
  EXPECT_TRUE(router.pushNamed("/settings"));
  EXPECT_EQ(shown(), "/settings");
  EXPECT_EQ(log.lines.last(), "push /settings over /");
  // The throwing observer is local to this test, while the router belongs to the fixture and lives
  // longer, so it is unregistered before it goes out of scope.
  router.removeObserver(&throwing);
}
