/*
 * Finds controls by the text they show, clicks them with synthetic mouse events, and describes
 * toasts, dialogs and the two settings pages as JSON. A click goes from the top dialog layer, or
 * the page when there is none, through matches, which lists the candidates in screen order, to
 * clickCentre. File dialogs are answered by one shared object that takeAtStart installs, so it has
 * to run before the step that opens such a dialog. Recorder gathers events as they happen and
 * therefore has to exist before the toasts and dialogs it is to report.
 */
#include "settings_shot.h"

#include "settings/key_map_page.h"
#include "settings/key_map_row.h"
#include "settings/settings_page.h"
#include "settings/settings_row.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <algorithm>

namespace settingsshot {
namespace {

// Answers every directory request of the run with one path (--open-dir) and
// every open-file request with the given files (--open-file), or cancels.
class DialogAnswers : public file::OpenDialog {
public:
  // Both start as "cancel", so when only one of the two options is given, requests of the other
  // kind are cancelled.
  QString directory = QStringLiteral("cancel"), files = QStringLiteral("cancel");
  void askOpenFileName(const QString &, const QStringList &, const QObject *context, Done done) override {
    // Without a context object or a callback the request is dropped and nothing is answered.
    if (!context || !done) return;
    // A request for one file gets the first of the list: "a.png,b.png" answers "a.png". An empty
    // optional stands for cancel.
    if (files == QLatin1String("cancel")) done(std::nullopt);
    else done(files.split(QLatin1Char(',')).value(0));
  }
  void askDirectory(const QObject *context, Done done) override {
    if (!context || !done) return;
    if (directory == QLatin1String("cancel")) done(std::nullopt);
    else done(directory);
  }
  void askOpenFileNames(const QStringList &, const QObject *context, FilesDone done) override {
    if (!context || !done) return;
    if (files == QLatin1String("cancel")) done(std::nullopt);
    else done(files.split(QLatin1Char(',')));
  }
};

// The two marks must stay equally long, because optionText cuts the length of kMarked off either
// of them.
const QString kMarked = QStringLiteral("● "), kUnmarked = QStringLiteral("○ ");

bool isOption(const QAbstractButton *b) { return b->objectName() == QLatin1String("dialogOption"); }

// Both "● Dark" and "○ Dark" give "Dark", so an option can be named without knowing whether it is
// chosen; text without a mark is returned whole.
QString optionText(const QAbstractButton *b) {
  const QString t = b->text();
  return t.startsWith(kMarked) || t.startsWith(kUnmarked) ? t.mid(kMarked.size()) : t;
}

QPoint globalTopLeft(const QWidget *w) { return w->mapToGlobal(QPoint(0, 0)); }

// The controls under root that TEXT names, in reading order.
QList<QWidget *> matches(QWidget *root, const QString &text) {
  // Three passes fill one list: buttons, settings rows, then other widgets by accessible name. A
  // row contributes its action area, as that is the part to click. The last pass skips buttons, so
  // one whose caption equals its accessible name is not counted twice.
  QList<QWidget *> out;
  for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
    if (!b->isVisibleTo(root)) continue;
    // An option is compared by its text without the mark, and its tooltip is not considered.
    const bool hit = isOption(b) ? optionText(b) == text : (b->text() == text || b->toolTip() == text);
    if (hit) out << b;
  }
  for (SettingsRow *row : root->findChildren<SettingsRow *>())
    if (row->isVisibleTo(root) && row->title() == text) out << row->actionArea();
  // Painted controls that name themselves.
  for (QWidget *w : root->findChildren<QWidget *>())
    if (!qobject_cast<QAbstractButton *>(w) && w->isVisibleTo(root) && w->accessibleName() == text) out << w;
  // Sorting after all passes makes #N count by place on the screen and not by the pass that found
  // the control.
  sortReading(out);
  return out;
}

QJsonObject describeDialog(QWidget *layer) {
  QJsonArray texts, options, buttons;
  QJsonValue marked = QJsonValue::Null;
  const QString title = dialogTitle(layer);
  for (const QString &t : dialogTexts(layer)) texts.append(t);
  QList<QWidget *> parts;
  for (QAbstractButton *b : layer->findChildren<QAbstractButton *>())
    if (b->isVisibleTo(layer)) parts << b;
  sortReading(parts);
  for (QWidget *w : parts) {
    // The cast is sound because parts was filled from QAbstractButton children only.
    auto *b = static_cast<QAbstractButton *>(w);
    if (isOption(b)) {
      // The size before the append is this option's zero-based index: "○ A" then "● B" gives 1.
      // With no marked option the value stays null.
      if (b->text().startsWith(kMarked)) marked = options.size();
      options.append(optionText(b));
    } else if (b->objectName() != QLatin1String("closeButton") && !b->text().isEmpty()) {
      // The close button and buttons without a caption, such as bare icons, are left out.
      buttons.append(b->text());
    }
  }
  return QJsonObject{{"title", title}, {"texts", texts}, {"options", options}, {"marked", marked}, {"buttons", buttons}};
}

}  // namespace

