/*
 * Checks the shared page actions at two levels: parse and parsePoints on plain strings, and whole
 * actions sent to a live 300 by 200 window. The fixture's run() takes a flag through parse, run
 * and settle in that order, so a window test looks at its results only after the event loop has
 * gone quiet. Recorder turns input into lines of text that are compared in order. Tests that need
 * real controls place child widgets on that same window, and the settle test needs only a bare
 * QObject.
 */
#include "page_actions.h"

#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Records what reaches it, one line per event.
class Recorder : public QWidget {
public:
  // Never cleared, so a test that runs two actions finds the events of both in this one list. Each
  // test has its own fixture and starts with it empty.
  QStringList events;

protected:
  void keyPressEvent(QKeyEvent *e) override { record("press", e); }
  void keyReleaseEvent(QKeyEvent *e) override { record("release", e); }
  // Releases are not recorded, so one click leaves one line.
  void mousePressEvent(QMouseEvent *e) override {
    events << QStringLiteral("mouse %1,%2%3")
                  .arg(e->position().x())
                  .arg(e->position().y())
                  .arg(e->modifiers() & Qt::ControlModifier ? " ctrl" : "");
  }

private:
  // The key is in hex and the suffixes have a fixed order, ctrl, shift, then the text in quotes: A
  // typed with Shift gives "press 41 shift 'A'". Expected strings must be built the same way.
  void record(const char *what, QKeyEvent *e) {
    QString line = QStringLiteral("%1 %2").arg(QLatin1StringView(what)).arg(e->key(), 0, 16);
    if (e->modifiers() & Qt::ControlModifier) line += " ctrl";
    if (e->modifiers() & Qt::ShiftModifier) line += " shift";
    if (!e->text().isEmpty()) line += " '" + e->text() + "'";
    events << line;
  }
};

class PageActions : public ::testing::Test {
protected:
  PageActions() {
    window.resize(300, 200);
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    window.setFocus();
    // Input sent before the window is exposed could be lost. This is EXPECT because the ASSERT
    // macros return from the function, which a constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  page_actions::Target target() {
    // The shift by (5, 5) makes a skipped conversion visible: board point (10, 20) must arrive at
    // window point (15, 25).
    return {&window, [](QPointF b) { return (b + QPointF(5, 5)).toPoint(); }};
  }
  // An empty result means the action ran, so tests write ASSERT_FALSE(run(...)) for success.
  std::optional<QString> run(const QString &flag, const QString &value) {
    std::vector<page_actions::Action> actions;
    QString error;
    EXPECT_EQ(page_actions::parse(flag, value, actions, error), page_actions::Parsed::ok) << error.toStdString();
    // front() on an empty vector is undefined; the returned text also makes the caller's
    // ASSERT_FALSE fail.
    if (actions.empty()) return QStringLiteral("not parsed");
    auto result = page_actions::run(actions.front(), target());
    // Settles even when the action returned an error, so nothing it started runs into the caller's
    // checks.
    EXPECT_TRUE(page_actions::settle({}));
    return result;
  }
  Recorder window;
};

TEST(PageActionsParse, RejectsBadValues) {
  struct Case {
    const char *flag, *value;
    page_actions::Parsed expected;
  };
  // Many rows sit on either side of a border: "Ctrl+Key_D" against "Ctrl+D", one click point
  // against two, and an empty value, which --press refuses and --keys accepts.
  const Case cases[] = {
      {"--click", "10,20", page_actions::Parsed::ok},
      {"--click", "10,20;30,40", page_actions::Parsed::bad},
      {"--ctrl-click", "x,1", page_actions::Parsed::bad},
      {"--click", "inf,1", page_actions::Parsed::bad},
      {"--key", "Ctrl+Key_D", page_actions::Parsed::ok},
      {"--key", "Ctrl+D", page_actions::Parsed::bad},
      {"--wait", "-5", page_actions::Parsed::bad},
      {"--wait", "250", page_actions::Parsed::ok},
      {"--press", "", page_actions::Parsed::bad},
      {"--keys", "", page_actions::Parsed::ok},
      {"--mode", "FLOW", page_actions::Parsed::notShared},
      {"--wheel", "3", page_actions::Parsed::ok},
      {"--wheel", "-2:Ctrl", page_actions::Parsed::ok},
      {"--wheel", "1:Alt", page_actions::Parsed::bad},
      {"--wheel", "99999999", page_actions::Parsed::bad},
      {"--touch", "1,2;3,4@300", page_actions::Parsed::ok},
      {"--touch", "1,2;3,4", page_actions::Parsed::bad},
      {"--touch", "1,2@-1", page_actions::Parsed::bad},
      {"--pinch", "600,400,100,150", page_actions::Parsed::ok},
      {"--pinch", "600,400,-1,150", page_actions::Parsed::bad},
      {"--pinch", "600,400,100", page_actions::Parsed::bad},
      {"--thumb", "v 40", page_actions::Parsed::ok},
      {"--thumb", "h:-25", page_actions::Parsed::ok},
      {"--thumb", "x 40", page_actions::Parsed::bad},
      {"--password", "secret", page_actions::Parsed::ok},
  };
  for (const Case &c : cases) {
    std::vector<page_actions::Action> out;
    QString error;
    // All rows share this check, so the message has to name the row that failed.
    EXPECT_EQ(page_actions::parse(c.flag, c.value, out, error), c.expected) << c.flag << " " << c.value;
  }
}

