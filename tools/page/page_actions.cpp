/*
 * Turns action flags into synthetic mouse, key, wheel and touch input on a real window, and waits
 * for the program to come to rest. parse checks a flag's value and queues an Action; run later
 * replays it, reading the raw value again and relying on parse for its form and points. Clicks on
 * the page go through the caller's boardToWindow, while "press" searches the widgets of the whole
 * application for a label and clicks the topmost match. run does not wait for the effects of an
 * action; that is the work of settle and waitFor, which keep the event loop turning.
 */
#include "page_actions.h"

#include "base/job.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "rich_editor/core/key_names.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

namespace page_actions {
namespace {

// Timers with a shorter interval count as unfinished work. Without a limit, one slow repeating
// timer would keep settle from ever finding quiet.
constexpr int kShortTimerMs = 200;

}  // namespace

// The events are processed here so that enter and hover handling is done before a press that
// follows.
void pointAt(QWindow *window, QPoint point) {
  QTest::mouseMove(window, point);
  QCoreApplication::processEvents();
}

namespace {

// Bounds are those of the window from 0: in an 800 px wide window, x = 799 is accepted and 800 is
// not. A widget has no handle until its native window exists, which gives an error as well.
std::optional<QString> clickAt(QWidget *window, QPoint point, Qt::KeyboardModifiers modifiers) {
  QWindow *handle = window ? window->windowHandle() : nullptr;
  if (!handle) return QStringLiteral("no window to click in");
  if (!QRect(QPoint(0, 0), window->size()).contains(point))
    return QStringLiteral("the point (%1, %2) is outside the window").arg(point.x()).arg(point.y());
  pointAt(handle, point);
  QTest::mouseClick(handle, Qt::LeftButton, modifiers, point);
  return std::nullopt;
}

// ---- finding a control by its tooltip ------------------------------------------------

QString captionOf(const QWidget *w) {
  // "&" marks a mnemonic, so a button "&Save" is found as "Save". A QLabel's text is compared as
  // it stands.
  if (auto *b = qobject_cast<const QAbstractButton *>(w)) return QString(b->text()).remove(u'&');
  if (auto *l = qobject_cast<const QLabel *>(w)) return l->text();
  if (auto *g = qobject_cast<const QGroupBox *>(w)) return QString(g->title()).remove(u'&');
  return {};
}

// The first text that is not empty wins: a button with a tooltip can be found by that tooltip
// only, not by its caption.
QString labelOf(const QWidget *w) {
  if (!w->toolTip().isEmpty()) return w->toolTip();
  const QString caption = captionOf(w);
  if (!caption.isEmpty()) return caption;
  return w->accessibleName();
}

// Where a widget is shown: the real window and the widget's point in it,
// through the graphics views that host proxied widgets.
struct Place {
  QWidget *window = nullptr;
  QPoint point;
};

// Each turn maps the point to the top of its widget tree. If that top is embedded in a graphics
// scene, the search goes on from the viewport of a view showing the scene, until a real window is
// reached. For example (10, 5) in a panel placed at (100, 50) becomes (110, 55) in a view showing
// the scene unscaled from its origin. With several visible views the last is used; a hidden proxy
// or more than eight levels give nothing.
std::optional<Place> placeOf(QWidget *w, QPointF local) {
  for (int depth = 0; w && depth < 8; ++depth) {
    QWidget *top = w->window();
    const QPointF inTop = w->mapTo(top, local);
    QGraphicsProxyWidget *proxy = top->graphicsProxyWidget();
    if (!proxy) return Place{top, inTop.toPoint()};
    if (!proxy->isVisible() || !proxy->scene()) return std::nullopt;
    const QPointF scenePoint = proxy->mapToScene(inTop);
    QGraphicsView *shown = nullptr;
    for (QGraphicsView *v : proxy->scene()->views())
      if (v->isVisible()) shown = v;
    if (!shown) return std::nullopt;
    w = shown->viewport();
    local = shown->mapFromScene(scenePoint);
  }
  return std::nullopt;
}

// Stacking key: windows by rank, then each step down the widget tree (later
// siblings paint over earlier ones), through proxies by their scene order. A
// longer key under the same prefix lies on top of it.
using StackKey = std::vector<int>;

// The order of the tests matters: a modal dialog is often the active window too and must get 2,
// not 1.
int windowRank(QWidget *top) {
  if (top == QApplication::activePopupWidget()) return 3;
  if (top == QApplication::activeModalWidget()) return 2;
  if (top == QApplication::activeWindow()) return 1;
  return 0;
}

// Keys compare element by element, so the first difference decides. In the active window, child 2
// has {1, 2} and its own first child {1, 2, 0}; both lie above {1, 1, 5}, whatever that one's
// depth. A child that is a window, such as a dialog with a parent, starts a new key from its rank.
std::optional<StackKey> stackKey(QWidget *w) {
  if (!w) return std::nullopt;
  if (QWidget *parent = w->parentWidget(); parent && !w->isWindow()) {
    auto key = stackKey(parent);
    if (!key) return std::nullopt;
    // The index counts all child objects, not just widgets; only the order matters, and raise()
    // moves a widget to the end of this list.
    key->push_back(int(parent->children().indexOf(w)));
    return key;
  }
  QGraphicsProxyWidget *proxy = w->graphicsProxyWidget();
  if (!proxy) return StackKey{windowRank(w)};
  if (!proxy->scene()) return std::nullopt;
  QGraphicsView *shown = nullptr;
  for (QGraphicsView *v : proxy->scene()->views())
    if (v->isVisible()) shown = v;
  if (!shown) return std::nullopt;
  // An embedded window continues the key of the viewport that shows it, so it is ranked inside the
  // hosting window and not as a window of its own.
  auto key = stackKey(shown->viewport());
  if (!key) return std::nullopt;
  // Ascending order lists the bottom item first, so a higher index lies further up.
  key->push_back(int(proxy->scene()->items(Qt::AscendingOrder).indexOf(proxy)));
  return key;
}

bool shown(const QWidget *w) {
  if (!w->isVisible()) return false;
  const QWidget *top = w->window();
  // An embedded window can be visible while its proxy is hidden. Only the nearest proxy is asked
  // here; placeOf checks those further out.
  if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) return proxy->isVisible();
  return true;
}

struct Candidate {
  StackKey key;
  Place place;
};

// Tries all widgets and keeps the match with the greatest stacking key, so a button in an open
// popup wins over one with the same label in the window below. On equal keys the first found
// stays. Matches that placeOf cannot bring to a real window are dropped.
std::optional<Place> findControl(const QString &tip) {
  std::optional<Candidate> best;
  auto offer = [&](StackKey key, std::optional<Place> place) {
    if (!place) return;
    if (!best || best->key < key) best = Candidate{std::move(key), *place};
  };
  for (QWidget *w : QApplication::allWidgets()) {
    if (!shown(w)) continue;
    if (auto *canvas = qobject_cast<DiagramEditorCanvas *>(w)) {
      // The canvas's own items are not widgets and would not turn up in allWidgets, so the canvas
      // is asked for them.
      if (const std::optional<QPointF> c = canvas->toolTipItemCentre(tip)) {
        // Items paint under the canvas's own child widgets.
        if (auto key = stackKey(canvas)) {
          // With -1 appended the item sorts above the bare canvas, whose key is a prefix of it,
          // and below child 0.
          key->push_back(-1);
          offer(*key, placeOf(canvas, *c));
        }
      }
    }
    if (labelOf(w) != tip) continue;
    if (auto key = stackKey(w)) offer(*key, placeOf(w, QRectF(w->rect()).center()));
  }
  if (!best) return std::nullopt;
  return best->place;
}

// ---- keys ---------------------------------------------------------------------------

// The modifier keys go down before the key and come up after it, each
// carrying the state before it as the platform reports it.
void pressKey(QWindow *window, int key, Qt::KeyboardModifiers modifiers) {
  const QString text = document_keyboard_handler::usKeyText(key, modifiers);
  // sendKeyEvent itself sends the modifier keys, down in the Press call and up in the Release
  // call, so none are sent here.
  QTest::sendKeyEvent(QTest::Press, window, Qt::Key(key), text, modifiers);
  QTest::sendKeyEvent(QTest::Release, window, Qt::Key(key), text, modifiers);
}

// ---- settling -----------------------------------------------------------------------

// A short timer of `o` or anything under it, named; none when there is none.
std::optional<QString> shortTimer(QObject *root) {
  // A thread without a dispatcher has no timers to list.
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher || !root) return std::nullopt;
  // A QTimer registers under itself, not under its owner, so the whole tree below the root has to
  // be asked.
  QList<QObject *> objects = root->findChildren<QObject *>();
  objects.prepend(root);
  for (QObject *o : objects) {
    for (const auto &t : dispatcher->registeredTimers(o)) {
      // The interval is compared, not the time left: a 300 ms timer about to fire does not count.
      if (t.interval >= kShortTimerMs) continue;
      const QString name = o->objectName().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(o->objectName());
      return QStringLiteral("a %1 ms timer of %2%3").arg(t.interval).arg(QLatin1StringView(o->metaObject()->className()), name);
    }
  }
  return std::nullopt;
}

