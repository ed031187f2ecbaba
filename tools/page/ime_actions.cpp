/*
 * Sends composition and commit events to the object in focus and reports the focused field's caret
 * and pre-edit. An application-wide event filter remembers the last pre-edit of each widget, for
 * fields whose own text cannot be asked here. Watching therefore has to start before the first
 * composition that is to be reported; without it, only the rich editor's pre-edit is known.
 */
#include "ime_actions.h"

#include "note_page/note_page.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/ime.h"

#include <QApplication>
#include <QHash>
#include <QInputMethodEvent>

namespace ime_actions {
namespace {

// The last pre-edit every widget was given.
class PreeditLog : public QObject {
public:
  QHash<const QObject *, QString> last;

protected:
  // Returning false lets the event travel on, so logging changes nothing. Windows see input-method
  // events too, and the widget check leaves them out. Watched pointers serve as keys only and are
  // not dereferenced later.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::InputMethod && watched->isWidgetType())
      last.insert(watched, static_cast<QInputMethodEvent *>(event)->preeditString());
    return false;
  }
};

// Returned by reference so that watch() can assign the pointer through the call.
PreeditLog *&logSlot() {
  static PreeditLog *l = nullptr;
  return l;
}

// The order decides: the page's text editor by identity, then known object names, then an ancestor
// whose class name contains "Dialog". A field named "findField" inside a dialog is thus "find".
QString kindOf(const QWidget *w, const NotePage *page) {
  if (!w) return QStringLiteral("none");
  if (page && w == page->textEditor()) return QStringLiteral("text");
  const QString name = w->objectName();
  if (name == QLatin1String("titleField") || name == QLatin1String("canvasTitle")) return QStringLiteral("title");
  if (name == QLatin1String("mindTextField")) return QStringLiteral("mindNode");
  if (name == QLatin1String("componentText")) return QStringLiteral("flowShape");
  if (name == QLatin1String("findField")) return QStringLiteral("find");
  for (const QObject *o = w; o; o = o->parent())
    if (QByteArray(o->metaObject()->className()).contains("Dialog")) return QStringLiteral("dialog");
  return QStringLiteral("other");
}

OJson rect(const QRect &r) { return OJson::array({r.x(), r.y(), r.width(), r.height()}); }

}  // namespace

page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<page_actions::Action> &out) {
  if (flag != QLatin1String("--ime") && flag != QLatin1String("--ime-commit")) return page_actions::Parsed::notShared;
  // Dropping the two dashes gives the kind that run() compares: "--ime-commit" becomes
  // "ime-commit".
  out.push_back({flag.mid(2), value, {}});
  return page_actions::Parsed::ok;
}

std::optional<QString> run(const page_actions::Action &action, bool &handled) {
  handled = action.kind == QLatin1String("ime") || action.kind == QLatin1String("ime-commit");
  if (!handled) return std::nullopt;
  QObject *focus = QGuiApplication::focusObject();
  if (!focus) return QStringLiteral("--%1: nothing has the keyboard focus").arg(action.kind);
  if (action.kind == QLatin1String("ime")) {
    // The cursor goes after the last UTF-16 unit, so "abc" puts it at 3. Length 1 makes it
    // visible; 0 would hide it.
    const QList<QInputMethodEvent::Attribute> cursor{{QInputMethodEvent::Cursor, int(action.value.size()), 1, {}}};
    QInputMethodEvent e(action.value, cursor);
    QCoreApplication::sendEvent(focus, &e);
  } else {
    // The event carries an empty pre-edit, so committing also ends a running composition.
    QInputMethodEvent e;
    e.setCommitString(action.value);
    QCoreApplication::sendEvent(focus, &e);
  }
  return std::nullopt;
}

void watch() {
  // A second call keeps the existing log; the application owns it and deletes it at exit.
  if (logSlot()) return;
  logSlot() = new PreeditLog;
  logSlot()->setParent(qApp);
  qApp->installEventFilter(logSlot());
}

OJson state(const NotePage *page) {
  const QWidget *focus = ime::focusedField();
  OJson out = OJson::object();
  out["focus"] = kindOf(focus, page).toStdString();
  out["cursor"] = rect(ime::cursorInWindow());
  out["caret"] = rect(ime::caretInWindow());
  QString preedit;
  // The rich editor is asked directly through its layout. Other fields fall back to the log, where
  // a widget without an entry gives an empty string.
  if (const auto *text = qobject_cast<const RichEditor *>(focus)) preedit = text->documentLayout().preeditText();
  else if (focus && logSlot()) preedit = logSlot()->last.value(focus);
  out["preedit"] = preedit.toStdString();
  return out;
}

}  // namespace ime_actions
