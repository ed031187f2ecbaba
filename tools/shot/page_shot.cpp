/*
 * Fills in forms by simulated clicks and keys, and reports what a page holds as JSON. An action
 * goes through parse first and then run, which relies on the value having passed that check.
 * Filling and reporting share fieldLabel, so the label a dump shows for a field is also one that
 * --fill accepts. RouteRecorder works apart from both: it listens to the router and keeps its own
 * list of routes.
 */
#include "page_shot.h"

#include "base/guarded.h"
#include "settings_shot.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/router.h"
#include "../page/page_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <variant>
#include <vector>

// Used by the guarded route slot at the end; messages below warning level are off by default.
Q_LOGGING_CATEGORY(lcPageShot, "shot.page", QtWarningMsg)

namespace pageshot {
namespace {

// Where w lies in its window.
QRect inWindow(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Turns a label's raw text into what the user reads. "&&" is parked as a control character while
// single mnemonic marks are removed, or the escaped ampersand would be lost as well. "Save &&
// &Exit:" becomes "Save & Exit". The second trim is for a space before the colon, as in "Name :".
QString shownLabel(const QLabel *label) {
  QString t = label->text();
  t.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  t.remove(QLatin1Char('&'));
  t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  t = t.trimmed();
  if (t.endsWith(QLatin1Char(':')) || t.endsWith(QChar(0xFF1A))) t.chop(1);
  return t.trimmed();
}

// Visibility is judged relative to root, so the result doesn't depend on whether root itself is on
// screen.
template <typename T> QList<T *> visibleUnder(QWidget *root) {
  QList<T *> out;
  for (T *w : root->findChildren<T *>())
    if (w->isVisibleTo(root)) out << w;
  return out;
}

// Goes through a list of QWidget pointers because sortReading takes that type. The cast back
// relies on the list still holding just the pointers that were put in.
template <typename T> QList<T *> inReadingOrder(QList<T *> widgets) {
  QList<QWidget *> all(widgets.begin(), widgets.end());
  settingsshot::sortReading(all);
  QList<T *> out;
  for (QWidget *w : all) out << static_cast<T *>(w);
  return out;
}

// The label on the field's left whose height spans the field's middle, with
// no other field between them; the nearest of them.
const QLabel *labelOnLeft(const QLineEdit *field, QWidget *root) {
  const QRect f = inWindow(field);
  const int middle = f.center().y();
  auto inRow = [middle](const QRect &r) { return r.top() <= middle && middle <= r.bottom(); };
  const QLabel *best = nullptr;
  int bestRight = 0;
  // Labels paired with another control are passed over. Of those left, the one reaching furthest
  // right wins: with right edges at 40 and 80 and the field starting at 90, the second is taken.
  for (QLabel *l : visibleUnder<QLabel>(root)) {
    const QRect r = inWindow(l);
    if (shownLabel(l).isEmpty() || (l->buddy() && l->buddy() != field) || !inRow(r) || r.right() >= f.left())
      continue;
    if (best && r.right() <= bestRight) continue;
    best = l;
    bestRight = r.right();
  }
  if (!best) return nullptr;
  // A field between the label and this one claims the label. There is no need to try a label
  // further left, as the same field would stand between that one too.
  for (QLineEdit *other : visibleUnder<QLineEdit>(root)) {
    const QRect r = inWindow(other);
    if (other != field && inRow(r) && r.left() > bestRight && r.right() < f.left()) return nullptr;
  }
  return best;
}

// Checkable push and tool buttons, such as a bold toggle, count as buttons and are listed there
// without their checked state.
bool isCheck(const QAbstractButton *b) {
  if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) return true;
  // A switch: a checkable button that is neither a push nor a tool button.
  return b->isCheckable() && !qobject_cast<const QPushButton *>(b) && !qobject_cast<const QToolButton *>(b);
}

QString buttonText(const QAbstractButton *b) {
  if (!b->text().isEmpty()) return b->text();
  if (!b->accessibleName().isEmpty()) return b->accessibleName();
  return b->toolTip();
}

// The field --fill names, or an error text.
std::variant<QLineEdit *, QString> namedField(QWidget *root, const QString &label) {
  // The first match in reading order decides. If it is disabled or read-only the answer is an
  // error, even when a later field has the same label or hint.
  for (QLineEdit *field : inReadingOrder(visibleUnder<QLineEdit>(root))) {
    if (fieldLabel(field, root) != label && field->placeholderText() != label) continue;
    if (!field->isEnabled()) return QStringLiteral("the field \"%1\" is disabled").arg(label);
    if (field->isReadOnly()) return QStringLiteral("the field \"%1\" is read-only").arg(label);
    return field;
  }
  return QStringLiteral("no visible field \"%1\" to fill").arg(label);
}

QString fill(DialogOverlay *overlay, QWidget *page, const QString &value) {
  // Splits at the first "=", so the text may contain more: "a=b=c" gives label "a" and text "b=c".
  // parse has made sure that there is one and that the label isn't empty.
  const qsizetype eq = value.indexOf(QLatin1Char('='));
  const QString label = value.left(eq), text = value.mid(eq + 1);
  // While a dialog is open only its fields are searched; the page is not a second choice if the
  // label isn't found there.
  QWidget *root = overlay ? overlay->topLayer() : nullptr;
  if (!root) root = page;
  if (!root) return QStringLiteral("no page to fill in");
  const auto found = namedField(root, label);
  if (const QString *error = std::get_if<QString>(&found)) return *error;
  QLineEdit *field = std::get<QLineEdit *>(found);
  settingsshot::scrollIntoView(field);
  // A click as the window system delivers it, which also moves the focus.
  QWidget *window = field->window();
  // The centre is computed in window coordinates after the scrolling, so this mapping has nothing
  // to do but round.
  const page_actions::Target target{window, [](QPointF p) { return p.toPoint(); }};
  const QPoint centre = field->mapTo(window, field->rect().center());
  if (auto error = page_actions::run({QStringLiteral("click"), {}, {QPointF(centre)}}, target)) return *error;
  QCoreApplication::processEvents();
  // Keys go to whatever has the focus, so without this check the text could end up in another
  // widget.
  if (QApplication::focusWidget() != field) return QStringLiteral("the field \"%1\" takes no focus").arg(label);
  // What the field held goes: selected, then typed over (or deleted).
  page_actions::run({QStringLiteral("key"), QStringLiteral("Ctrl+Key_A"), {}}, target);
  // Typing nothing would leave the old text selected but still there, hence the explicit delete.
  if (text.isEmpty()) page_actions::run({QStringLiteral("key"), QStringLiteral("Key_Backspace"), {}}, target);
  else page_actions::typeText(window->windowHandle(), text);
  return {};
}

}  // namespace

std::optional<QString> parse(const QString &key, const QString &value) {
  if (key == QLatin1String("--fill")) {
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    return eq <= 0 ? QStringLiteral("--fill takes LABEL=TEXT") : QString();
  }
  if (key == QLatin1String("--wait")) {
    // Parsed only for the check; the result is dropped and run passes the original value on again.
    std::vector<page_actions::Action> parsed;
    QString error;
    page_actions::parse(key, value, parsed, error);
    return error;
  }
  return std::nullopt;
}

QString run(DialogOverlay *overlay, QWidget *page, const QString &key, const QString &value) {
  if (key == QLatin1String("--fill")) return fill(overlay, page, value);
  if (key == QLatin1String("--wait")) {
    // No window is needed to let time pass, but the shared action asks for one.
    QWidget *window = page ? page->window() : nullptr;
    if (!window) return QStringLiteral("no window");
    return page_actions::run({QStringLiteral("wait"), value, {}}, {window, {}}).value_or(QString());
  }
  return QStringLiteral("unknown action %1").arg(key);
}

// Tries the explicit pairings before the position on screen. Each stage skips hidden or blank
// labels, so a hidden buddy doesn't keep a visible label on the left from being used.
QString fieldLabel(const QLineEdit *field, QWidget *root) {
  for (QLabel *l : visibleUnder<QLabel>(root))
    if (l->buddy() == field && !shownLabel(l).isEmpty()) return shownLabel(l);
  // For labels placed in a form row as widgets, which have no buddy unless one is set. Layouts
  // that don't hold the field give no label and are passed over.
  if (QWidget *parent = field->parentWidget())
    for (QFormLayout *form : parent->findChildren<QFormLayout *>())
      if (auto *l = qobject_cast<QLabel *>(form->labelForField(const_cast<QLineEdit *>(field))))
        if (l->isVisibleTo(root) && !shownLabel(l).isEmpty()) return shownLabel(l);
  if (const QLabel *l = labelOnLeft(field, root)) return shownLabel(l);
  return field->accessibleName();
}

QJsonValue pageJson(QWidget *page) {
  if (!page) return QJsonValue::Null;
  QJsonArray fields, buttons, checks;
  for (QLineEdit *f : inReadingOrder(visibleUnder<QLineEdit>(page)))
    fields.append(QJsonObject{{"label", fieldLabel(f, page)},
                              {"text", f->displayText()},
                              {"hint", f->placeholderText()},
                              {"enabled", f->isEnabled()}});
  for (QAbstractButton *b : inReadingOrder(visibleUnder<QAbstractButton>(page))) {
    // A check is listed even without a name, while a button with no text, accessible name or
    // tooltip is left out.
    if (isCheck(b)) checks.append(QJsonObject{{"text", b->text().isEmpty() ? b->accessibleName() : b->text()},
                                              {"checked", b->isChecked()}});
    else if (!buttonText(b).isEmpty()) buttons.append(QJsonObject{{"text", buttonText(b)}, {"enabled", b->isEnabled()}});
  }
  return QJsonObject{{"fields", fields}, {"buttons", buttons}, {"checks", checks}};
}

// A null router is allowed and leaves the list empty. A route already on top is recorded at once,
// since no signal will come for it.
RouteRecorder::RouteRecorder(Router *router, QObject *parent) : QObject(parent), router_(router) {
  if (!router_) return;
  connect(router_, &Router::routeShown, this, guard(lcPageShot, "route shown", [this] { record(); }));
  if (!router_->currentRoute().isEmpty()) record();
}

void RouteRecorder::record() {
  // A route removed from under the top one shows nothing new.
  const QString route = router_->currentRoute();
  QWidget *page = router_->currentPage();
  // Both must be equal to skip: replacing "/a" with a new page of "/a" counts as a new showing.
  // shown_ is a QPointer and turns null when its page is deleted, so a new page that happens to
  // get the same address isn't taken for the old one.
  if (!routes_.isEmpty() && routes_.last().toString() == route && page == shown_.data()) return;
  shown_ = page;
  routes_.append(route);
}

}  // namespace pageshot
