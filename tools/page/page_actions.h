// The input actions korvane-page shares with the other page tools: clicks,
// key presses, typing, waits and presses on a control found by its tooltip,
// each through real input events on the window (never by calling the
// handler behind them), and the settle step run after every action.
//
//   --click "X,Y"        one left click at board point (X, Y)
//   --ctrl-click "X,Y"   Ctrl down, the click with Ctrl held, Ctrl up
//   --key LINE           "[MOD+]...Key_NAME": the modifier keys down, the key
//                        pressed and released, the modifier keys up
//   --keys TEXT          TEXT typed into the focused widget
//   --wait MS            the event loop runs MS milliseconds
//   --press TIP          a click at the centre of the topmost visible control
//                        whose tooltip (else caption, else accessible name)
//                        is TIP: a diagram canvas item or a widget
//   --wheel N[:Ctrl|:Shift]  N wheel notches at the page area's centre
//                        (negative: up), that modifier key held meanwhile
//   --touch "x1,y1;...;xn,yn@MS"  one finger pressed at the first window
//                        point, moved through the others in steps of at most
//                        10 px over MS ms, released at the last
//   --pinch "cx,cy,d1,d2"  two fingers d1 apart around window point (cx, cy),
//                        moved in ten steps to d2 apart, released
//   --thumb "v|h D"      that scroll thumb pressed at its centre, dragged D px
//   --password TEXT      TEXT typed into the access-password field, then "确定"
#pragma once
#include <QList>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QObject;
class QWidget;
class QWindow;

namespace page_actions {

struct Action {
  QString kind;  // the flag without "--"
  QString value;
  std::vector<QPointF> points;
};

// Points "x1,y1;x2,y2;..." (";" or spaces between points); none when any is
// not a finite number pair or there is none.
std::optional<std::vector<QPointF>> parsePoints(const QString &text);

enum class Parsed { notShared, ok, bad };
// Reads one shared action flag with its value into `out`; `error` names a bad
// value.
Parsed parse(const QString &flag, const QString &value, std::vector<Action> &out, QString &error);

// Where the actions act: the window, and board point → window point.
struct Target {
  QWidget *window = nullptr;
  std::function<QPoint(QPointF board)> boardToWindow;
};

// Runs one shared action; the error names what was missing (exit 2).
std::optional<QString> run(const Action &action, const Target &target);

// The pointer moved to window point `point` with no button down, as a user's
// hand brings it there before a press (hover state, handles under it).
void pointAt(QWindow *window, QPoint point);

// One key press and release per character into the focused widget; "\n" is
// Return, characters outside ASCII arrive as input-method commits.
void typeText(QWindow *window, const QString &text);

// Runs the event loop until done() or the deadline (5 s by default); true when done.
bool waitFor(const std::function<bool()> &done, int ms = 30000);

// Runs the event loop until no timer under 200 ms is pending on the
// application, its windows, `extraRoots` or anything under them, and no note
// is being read (at most
// `maxMs`). False when something was still pending; `pending` then names it.
bool settle(const QList<QObject *> &extraRoots, int maxMs = 5000, QString *pending = nullptr);

}  // namespace page_actions
