// korvane-shot's generic clicks and the settings pages: --click TEXT[#N] on
// the visible control of the dialog on top, else of the page on top, whose
// caption, tooltip, option text, settings-row title or accessible name is TEXT; --open-dir
// answering every directory dialog of the run, --open-file P1[,P2...]|cancel every
// open-file dialog; and the dump's "toasts",
// "dialogs", "settings" and "keymap".
#pragma once
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class DialogOverlay;
class ToastOverlay;
class QWidget;

namespace settingsshot {

// Parses one option; none when the key is not ours, else an error text or "".
std::optional<QString> parse(const QString &key, const QString &value);
// Takes --open-dir and --open-file now (they hold for the whole run); false for other keys.
bool takeAtStart(const QString &key, const QString &value);

// Runs --click through real mouse events; an error text (nothing to click) or "".
QString click(DialogOverlay *overlay, QWidget *page, const QString &value);

// Sorts widgets in reading order (top to bottom, left to right on screen).
void sortReading(QList<QWidget *> &widgets);
// The title a dialog layer shows: its own, else that of the card it holds
// (a bare layer's own title is hidden); empty when none is shown.
QString dialogTitle(QWidget *layer);
// Every text a dialog layer shows but its title, in reading order: its
// message and the labels of the caller's own content (the information
// dialog's lines), one entry per non-blank line.
QStringList dialogTexts(QWidget *layer);
// Scrolls every scroll area around w until w is in view.
void scrollIntoView(QWidget *w);

// Every toast and dialog shown from its creation on.
class Recorder : public QObject {
public:
  Recorder(ToastOverlay *toasts, QObject *parent = nullptr);
  QJsonArray toasts() const { return toasts_; }
  QJsonArray dialogs() const { return dialogs_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QJsonArray toasts_, dialogs_;
};

// "settings" and "keymap" of the dump: null unless that page is on top.
QJsonValue settingsJson(QWidget *page);
QJsonValue keymapJson(QWidget *page);

}  // namespace settingsshot