std::optional<QString> anyShortTimer(const QList<QObject *> &extraRoots) {
  QList<QObject *> roots = extraRoots;
  // QTimer::singleShot keeps its helper objects under the dispatcher, outside the widget trees, so
  // the dispatcher is a root too.
  roots << QCoreApplication::instance() << QAbstractEventDispatcher::instance();
  for (QWidget *w : QApplication::topLevelWidgets()) roots << w;
  for (QObject *r : roots)
    if (auto t = shortTimer(r)) return t;
  // A note still being read or decoded (a long stroke list arrives after the page).
  if (jobs::activeCount(jobs::Pool::noteRead) > 0) return QStringLiteral("a note read");
  return std::nullopt;
}

// ---- pointers through the window ---------------------------------------------------

// The visible widget of that object name in the window, and its centre in
// window coordinates.
QWidget *namedWidget(QWidget *window, const QString &name) {
  for (QWidget *w : window->findChildren<QWidget *>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

QPoint centreIn(QWidget *window, QWidget *w) { return w->mapTo(window, w->rect().center()); }

// Runs the event loop until `ms` passed since `clock` started.
void waitUntil(const QElapsedTimer &clock, qint64 ms) {
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

QPointingDevice *touchScreen() {
  // Created on first use and then shared by touch and pinch, so that repeated gestures do not
  // register a new device each time.
  static QPointingDevice *device = QTest::createTouchDevice();
  return device;
}

// Points from `a` to `b` at most `step` apart (without `a`).
std::vector<QPointF> steps(QPointF a, QPointF b, double step) {
  // A length of 25 with step 10 gives ceil(2.5) = 3 points, at 1/3, 2/3 and the end. Equal points
  // still give one, the end itself, so a caller gets at least one move.
  const int n = std::max(1, int(std::ceil(QLineF(a, b).length() / step)));
  std::vector<QPointF> out;
  for (int k = 1; k <= n; ++k) out.push_back(a + (b - a) * (double(k) / n));
  return out;
}

std::optional<QString> wheel(QWidget *window, const QString &value) {
  const QStringList parts = value.split(u':');
  const int notches = parts[0].toInt();
  const QString modifier = parts.value(1);
  const Qt::Key key = modifier == "Ctrl" ? Qt::Key_Control : Qt::Key_Shift;
  const Qt::KeyboardModifiers mods = modifier.isEmpty() ? Qt::NoModifier
                                     : modifier == "Ctrl" ? Qt::ControlModifier
                                                          : Qt::ShiftModifier;
  QWidget *area = namedWidget(window, QStringLiteral("pageArea"));
  if (!area) return QStringLiteral("no page area shown");
  QWindow *handle = window->windowHandle();
  const QPoint at = centreIn(window, area);
  // The modifier goes down without itself in the state and comes up with it, as a keyboard reports
  // it. The wheel events carry it separately in `mods`.
  if (!modifier.isEmpty()) QTest::simulateEvent(handle, true, key, Qt::NoModifier, {}, false);
  for (int i = 0; i < std::abs(notches); ++i) {
    // A notch down (positive N) turns the wheel towards the user.
    QWheelEvent event(at, handle->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(handle, &event);
    QCoreApplication::processEvents();
  }
  if (!modifier.isEmpty()) QTest::simulateEvent(handle, false, key, mods, {}, false);
  return std::nullopt;
}

std::optional<QString> touch(QWidget *window, const Action &action) {
  QWindow *handle = window->windowHandle();
  std::vector<QPointF> path{action.points.front()};
  // steps leaves out its start, so a corner between two legs is not sent twice.
  for (size_t i = 1; i < action.points.size(); ++i)
    for (QPointF p : steps(action.points[i - 1], action.points[i], 10)) path.push_back(p);
  const int ms = action.value.section(u'@', 1).toInt();
  auto seq = QTest::touchEvent(handle, touchScreen(), false);
  QElapsedTimer clock;
  clock.start();
  seq.press(0, path.front().toPoint(), handle).commit();
  for (size_t i = 1; i < path.size(); ++i) {
    // Moves are spread evenly over the time: with five points and 100 ms they come at 20, 40, 60
    // and 80, and the release at 100. The product is taken in 64 bits because a long path times
    // 60000 would not fit an int.
    waitUntil(clock, qint64(ms) * qint64(i) / qint64(path.size()));
    seq.move(0, path[i].toPoint(), handle).commit();
  }
  waitUntil(clock, ms);
  seq.release(0, path.back().toPoint(), handle).commit();
  return std::nullopt;
}

// Needs the four numbers cx, cy, d1, d2 that parse has checked. The fingers lie level on both
// sides of the centre: "200,100,40,140" starts them at x = 180 and 220, moves them to 175 and 225
// first, and ends at 130 and 270.
std::optional<QString> pinch(QWidget *window, const std::vector<double> &v) {
  QWindow *handle = window->windowHandle();
  const QPointF c(v[0], v[1]);
  auto at = [&](double d, int finger) { return (c + QPointF(finger == 0 ? -d / 2 : d / 2, 0)).toPoint(); };
  auto seq = QTest::touchEvent(handle, touchScreen(), false);
  // Both fingers go into one commit, so they arrive as a single two-finger event and not as one
  // finger followed by another.
  seq.press(0, at(v[2], 0), handle).press(1, at(v[2], 1), handle).commit();
  for (int k = 1; k <= 10; ++k) {
    const double d = v[2] + (v[3] - v[2]) * k / 10.0;
    seq.move(0, at(d, 0), handle).move(1, at(d, 1), handle).commit();
  }
  seq.release(0, at(v[3], 0), handle).release(1, at(v[3], 1), handle).commit();
  return std::nullopt;
}

std::optional<QString> thumb(QWidget *window, const QString &value) {
  const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s:,]+")), Qt::SkipEmptyParts);
  const bool vertical = parts.value(0) == "v";
  QWidget *w = namedWidget(window, vertical ? QStringLiteral("vThumb") : QStringLiteral("hThumb"));
  if (!w) return QStringLiteral("no %1 scroll thumb shown").arg(vertical ? "vertical" : "horizontal");
  QWindow *handle = window->windowHandle();
  const QPoint start = centreIn(window, w);
  const double by = parts.value(1).toDouble();
  const QPointF end = QPointF(start) + (vertical ? QPointF(0, by) : QPointF(by, 0));
  pointAt(handle, start);
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
  // Small moves with the events handled in between let the thumb follow as in a real drag. A
  // distance of 0 still sends one move.
  for (QPointF p : steps(start, end, 10)) {
    QTest::mouseMove(handle, p.toPoint());
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, end.toPoint());
  return std::nullopt;
}

// Both widgets must be there before anything is typed, and a field that is no QLineEdit counts as
// missing.
std::optional<QString> password(QWidget *window, const QString &text) {
  auto *field = qobject_cast<QLineEdit *>(namedWidget(window, QStringLiteral("passwordField")));
  QWidget *confirm = namedWidget(window, QStringLiteral("passwordConfirm"));
  if (!field || !confirm) return QStringLiteral("no password panel shown");
  QWindow *handle = window->windowHandle();
  if (auto error = clickAt(window, centreIn(window, field), Qt::NoModifier)) return error;
  // The focus has to reach the field first: typeText sends characters outside ASCII to the focus
  // object.
  QCoreApplication::processEvents();
  typeText(handle, text);
  return clickAt(window, centreIn(window, confirm), Qt::NoModifier);
}

}  // namespace

std::optional<std::vector<QPointF>> parsePoints(const QString &text) {
  static const QRegularExpression separator(QStringLiteral("[;\\s]+"));
  std::vector<QPointF> out;
  for (const QString &part : text.split(separator, Qt::SkipEmptyParts)) {
    const QStringList xy = part.split(u',');
    if (xy.size() != 2) return std::nullopt;
    bool okX = false, okY = false;
    const double x = xy[0].trimmed().toDouble(&okX), y = xy[1].trimmed().toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    out.emplace_back(x, y);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// A flag from elsewhere gives notShared and leaves `out` and `error` alone; a bad value sets
// `error` and queues nothing; only ok appends an action.
Parsed parse(const QString &flag, const QString &value, std::vector<Action> &out, QString &error) {
  static const QStringList kFlags{"--click", "--ctrl-click", "--key",   "--keys",  "--wait",
                                  "--press", "--wheel",      "--touch", "--pinch", "--thumb", "--password"};
  if (!kFlags.contains(flag)) return Parsed::notShared;
  // The kind is the flag without its two dashes, the very text run compares with, so a new flag
  // needs its branch there under that name.
  Action a{flag.mid(2), value, {}};
  if (flag == "--click" || flag == "--ctrl-click") {
    const auto points = parsePoints(value);
    if (!points || points->size() != 1) {
      error = flag + " takes one point \"X,Y\"";
      return Parsed::bad;
    }
    a.points = *points;
  } else if (flag == "--key") {
    if (!document_keyboard_handler::parseKeySpec(value)) {
      error = "--key takes \"[MOD+]...Key_NAME\", not " + value;
      return Parsed::bad;
    }
  } else if (flag == "--wait") {
    bool ok = false;
    const int ms = value.toInt(&ok);
    if (!ok || ms < 0) {
      error = "--wait takes milliseconds";
      return Parsed::bad;
    }
  } else if (flag == "--press" && value.isEmpty()) {
    error = "--press takes a tooltip";
    return Parsed::bad;
  } else if (flag == "--wheel") {
    static const QRegularExpression form(QStringLiteral("^-?\\d{1,4}(:Ctrl|:Shift)?$"));
    if (!form.match(value).hasMatch()) {
      error = "--wheel takes N[:Ctrl|:Shift]";
      return Parsed::bad;
    }
  } else if (flag == "--touch") {
    const auto points = parsePoints(value.section(u'@', 0, 0));
    bool ok = false;
    const int ms = value.section(u'@', 1).toInt(&ok);
    // A single point is accepted and makes a press held for MS. A second "@" ends up in the time
    // and fails as a number.
    if (!points || !ok || ms < 0 || ms > 60000 || !value.contains(u'@')) {
      error = "--touch takes \"x1,y1;...;xn,yn@MS\"";
      return Parsed::bad;
    }
    a.points = *points;
  } else if (flag == "--pinch") {
    const QStringList parts = value.split(u',');
    bool ok = parts.size() == 4;
    for (const QString &p : parts) {
      bool one = false;
      const double d = p.trimmed().toDouble(&one);
      ok = ok && one && std::isfinite(d);
    }
    // The count is tested first, so parts[2] and parts[3] are read only when there are four.
    if (!ok || parts[2].toDouble() < 0 || parts[3].toDouble() < 0) {
      error = "--pinch takes \"cx,cy,d1,d2\"";
      return Parsed::bad;
    }
  } else if (flag == "--thumb") {
    static const QRegularExpression form(QStringLiteral("^[vh][\\s:,]+-?\\d+(\\.\\d+)?$"));
    if (!form.match(value.trimmed()).hasMatch()) {
      error = "--thumb takes \"v|h D\"";
      return Parsed::bad;
    }
  }
  // "--keys" and "--password" get here with any text, even an empty one.
  out.push_back(std::move(a));
  return Parsed::ok;
}

void typeText(QWindow *window, const QString &text) {
  for (const QChar ch : text) {
    if (ch == u'\n') {
      QTest::keyClick(window, Qt::Key_Return);
    } else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
      // Printable ASCII goes as key clicks; other characters except the line break, a tab
      // included, go as input method commits.
      QTest::keyClick(window, ch.toLatin1());
    } else {
      // What an input method sends for a committed character.
      QInputMethodEvent commit;
      commit.setCommitString(QString(ch));
      // With nothing focused the character is dropped without an error.
      if (QObject *target = QGuiApplication::focusObject()) QCoreApplication::sendEvent(target, &commit);
    }
    QCoreApplication::processEvents();
  }
}

std::optional<QString> run(const Action &action, const Target &target) {
  QWindow *handle = target.window ? target.window->windowHandle() : nullptr;
  if (!handle) return QStringLiteral("no window");
  const QString &k = action.kind;
  if (k == "click" || k == "ctrl-click") {
    // Only the two page clicks need this mapping; the other kinds work without a page.
    if (!target.boardToWindow) return QStringLiteral("no page to click on");
    const QPoint p = target.boardToWindow(action.points.front());
    if (k == "click") return clickAt(target.window, p, Qt::NoModifier);
    QTest::simulateEvent(handle, true, Qt::Key_Control, Qt::NoModifier, {}, false);
    auto error = clickAt(target.window, p, Qt::ControlModifier);
    // Ctrl is released before the error is returned, so a click that missed the window does not
    // leave it held for the next action.
    QTest::simulateEvent(handle, false, Qt::Key_Control, Qt::ControlModifier, {}, false);
    return error;
  }
  if (k == "key") {
    const auto spec = document_keyboard_handler::parseKeySpec(action.value);
    if (!spec) return QStringLiteral("not a key press: %1").arg(action.value);
    pressKey(handle, spec->key, spec->modifiers);
    return std::nullopt;
  }
  if (k == "keys") {
    typeText(handle, action.value);
    return std::nullopt;
  }
  if (k == "wait") {
    QDeadlineTimer t(action.value.toInt());
    do {
      // The body comes before the test, so even "--wait 0" handles pending events once.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!t.hasExpired());
    return std::nullopt;
  }
  if (k == "wheel") return wheel(target.window, action.value);
  if (k == "touch") return touch(target.window, action);
  if (k == "pinch") {
    std::vector<double> v;
    for (const QString &p : action.value.split(u',')) v.push_back(p.trimmed().toDouble());
    return pinch(target.window, v);
  }
  if (k == "thumb") return thumb(target.window, action.value);
  if (k == "password") return password(target.window, action.value);
  if (k == "press") {
    const std::optional<Place> place = findControl(action.value);
    if (!place) return QStringLiteral("no visible control with the tooltip \"%1\"").arg(action.value);
    // The click goes to the window the control was found in, which may be a dialog and not
    // target.window.
    return clickAt(place->window, place->point, Qt::NoModifier);
  }
  return QStringLiteral("unknown action %1").arg(k);
}

bool waitFor(const std::function<bool()> &done, int ms) {
  QDeadlineTimer t(ms);
  // The condition is tested before the deadline, so one that already holds succeeds even with 0
  // ms.
  while (!done()) {
    if (t.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

bool settle(const QList<QObject *> &extraRoots, int maxMs, QString *pending) {
  QDeadlineTimer deadline(maxMs);
  // Two quiet checks in a row: a posted event may start a timer.
  int quiet = 0;
  while (true) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::optional<QString> timer = anyShortTimer(extraRoots);
    // Any short timer or running note read sets the count back to 0: quiet, busy, quiet, quiet
    // returns true on the fourth check.
    quiet = timer ? 0 : quiet + 1;
    if (quiet >= 2) return true;
    if (deadline.hasExpired()) {
      // `pending` is set only if the last check found something; a deadline hit after a first
      // quiet check leaves it as it was.
      if (pending && timer) *pending = *timer;
      return false;
    }
  }
}

}  // namespace page_actions
