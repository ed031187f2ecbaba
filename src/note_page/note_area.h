// NoteArea: the note area of the main window. While the controller is loading
// (or the open note's content is not read yet) it shows the loading view: a
// 300 x 100 box with a spinner, a 20-pixel gap and the store's error text or
// "  加载中...". Otherwise it shows the page of the open note, loading the note into the
// controller first when the controller holds another one. A note whose page
// cannot be built keeps the loading view with an error text until it is
// opened again. Each page gets the key dispatch and the text autosave's title
// handler (installKeys). It refreshes when another note opens, the store's
// error text changes, the open note's tags, lock or bin state change, on the
// theme and the controller's noteLoaded; the page follows the controller's
// other signals. The area owns the hosts of the pages' layer windows
// (note_page::LayerHosts), which outlive the pages.
#pragma once
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class AiAssistant;
class DialogService;
class ToastService;
class EditorMachine;
class Entity;
class NoteMachine;
class QLabel;
class TextAutosave;
class QStackedLayout;
class NotePage;
class PageLinks;
class Router;
class ThemeHolder;
class ToastService;
class ProgressCircle;
namespace note_page {
class LayerHosts;
}

class NoteArea : public QWidget {
  Q_OBJECT
public:
  // The autosave (the shell's one) saves what pages type; none: nothing is saved.
  NoteArea(NoteMachine *noteMachine, EditorMachine *editorMachine, TextAutosave *autosave = nullptr,
          QWidget *parent = nullptr);
  ~NoteArea() override;

  // Spinner colour (the theme's primary colour).
  void setPrimaryColor(const QColor &c);
  // The theme the note page takes its colours from (none: the default light theme).
  void setThemeHolder(ThemeHolder *theme);
  // The dialogs the pages' panels ask through (none: they ask nothing).
  void setDialogs(DialogService *dialogs);
  // Where the pages' toasts go (the lock panel's and the blocks').
  void setToastService(ToastService *toasts);
  // What the pages' hint links ask of the shell.
  void setLinks(PageLinks *links);
  // Where the page opens the PDF page.
  void setRouter(Router *router);
  bool isLoadingShown() const;
  QString loadingText() const;
  // The page of the open note, or null while loading.
  NotePage *page() const;
  // The AI box's state, shared by the pages of this area (none without a controller).
  AiAssistant *ai() const { return ai_; }

  // Brings the view up to date at once (normally queued after a change).
  void refreshNow();

protected:
  bool event(QEvent *event) override;

private:
  void scheduleRefresh();
  void onNoteLoaded();
  // The loading view with the error text, or "  加载中..." for none.
  void showLoading(const QString &error);
  // Drops the retired pages after the paint of what replaces them.
  void dropRetired();

  NoteMachine *noteMachine_;
  EditorMachine *editorMachine_;
  QPointer<TextAutosave> autosave_;
  AiAssistant *ai_ = nullptr;
  QStackedLayout *stack_ = nullptr;
  QWidget *loading_ = nullptr;
  ProgressCircle *spinner_ = nullptr;
  QLabel *loadingLabel_ = nullptr;
  QPointer<NotePage> page_;
  // The hosts of the pages' layers: kept while pages come and go, given
  // their buffers one per turn.
  note_page::LayerHosts *hosts_ = nullptr;
  // Pages replaced by a newer one, dropped once it shows.
  QList<QPointer<NotePage>> retired_;
  QPointer<ThemeHolder> theme_;
  DialogService *dialogs_ = nullptr;
  ToastService *toasts_ = nullptr;
  PageLinks *links_ = nullptr;
  Router *router_ = nullptr;
  bool refreshQueued_ = false;
  bool inRefresh_ = false;
  // The open note whose page could not be built.
  std::weak_ptr<const Entity> failed_;
  // What the page shows of the open note's record besides its layers.
  struct Shown {
    QStringList tags;
    bool secret = false;
    int status = 0;
    bool operator==(const Shown &) const = default;
  };
  Shown shownNow() const;
  Shown shown_;
};