TEST(PageActionsParse, PointsTakeSemicolonsOrSpaces) {
  const auto a = page_actions::parsePoints("1,2;3,4");
  const auto b = page_actions::parsePoints("1,2 3,4");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), 2u);
}

TEST_F(PageActions, KeyHoldsItsModifierKeysAroundThePress) {
  ASSERT_FALSE(run("--key", "Ctrl+Shift+Key_D"));
  // Shift goes down first and comes up last although the flag names Ctrl first. A modifier's own
  // press already carries it, and its own release no longer does. With Ctrl held, D brings no
  // text.
  const QStringList expected{
      QStringLiteral("press %1 shift").arg(Qt::Key_Shift, 0, 16),
      QStringLiteral("press %1 ctrl shift").arg(Qt::Key_Control, 0, 16),
      QStringLiteral("press %1 ctrl shift").arg(Qt::Key_D, 0, 16),
      QStringLiteral("release %1 ctrl shift").arg(Qt::Key_D, 0, 16),
      QStringLiteral("release %1 shift").arg(Qt::Key_Control, 0, 16),
      QStringLiteral("release %1").arg(Qt::Key_Shift, 0, 16),
  };
  EXPECT_EQ(window.events, expected);
}

TEST_F(PageActions, PlainKeyCarriesTheTextItTypes) {
  ASSERT_FALSE(run("--key", "Shift+Key_A"));
  // Shift down, A down, A up, Shift up: the size is asserted so that index 1, the press of A,
  // exists.
  ASSERT_EQ(window.events.size(), 4);
  EXPECT_EQ(window.events[1], QStringLiteral("press %1 shift 'A'").arg(Qt::Key_A, 0, 16));
}

TEST_F(PageActions, CtrlClickIsAClickBetweenCtrlDownAndUp) {
  ASSERT_FALSE(run("--click", "10,20"));
  ASSERT_FALSE(run("--ctrl-click", "30,40"));
  const QStringList expected{
      QStringLiteral("mouse 15,25"),
      QStringLiteral("press %1 ctrl").arg(Qt::Key_Control, 0, 16),
      QStringLiteral("mouse 35,45 ctrl"),
      QStringLiteral("release %1").arg(Qt::Key_Control, 0, 16),
  };
  EXPECT_EQ(window.events, expected);
  // Board x 400 becomes window x 405, past the width of 300, so an error must come back.
  EXPECT_TRUE(run("--click", "400,10")) << "outside the window";
}

// As a user's hand does, the pointer comes to the point with no button down,
// and what the hover starts (a canvas marking the handle under it) runs,
// before the press.
TEST_F(PageActions, ClickHoversOverItsPointBeforeThePress) {
  struct Hover : QWidget {
    QStringList seen;
    bool marked = false;
    void mouseMoveEvent(QMouseEvent *e) override {
      if (e->buttons()) return;
      // Queued, so the mark is set only if the event loop runs between the move and the press; a
      // press sent straight after the move would record "unmarked".
      QMetaObject::invokeMethod(this, [this] { marked = true; }, Qt::QueuedConnection);
    }
    void mousePressEvent(QMouseEvent *e) override {
      seen << QStringLiteral("press %1,%2 %3").arg(e->position().x()).arg(e->position().y()).arg(marked ? "marked" : "unmarked");
    }
  };
  auto *hover = new Hover;
  // Without tracking, a widget gets moves only while a button is down, and the handler above
  // ignores those.
  hover->setMouseTracking(true);
  auto *layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(hover);
  // The layout resizes its child from the event loop. Once both sizes match, hover's coordinates
  // equal the window's and (40, 50) is seen as (45, 55).
  ASSERT_TRUE(QTest::qWaitFor([&] { return hover->size() == window.size(); }, 30000));
  ASSERT_FALSE(run("--click", "40,50"));
  EXPECT_EQ(hover->seen, QStringList{"press 45,55 marked"});
}

