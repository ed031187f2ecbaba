// PageTaps: what the note page does after a tap or a selection change in the
// text layer, and how it follows links and places a picked emoji.
//
// onTap runs at the end of every tap-down, after the caret is placed: it ends
// the typing styles at the end of a styled run, shows the link panel over a
// link (or follows the link with Ctrl held), opens the insert panel from the
// gutter (20 < x < 40) and records the text's focus. onPenEnd runs 100 ms
// after each selection change and after the release of a press or a drag:
// an expanded selection the mouse left shows the selection panel; a caret,
// or a selection made otherwise (the find bar, the keys), hides it.
//
// linkGo follows an address: "korvane://" + id opens that note in place (the
// loading view, then 100 ms later the note, then a check for a newer version
// on the web service); only the id of a note in the store is followed, any
// other shows "URL不合规，无法跳转" and the open note stays. Other addresses
// open with the desktop's URL opener 500 ms later; a refusal is logged as
// "Could not launch " + address.
#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>

class EditorMachine;
class NoteMachine;
class NotePage;
class QUrl;
class RichEditor;
class ToastService;

class PageTaps : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int noteLink = 100;  // loading view → the linked note loads
    int webLink = 500;   // a web address → the URL opener
    int panel = 100;     // the insert panel → its list's offset reset
  };
  static Delays &delays();
  // The desktop's URL opener (QDesktopServices::openUrl); tests replace it.
  using UrlOpener = std::function<bool(const QUrl &)>;
  static UrlOpener &urlOpener();
  // The address of a link attribution's text form; "" when none matches.
  static QString linkAddress(const QString &attributionText);

  PageTaps(NotePage *page, NoteMachine *store, EditorMachine *editor);

  // Hands the tap and selection callbacks to the page's text view.
  void attach(RichEditor *view);
  void setToasts(ToastService *toasts) { toasts_ = toasts; }

  // A tap-down at `local` (the text view's coordinates) with the modifier
  // keys held, the caret placed.
  void onTap(QPointF local, Qt::KeyboardModifiers held = {});
  void onPenEnd();
  void linkGo(const QString &address);
  // The emoji panel's choice, and its close button.
  void selectCallBack(const QString &emoji);
  void closeCallBack();
  // A picked emoji goes into the title (true) or the text.
  void setIsTitleEmoji(bool forTitle) { titleEmoji_ = forTitle; }
  bool isTitleEmoji() const { return titleEmoji_; }

private:
  void launchUrl(const QString &address);

  QPointer<NotePage> page_;
  QPointer<NoteMachine> store_;
  QPointer<EditorMachine> em_;
  QPointer<RichEditor> view_;
  ToastService *toasts_ = nullptr;
  bool titleEmoji_ = false;
};
