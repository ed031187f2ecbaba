#include "page_actions.h"

#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "rich_editor/core/key_names.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>
#include <cmath>

namespace page_actions {
namespace {

constexpr int kShortTimerMs = 200;

std::optional<QString> clickAt(QWidget *window, QPoint point, Qt::KeyboardModifiers modifiers) {
  QWindow *handle = window ? window->windowHandle() : nullptr;
  if (!handle) return QStringLiteral("no window to click in");
  if (!QRect(QPoint(0, 0), window->size()).contains(point))
    return QStringLiteral("the point (%1, %2) is outside the window").arg(point.x()).arg(point.y());
  QTest::mouseClick(handle, Qt::LeftButton, modifiers, point);
  return std::nullopt;
}

// ---- finding a control by its tooltip ------------------------------------------------

QString captionOf(const QWidget *w) {
  if (auto *b = qobject_cast<const QAbstractButton *>(w)) return QString(b->text()).remove(u'&');
  if (auto *l = qobject_cast<const QLabel *>(w)) return l->text();
  if (auto *g = qobject_cast<const QGroupBox *>(w)) return QString(g->title()).remove(u'&');
  return {};
}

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

int windowRank(QWidget *top) {
  if (top == QApplication::activePopupWidget()) return 3;
  if (top == QApplication::activeModalWidget()) return 2;
  if (top == QApplication::activeWindow()) return 1;
  return 0;
}

std::optional<StackKey> stackKey(QWidget *w) {
  if (!w) return std::nullopt;
  if (QWidget *parent = w->parentWidget(); parent && !w->isWindow()) {
    auto key = stackKey(parent);
    if (!key) return std::nullopt;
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
  auto key = stackKey(shown->viewport());
  if (!key) return std::nullopt;
  key->push_back(int(proxy->scene()->items(Qt::AscendingOrder).indexOf(proxy)));
  return key;
}

bool shown(const QWidget *w) {
  if (!w->isVisible()) return false;
  const QWidget *top = w->window();
  if (QGraphicsProxyWidget *proxy = top->graphicsProxyWidget()) return proxy->isVisible();
  return true;
}

struct Candidate {
  StackKey key;
  Place place;
};

std::optional<Place> findControl(const QString &tip) {
  std::optional<Candidate> best;
  auto offer = [&](StackKey key, std::optional<Place> place) {
    if (!place) return;
    if (!best || best->key < key) best = Candidate{std::move(key), *place};
  };
  for (QWidget *w : QApplication::allWidgets()) {
    if (!shown(w)) continue;
    if (auto *canvas = qobject_cast<DiagramEditorCanvas *>(w)) {
      if (const std::optional<QPointF> c = canvas->toolTipItemCentre(tip)) {
        // Items paint under the canvas's own child widgets.
        if (auto key = stackKey(canvas)) {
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
  QTest::sendKeyEvent(QTest::Press, window, Qt::Key(key), text, modifiers);
  QTest::sendKeyEvent(QTest::Release, window, Qt::Key(key), text, modifiers);
}

// ---- settling -----------------------------------------------------------------------

// A short timer of `o` or anything under it, named; none when there is none.
std::optional<QString> shortTimer(QObject *root) {
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher || !root) return std::nullopt;
  QList<QObject *> objects = root->findChildren<QObject *>();
  objects.prepend(root);
  for (QObject *o : objects) {
    for (const auto &t : dispatcher->registeredTimers(o)) {
      if (t.interval >= kShortTimerMs) continue;
      const QString name = o->objectName().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(o->objectName());
      return QStringLiteral("a %1 ms timer of %2%3").arg(t.interval).arg(QLatin1StringView(o->metaObject()->className()), name);
    }
  }
  return std::nullopt;
}

std::optional<QString> anyShortTimer(const QList<QObject *> &extraRoots) {
  QList<QObject *> roots = extraRoots;
  roots << QCoreApplication::instance() << QAbstractEventDispatcher::instance();
  for (QWidget *w : QApplication::topLevelWidgets()) roots << w;
  for (QObject *r : roots)
    if (auto t = shortTimer(r)) return t;
  return std::nullopt;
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

Parsed parse(const QString &flag, const QString &value, std::vector<Action> &out, QString &error) {
  static const QStringList kFlags{"--click", "--ctrl-click", "--key", "--keys", "--wait", "--press"};
  if (!kFlags.contains(flag)) return Parsed::notShared;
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
  }
  out.push_back(std::move(a));
  return Parsed::ok;
}

void typeText(QWindow *window, const QString &text) {
  for (const QChar ch : text) {
    if (ch == u'\n') {
      QTest::keyClick(window, Qt::Key_Return);
    } else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
      QTest::keyClick(window, ch.toLatin1());
    } else {
      // What an input method sends for a committed character.
      QInputMethodEvent commit;
      commit.setCommitString(QString(ch));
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
    if (!target.boardToWindow) return QStringLiteral("no page to click on");
    const QPoint p = target.boardToWindow(action.points.front());
    if (k == "click") return clickAt(target.window, p, Qt::NoModifier);
    QTest::simulateEvent(handle, true, Qt::Key_Control, Qt::NoModifier, {}, false);
    auto error = clickAt(target.window, p, Qt::ControlModifier);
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
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!t.hasExpired());
    return std::nullopt;
  }
  if (k == "press") {
    const std::optional<Place> place = findControl(action.value);
    if (!place) return QStringLiteral("no visible control with the tooltip \"%1\"").arg(action.value);
    return clickAt(place->window, place->point, Qt::NoModifier);
  }
  return QStringLiteral("unknown action %1").arg(k);
}

bool settle(const QList<QObject *> &extraRoots, int maxMs, QString *pending) {
  QDeadlineTimer deadline(maxMs);
  // Two quiet checks in a row: a posted event may start a timer.
  int quiet = 0;
  while (true) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::optional<QString> timer = anyShortTimer(extraRoots);
    quiet = timer ? 0 : quiet + 1;
    if (quiet >= 2) return true;
    if (deadline.hasExpired()) {
      if (pending && timer) *pending = *timer;
      return false;
    }
  }
}

}  // namespace page_actions