TEST_F(PageActions, KeysTypeIntoTheFocusedField) {
  auto *field = new QLineEdit(&window);
  field->show();
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 30000));
  // Mixes ASCII, sent as key presses, with characters that arrive as input-method commits, so both
  // ways of typing are covered in one field.
  ASSERT_FALSE(run("--keys", QStringLiteral("ab 中文")));
  EXPECT_EQ(field->text(), QStringLiteral("ab 中文"));
  EXPECT_TRUE(field->hasFocus());
}

TEST_F(PageActions, PressClicksTheTopmostShownControlWithTheTooltip) {
  QStringList clicked;
  auto button = [&](const QString &name, QRect geometry) {
    auto *b = new QPushButton(name, &window);
    b->setGeometry(geometry);
    // The "caption" button has no tooltip, so --press can find it only by falling back to its
    // text.
    b->setToolTip(name == "caption" ? QString() : QStringLiteral("删除"));
    QObject::connect(b, &QPushButton::clicked, [&clicked, name] { clicked << name; });
    b->show();
    return b;
  };
  button("under", {10, 10, 80, 30});
  // Overlaps "under" and lies above it, because later siblings stack on top.
  button("over", {20, 20, 80, 30});
  // Has the same tooltip but is hidden, so it must not be chosen.
  button("hidden", {150, 10, 80, 30})->hide();
  button("caption", {150, 100, 80, 30});
  ASSERT_FALSE(run("--press", QStringLiteral("删除")));
  ASSERT_FALSE(run("--press", QStringLiteral("caption")));
  EXPECT_EQ(clicked, (QStringList{"over", "caption"}));
  const auto missing = run("--press", QStringLiteral("没有"));
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->contains(QStringLiteral("没有")));
}

// A canvas with one foreground item that has a tooltip and counts its taps.
class TipPolicy : public PolicySet {
public:
  int taps = 0;
  Descriptors showCustomWidgetsOnCanvasForeground(const BuildContext &) override {
    DisplayItem item;
    item.box = QRectF(100, 50, 40, 20);
    item.tooltip = QStringLiteral("放大");
    item.onTap = [this] { ++taps; };
    Descriptors d;
    d.items.push_back(std::move(item));
    return d;
  }
};

TEST_F(PageActions, PressFindsACanvasItemByItsTooltip) {
  TipPolicy policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  auto *canvas = new DiagramEditorCanvas(policy, context.sharedModel(), context.sharedState(), &window);
  canvas->setGeometry(20, 20, 250, 150);
  canvas->show();
  ASSERT_FALSE(run("--press", QStringLiteral("放大")));
  // Waits for the tap, so one delivered later by the event loop still counts.
  EXPECT_TRUE(QTest::qWaitFor([&] { return policy.taps == 1; }, 30000));
}

TEST(PageActionsSettle, WaitsForShortTimersAndNamesOneThatNeverStops) {
  QObject owner;
  bool fired = false;
  // 150 ms is below settle's 200 ms limit, so settle has to wait for this timer to fire.
  QTimer::singleShot(150, &owner, [&] { fired = true; });
  EXPECT_TRUE(page_actions::settle({&owner}));
  EXPECT_TRUE(fired);

  // A child of owner, yet on the stack: declared later, it is destroyed first and leaves owner's
  // child list, so owner does not delete it.
  QTimer ticker(&owner);
  ticker.setObjectName(QStringLiteral("ticker"));
  ticker.start(20);
  QString pending;
  // A timer repeating every 20 ms is always pending; the 300 ms cap ends the wait, and the object
  // name identifies the timer.
  EXPECT_FALSE(page_actions::settle({&owner}, 300, &pending));
  EXPECT_TRUE(pending.contains(QStringLiteral("ticker"))) << pending.toStdString();
  // Still running, but at 500 ms it is over the limit and no longer holds settle up.
  ticker.setInterval(500);
  EXPECT_TRUE(page_actions::settle({&owner}));
}

}  // namespace
