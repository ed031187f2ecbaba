// The main window's note actions: each marks the note page busy at once and
// does the store work on a 100 ms one-shot timer, then loads the store's open
// note into the page controller and lets the store notify. Opening a note
// whose file is not loaded reads it and decodes its layers on a worker
// instead of the timer, so the window stays responsive; a later action
// drops that read. Used by the note
// list, the "新建笔记" button and (later) the top bar's path and the tree.
#pragma once
#include "ui_kit/app_context.h"

#include <QObject>
#include <QString>
#include <functional>

struct ReadLayers;

class HomeActions : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int step = 100;     // the deferred store step after a user action
    int reload = 1000;  // the reload that the store's reload request asks for
  };
  static Delays &delays();

  explicit HomeActions(const AppContext &context, QObject *parent = nullptr);

  // Opening a note without touching the list filter or the search (the path
  // of the top bar): busy, open, load, notify, then ask the web service.
  void openNote(const QString &id);
  // A click on a note row: as openNote, and a newer version fetched from the
  // web service is loaded again 100 ms later.
  void openFromList(const QString &id);
  // "新建笔记": a new top-level note, loaded at once (no busy step).
  void newNote();
  // The top bar's new-note buttons: busy, then a new top-level note with the
  // tag (added to the tag list) and title given. The recycle-bin filter
  // returns to all notes first.
  void createNote(const QString &tag = QString(), const QString &title = QString());
  // Busy, then the store's open note loaded into the page again (read on
  // the note-read worker).
  void reopen();
  // Row menu actions.
  void addChild(const QString &parentId);
  void deleteNote(const QString &id);
  void copyLink(const QString &id, const QString &title);
  void restore(const QString &id);
  void deleteForever(const QString &id);
  // The note tree: a row opens its note and returns the list to all notes
  // (switchEntity); a newer version fetched from the web service is loaded again.
  void openFromTree(const QString &id);
  // A note of the bin: opened without asking the web service.
  void openFromBin(const QString &id);
  // A new top-level note (carrying the tag when given), after the busy step.
  void addNote(const QString &tag = QString());
  // Empties the bin; when the open note was in it, the page loads the note
  // the store opens instead (or drops it).
  void emptyBin();
  // Signs out (with clean the account's local notes go); the page drops its
  // note, then shows what the store opens, or none.
  void signOut(bool clean);
  // The store asked for the open note to be loaded again: one pending reload,
  // however often this is called before it runs.
  void requestReload();

  // Deferred steps scheduled and not yet run (0: nothing pending).
  int pending() const { return pending_; }
  // The internal link of a note, as copied to the clipboard.
  static QString noteLink(const QString &id, const QString &title);

signals:
  // A deferred step has run and nothing more is pending.
  void settled();

private:
  void busy();
  // Loads the store's open note into the page (when there is one), with its
  // layers when they were read ahead for it, and notifies; with none the page
  // leaves its loading state empty.
  void loadOpen();
  void loadOpen(ReadLayers &&layers);
  void later(int ms, std::function<void()> step);
  // Runs a pending step (guarded; recovers when it fails) and settles.
  void runStep(const std::function<void()> &step);
  // Runs an opening step for the note: at once when its file is loaded (or
  // unknown), else once a worker has read it and its layers, unless another
  // action came meanwhile.
  void afterRead(const QString &id, std::function<void(ReadLayers &&)> step);
  // The open note the store left unread at its load: read on a worker, then
  // taken and loaded into the page.
  void openUnread(const QString &id);
  // Opens the note id with what was read ahead (switching only the open note).
  void openRead(const QString &id, ReadLayers &&layers);
  // After a step that failed: an error toast, and the page leaves its
  // loading state with the store's open note (or none).
  void recover();
  void exchange(const QString &id, bool reloadOnSuccess);
  // A store answer that runs step as a pending step, unless this is gone by then.
  std::function<void(const QVariantMap &)> answered(std::function<void(const QVariantMap &)> step);

  AppContext context_;
  int pending_ = 0;
  quint64 choice_ = 0;  // counts the actions that mark the page busy
  bool reloadPending_ = false;
};