void sortReading(QList<QWidget *> &widgets) {
  // Global positions make widgets with different parents comparable. A difference of one pixel in
  // y already decides: (100, 20) comes before (10, 21). Widgets at the same point keep the order
  // they came in.
  std::stable_sort(widgets.begin(), widgets.end(), [](QWidget *a, QWidget *b) {
    const QPoint pa = globalTopLeft(a), pb = globalTopLeft(b);
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
}

QString dialogTitle(QWidget *layer) {
  for (QLabel *t : layer->findChildren<QLabel *>(QStringLiteral("dialogTitle")))
    if (t->isVisibleTo(layer) && !t->text().isEmpty()) return t->text();
  return {};
}

// Splits each label at its line breaks and trims the parts, so "A", a blank line and " B " give
// the two entries "A" and "B".
QStringList dialogTexts(QWidget *layer) {
  QList<QWidget *> labels;
  for (QLabel *l : layer->findChildren<QLabel *>())
    if (l->isVisibleTo(layer) && l->objectName() != QLatin1String("dialogTitle")) labels << l;
  sortReading(labels);
  QStringList out;
  for (QWidget *w : labels)
    for (const QString &line : static_cast<QLabel *>(w)->text().split(QLatin1Char('\n')))
      if (!line.trimmed().isEmpty()) out << line.trimmed();
  return out;
}

void scrollIntoView(QWidget *w) {
  // Goes from the innermost scroll area outwards, so each outer area works with the position the
  // inner ones have already given w.
  for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (auto *scroll = qobject_cast<QScrollArea *>(p)) scroll->ensureWidgetVisible(w, 0, 0);
  // Lets pending layout and scroll events run before the caller reads positions.
  QCoreApplication::processEvents();
}

namespace {

// A press and release at the centre of w, delivered to the widget under that
// point as the window system would, after scrolling w into view.
void clickCentre(QWidget *w) {
  // Has to come before any coordinate is taken, since scrolling moves w.
  scrollIntoView(w);
  QWidget *window = w->window();
  const QPoint global = w->mapToGlobal(w->rect().center());
  QWidget *target = window->childAt(window->mapFromGlobal(global));
  // A child of w under the point is kept as the target. If nothing is found there, or something
  // outside w covers the point, the events go to w itself.
  if (!target || (target != w && !w->isAncestorOf(target))) target = w;
  // The target may be a child with its own origin, so the local point is worked out afresh from
  // the global one.
  const QPointF local = target->mapFromGlobal(QPointF(global));
  QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // Qt buttons emit clicked on the release, so their handlers have run when this call returns.
  QApplication::sendEvent(target, &release);
}

}  // namespace

std::optional<QString> parse(const QString &key, const QString &value) {
  if (key == QLatin1String("--click")) return value.isEmpty() ? QStringLiteral("--click needs a text") : QString();
  if (key == QLatin1String("--open-dir")) return value.isEmpty() ? QStringLiteral("--open-dir takes a path or cancel") : QString();
  if (key == QLatin1String("--open-file"))
    return value.isEmpty() ? QStringLiteral("--open-file takes paths (P1,P2...) or cancel") : QString();
  return std::nullopt;
}

bool takeAtStart(const QString &key, const QString &value) {
  if (key != QLatin1String("--open-dir") && key != QLatin1String("--open-file")) return false;
  // Static, because the installed pointer is used long after this call, and because both options
  // must fill the same object: a second call keeps what the first one set.
  static DialogAnswers answers;
  (key == QLatin1String("--open-dir") ? answers.directory : answers.files) = value;
  file::setOpenDialog(&answers);
  return true;
}

QString click(DialogOverlay *overlay, QWidget *page, const QString &value) {
  QString text = value;
  int nth = 1;
  // The first group is greedy, so only the last number counts: "Save#2" is the second "Save", and
  // "a#1#2" is the second "a#1". A plain "Save" means the first, and "#2" alone is taken as a
  // text.
  static const QRegularExpression numbered(QStringLiteral("^(.+)#(\\d+)$"));
  if (const QRegularExpressionMatch m = numbered.match(value); m.hasMatch()) {
    text = m.captured(1);
    nth = m.captured(2).toInt();
  }
  // While a dialog layer is up, only its controls are searched; the page beneath is not a fallback
  // when the text is missing there.
  QWidget *root = overlay ? overlay->topLayer() : nullptr;
  if (!root) root = page;
  if (!root) return QStringLiteral("no page to click on");
  const QList<QWidget *> found = matches(root, text);
  // Also stops #0 and a number too large for int, which toInt turns into 0.
  if (nth < 1 || nth > found.size())
    return QStringLiteral("no visible control \"%1\" (number %2) to click").arg(text).arg(nth);
  clickCentre(found[nth - 1]);
  return {};
}

Recorder::Recorder(ToastOverlay *toasts, QObject *parent) : QObject(parent) {
  // Without a toast overlay only dialogs are recorded. Passing this as context ends the connection
  // when the recorder is destroyed.
  if (toasts)
    connect(toasts, &ToastOverlay::shown, this, [this](ToastKind kind, const QString &text) {
      toasts_.append(QJsonObject{{"kind", QString::fromLatin1(toastKindName(kind))}, {"text", text}});
    });
  // A filter on the application sees the events of other objects too, so layers created later need
  // no registration.
  qApp->installEventFilter(this);
}

bool Recorder::eventFilter(QObject *watched, QEvent *event) {
  static const char *kRecorded = "korvaneShotRecorded";
  if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("dialogLayer") &&
      !watched->property(kRecorded).toBool()) {
    // The mark sits on the layer object, so hiding and showing the same layer adds no second
    // entry, while a new layer is recorded again.
    watched->setProperty(kRecorded, true);
    dialogs_.append(describeDialog(static_cast<QWidget *>(watched)));
  }
  // The event is only observed; the base filter returns false, so it still reaches the layer.
  return QObject::eventFilter(watched, event);
}

QJsonValue settingsJson(QWidget *page) {
  auto *settings = qobject_cast<SettingsPage *>(page);
  if (!settings) return QJsonValue::Null;
  QJsonArray rows;
  for (SettingsRow *row : settings->rows()) {
    // Rows hidden within the page are left out, and an empty subtitle is written as null below.
    if (!row->isVisibleTo(settings)) continue;
    rows.append(QJsonObject{{"title", row->title()},
                            {"subtitle", row->subtitle().isEmpty() ? QJsonValue() : QJsonValue(row->subtitle())},
                            {"action", row->action()}});
  }
  return QJsonObject{{"about", settings->about()->text()}, {"rows", rows}};
}

QJsonValue keymapJson(QWidget *page) {
  auto *keymap = qobject_cast<KeyMapPage *>(page);
  if (!keymap) return QJsonValue::Null;
  QJsonArray header, rows;
  for (const QString &t : keymap->header()->texts()) header.append(t);
  // Unlike the settings rows, these are listed without a visibility check.
  for (const KeyMapRow *row : keymap->rows()) {
    const tools::ToolEntry &e = row->entry();
    rows.append(QJsonObject{{"name", e.name}, {"key", e.key}, {"md", e.md}, {"color", row->color().name(QColor::HexRgb)}});
  }
  return QJsonObject{{"header", header}, {"rows", rows}};
}

}  // namespace settingsshot
