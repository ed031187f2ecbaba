/*
 * Plays mouse gestures on the note list and then describes the list as JSON. parse turns options
 * into steps, run plays them one after another through the list's viewport, and dump reports the
 * rows as they then stand. The drops array links the last two: run appends one entry for each drag
 * it carries through, and dump puts the array into its result unchanged. run stops at the first
 * step it can't play, so entries of earlier drags stay in the array.
 */
#include "nav_shot.h"
#include "settings_shot.h"

#include "dataMachine/machine.h"
#include "pages/home_page.h"
#include "ui_kit/dialog_service.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/menu_drawer.h"
#include "widgets/user_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace navshot {
namespace {

// Sends one event straight to w and returns once it has been handled. buttons is the state after
// the event, as Qt defines it: the left button on a press, none on its release, and the left
// button again on moves that are part of a drag. A move names no button as its cause.
void mouse(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
  const QPointF global = w->mapToGlobal(QPointF(at));
  QMouseEvent e(type, QPointF(at), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Null without a home page or a drawer; run turns that into an error, dump into empty row lists.
FoldList *listOf(HomePage *home) {
  MenuDrawer *d = home ? home->view()->left()->drawer() : nullptr;
  return d ? d->list() : nullptr;
}

void clickWidget(QWidget *w) {
  const QPoint at(w->width() / 2, w->height() / 2);
  mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The dialog on top: its title, texts (options without their marks) and buttons.
QJsonValue describeDialog(QWidget *layer) {
  // JSON null tells "no dialog" apart from a dialog that has neither title nor texts.
  if (!layer) return QJsonValue::Null;
  QString title;
  QJsonArray texts, buttons;
  if (auto *t = layer->findChild<QLabel *>(QStringLiteral("dialogTitle")); t && t->isVisibleTo(layer)) title = t->text();
  for (const QString &t : settingsshot::dialogTexts(layer)) texts.append(t);
  QList<QAbstractButton *> all = layer->findChildren<QAbstractButton *>();
  // findChildren follows the object tree, not the screen, so the buttons are sorted by position
  // within the layer: top to bottom, then left to right. Buttons at (200,50), (100,50) and (10,20)
  // come out as (10,20), (100,50), (200,50).
  std::stable_sort(all.begin(), all.end(), [layer](QAbstractButton *a, QAbstractButton *b) {
    const QPoint pa = a->mapTo(layer, QPoint()), pb = b->mapTo(layer, QPoint());
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  for (QAbstractButton *b : all) {
    if (!b->isVisibleTo(layer) || b->text().isEmpty() || b->objectName() == QLatin1String("closeButton")) continue;
    // An option's mark is its first two characters. Options join the same array as the dialog's
    // own texts, after them.
    if (b->objectName() == QLatin1String("dialogOption")) texts.append(b->text().mid(2));
    else buttons.append(b->text());
  }
  return QJsonObject{{"title", title}, {"texts", texts}, {"buttons", buttons}};
}

// home must not be null. run gets here only after listOf found a list, which already needs a home
// page.
QWidget *topDialog(HomePage *home) {
  auto *overlay = dynamic_cast<DialogOverlay *>(home->context().dialogs);
  return overlay ? overlay->topLayer() : nullptr;
}

}  // namespace

std::optional<QString> parse(const QString &key, const QString &value, QList<Step> &steps) {
  if (key == QLatin1String("--expand")) {
    if (value.isEmpty()) return QStringLiteral("--expand takes a note id");
    steps.append({Step::expand, value, {}, false});
    return QString();
  }
  if (key == QLatin1String("--drag")) {
    const QStringList parts = value.split(QLatin1Char(':'));
    // "7:all" and "7:9:child" pass; "7", ":9", "7:" and "7:9:x" are refused. Nothing is appended
    // to steps on an error.
    if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty() || parts[1].isEmpty() ||
        (parts.size() == 3 && parts[2] != QLatin1String("child")))
      return QStringLiteral("--drag is ID:TARGET[:child]");
    steps.append({Step::drag, parts[0], parts[1], parts.size() == 3});
    return QString();
  }
  return std::nullopt;
}

QString run(HomePage *home, const QList<Step> &steps, const std::function<void(int)> &wait, QJsonArray &drops) {
  for (const Step &step : steps) {
    FoldList *list = listOf(home);
    if (!list) return QStringLiteral("the left column is not shown");
    // Looked up and refreshed anew for each step, because an earlier step may have changed the
    // rows and row numbers are only good for the list as it is now.
    list->refresh();
    const int row = list->rowOfNote(step.id);
    if (row < 0) return QStringLiteral("no row of note %1 is shown").arg(step.id);
    QWidget *vp = list->viewport();
    if (step.kind == Step::expand) {
      list->scrollToRow(row);
      // Asked for after the scrolling, since the events below use the rectangle as viewport
      // coordinates. A null rectangle means the row has no arrow to press.
      const QRect arrow = list->partRect(row, FoldList::Part::arrow);
      if (arrow.isNull()) return QStringLiteral("note %1 has no children to expand").arg(step.id);
      mouse(vp, QEvent::MouseMove, arrow.center(), Qt::NoButton);
      mouse(vp, QEvent::MouseButtonPress, arrow.center(), Qt::LeftButton);
      mouse(vp, QEvent::MouseButtonRelease, arrow.center(), Qt::NoButton);
      wait(50);
      continue;
    }
    const bool toHeader = step.target == QLatin1String("all");
    const int targetRow = toHeader ? list->rowOfKind(nav::RowKind::all) : list->rowOfNote(step.target);
    if (targetRow < 0) return QStringLiteral("no row of note %1 is shown").arg(step.target);
    list->scrollToRow(row);
    const QPoint from = list->partRect(row, FoldList::Part::body).center();
    mouse(vp, QEvent::MouseMove, from, Qt::NoButton);
    mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    wait(400);  // past the long press
    list->scrollToRow(targetRow);
    // Measured again after scrolling to the target. On a note the drop lands 10 pixels in from the
    // body's left edge, or on its right edge if the body is narrower: left 30 and right 200 give x
    // 40, left 30 and right 36 give x 36.
    const QRect body = list->partRect(targetRow, FoldList::Part::body);
    // The title area of the target, away from its buttons.
    const QPoint to(toHeader ? 60 : std::min(body.left() + 10, body.right()), body.center().y());
    // Moves in quarters of the way with the button held, so the list sees a drag and not a jump.
    // From (100,40) to (60,240) the moves are at (90,90), (80,140), (70,190) and (60,240).
    for (int i = 1; i <= 4; ++i) mouse(vp, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
    bool accepted = false;
    // Connected just for the release, so accepted stays false if no drop is reported. The lambda
    // writes to a local of this iteration and must be disconnected before that goes out of scope.
    const auto seen = QObject::connect(list, &FoldList::dropped, list, [&accepted](bool a, const QString &, const QString &) {
      accepted = a;
    });
    mouse(vp, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QObject::disconnect(seen);
    wait(50);
    QWidget *layer = accepted ? topDialog(home) : nullptr;
    // Described before any click below, as those clicks can change or close the dialog.
    const QJsonValue dialog = describeDialog(layer);
    if (layer) {
      if (step.child) {
        QList<QAbstractButton *> options;
        for (QAbstractButton *b : layer->findChildren<QAbstractButton *>())
          if (b->objectName() == QLatin1String("dialogOption")) options << b;
        std::stable_sort(options.begin(), options.end(), [layer](QAbstractButton *a, QAbstractButton *b) {
          return a->mapTo(layer, QPoint()).y() < b->mapTo(layer, QPoint()).y();
        });
        // The second option from the top is the one that makes the note a child; with fewer than
        // two options nothing is marked.
        if (options.size() > 1) clickWidget(options[1]);
        wait(20);
      }
      if (auto *ok = layer->findChild<QAbstractButton *>(QStringLiteral("okButton"))) clickWidget(ok);
    }
    // Refused drops are recorded too, with a null dialog, so the entries match the drag steps in
    // order.
    drops.append(QJsonObject{{"accepted", accepted}, {"dialog", dialog}});
    wait(50);
  }
  return QString();
}

QJsonValue dump(HomePage *home, const QJsonArray &drops) {
  if (!home) return QJsonValue::Null;
  LeftSide *left = home->view()->left();
  const NoteMachine *store = home->context().noteMachine;
  QJsonObject out;
  UserLabel *label = left->userLabel();
  out["user"] = QJsonObject{{"text", label->text()}, {"tooltip", label->syncButton()->toolTip()}};
  QJsonArray rows, tree;
  if (FoldList *list = listOf(home)) {
    for (const nav::NavRow &r : list->rows()) {
      // Indexed by the row kind's integer value, so the names must keep the order of nav::RowKind.
      static const char *kinds[] = {"fav", "tags", "tag", "all", "note"};
      QJsonObject o{{"kind", kinds[int(r.kind)]}, {"text", r.text}, {"selected", r.selected}};
      if (r.kind == nav::RowKind::note) {
        o["id"] = r.id;
        o["level"] = r.level;
        o["open"] = store && r.id == store->state().curEntityId;
        // Null, not false, when there is nothing to expand.
        o["expanded"] = r.hasChildren ? QJsonValue(r.expanded) : QJsonValue();
        // Two spaces for each level: a note at level 2 is indented by four. Only notes enter the
        // tree.
        tree.append(QString(r.level * 2, QLatin1Char(' ')) + r.text);
      } else {
        o["open"] = false;
        o["expanded"] = r.kind == nav::RowKind::tags || r.kind == nav::RowKind::all ? QJsonValue(r.expanded) : QJsonValue();
      }
      rows.append(o);
    }
    // These last two entries don't come from list->rows(); they are added by hand, and only when
    // the list exists.
    rows.append(QJsonObject{{"kind", "recycle"},
                            {"text", "回收站"},
                            {"selected", store && store->state().curFoldType == QLatin1String("RECYCLE")},
                            {"open", false},
                            {"expanded", QJsonValue()}});
    rows.append(QJsonObject{
        {"kind", "settings"}, {"text", "设置"}, {"selected", false}, {"open", false}, {"expanded", QJsonValue()}});
  }
  out["rows"] = rows;
  out["tree"] = tree;
  out["drops"] = drops;
  return out;
}

}  // namespace navshot
