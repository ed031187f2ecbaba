// korvane-shot's form actions and what the page on top holds: --fill
// LABEL=TEXT focuses the visible text field of the dialog on top, else of the
// page on top, whose label or hint is LABEL (a click on it), selects what it
// holds and types TEXT over it as key events; --wait MS lets the event loop
// run MS milliseconds. The dump's "page" lists the page's text fields,
// buttons and check boxes, and "routes" every route shown during the run.
//
// A field's label is the label paired with it: the QLabel whose buddy it is,
// its form-layout label, else the nearest label on its left in the same row
// (no other field between them), else its accessible name; shown without
// mnemonic marks and a trailing colon.
#pragma once
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class DialogOverlay;
class QLineEdit;
class Router;
class QWidget;

namespace pageshot {

// Parses --fill and --wait; none when the key is not ours, else an error text or "".
std::optional<QString> parse(const QString &key, const QString &value);
// Runs one parsed action; an error text (no such field, or one that takes no
// typing) or "".
QString run(DialogOverlay *overlay, QWidget *page, const QString &key, const QString &value);

// The label of a text field under root ("" when it has none).
QString fieldLabel(const QLineEdit *field, QWidget *root);

// {"fields": [{label, text, hint, enabled}], "buttons": [{text, enabled}],
// "checks": [{text, checked}]} for the page, each in reading order; null
// without a page. A field's text is what it shows (a password as its marks).
QJsonValue pageJson(QWidget *page);

// Every route shown from its creation on, in order: the one on top then,
// and each that came on top afterwards.
class RouteRecorder : public QObject {
public:
  explicit RouteRecorder(Router *router, QObject *parent = nullptr);
  QJsonArray routes() const { return routes_; }

private:
  void record();
  Router *router_;
  QPointer<QWidget> shown_;
  QJsonArray routes_;
};

}  // namespace pageshot
