// NoteMachine: the note store. It owns the note records, the id lists of the
// tree and the index file ("db.json", or "<phone>-db.json" for a signed-in
// account); the web client, the stored settings (Settings), the signed-in
// user (Account) and the sync stand beside it (NoteServices builds them), the
// index keeping the settings' keys. Views connect to the narrow signals of
// what they show and read the state through const accessors; the records it
// hands out are read-only (ConstEntityPtr) and every change is an operation
// that ends in apply(), which changes the records, saves and notifies.
//
// Public operations never throw: a failed write (read-only or full data
// folder) keeps the data in memory, sets errorTxt, emits writeFailed() and
// notifies (queued). The store's files are DataFolderFiles' (files()): the
// index at a load and a note read through getEntityDetailById are read on
// the caller's thread, the rest on jobs through its FolderSnapshot (a text
// search, the sync's reads, the window's note reads, the open note at start
// too: Options::readOpenNote). Web operations answer later, on the event
// loop, through a ResultDone callback with a result map ({"status": "OK" or
// "ERROR", "msg", ...}); nothing is retried. Timers are one-shot with the
// store as context; their delays are in delays().
//
// By concern: machine.cpp (construction, notify), machine_store.cpp (index,
// loading, guide notes, orphans), machine_reconcile.cpp (note files newer
// than the index, other accounts' notes), machine_search.cpp (opening notes,
// filters; the search is NoteSearch's), machine_tree.cpp, machine_tags.cpp
// (tags, favourites, flags, import), machine_user.cpp (clearing an account's
// store), machine_web.cpp (usage report), machine_apply.cpp (apply, the
// index held over a run), machine_service.cpp (what the sync service asks).
#pragma once

#include "base/deployment.h"
#include "base/job.h"
#include "base/notifier.h"
#include "base/text_controller.h"
#include "dataMachine/account.h"
#include "dataMachine/assistant.h"
#include "dataMachine/data_folder_files.h"
#include "dataMachine/entity.h"
#include "dataMachine/entity_map.h"
#include "dataMachine/guide_notes.h"
#include "dataMachine/index_text.h"
#include "dataMachine/machine_options.h"
#include "dataMachine/note_cipher.h"
#include "dataMachine/note_reads.h"
#include "dataMachine/note_search.h"
#include "dataMachine/note_services.h"
#include "dataMachine/note_write.h"
#include "dataMachine/search_row.h"
#include "dataMachine/search_texts.h"
#include "dataMachine/service_merge.h"
#include "dataMachine/settings.h"
#include "dataMachine/store_bookkeeping.h"
#include "dataMachine/store_change.h"
#include "dataMachine/store_state.h"
#include "dataMachine/stored_files.h"
#include "dataMachine/sync_records.h"
#include "dataMachine/sync_service.h"
#include "dataMachine/transfer_watch.h"
#include "web/token_store.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class NoteMachine : public QObject {
  Q_OBJECT
public:
  // Delays of the one-shot timers; tests shorten them.
  using Delays = NoteMachineDelays;
  static Delays &delays();

  using Options = NoteMachineOptions;

  // Built by NoteServices, which builds the services beside it first.
  NoteMachine(NoteServices &services, const Options &options, QObject *parent);
  ~NoteMachine() override;

  // ---- store: loading and saving -------------------------------------------
  // Loads the store: index, rebuild from note files, guide notes, orphan
  // adoption, search list, open note; notifies; the usage report follows.
  void init();
  // init() for event-loop callbacks: catches and reports instead of throwing.
  void initGuarded();
  // The open note init() left unread ("" when none): state().currentEntity is none
  // until loadOpenNote().
  QString openNoteLeftUnread() const {
    return s_.currentEntity || start_.unreadOpen != s_.curEntityId ? QString() : start_.unreadOpen;
  }
  // Takes that note as state().currentEntity: its record when a read was offered
  // (offerNoteFile), else its file, as init() would have; then notifies.
  // False (nothing changes) when another note was opened meanwhile.
  bool loadOpenNote();
  // Marks the index changed (written within delays().indexSave, or by
  // flushIndex); with shouldUpdate stamps lastUpdateTime first. A named path
  // is queued for writing at once. Does nothing (returns false) while index
  // saves are blocked after a damaged index. The index's text is made on the
  // writer's thread; a write error, or an index that would exceed the read
  // limit, is reported (writeFailed) when the writer answers.
  bool save(const QString &path = QString(), bool shouldUpdate = true);
  // Queues the index now when it has changes (the end of a sync, an import
  // or a move; quit).
  void flushIndex();
  // Queues the index's changes, waits until the writer has written
  // everything and takes its answers (the failures reported, the retries
  // after a good index write done). True when nothing is left unwritten. For
  // quit and tests; the program's operations never wait.
  bool waitForWrites();
  // Runs the event loop until this store's web requests are answered (with
  // the sync jobs between them) and its posted work has run, then
  // waitForWrites(); at most ms for the requests. For the developer tools
  // before they end; false when a request or a write is still unanswered.
  bool finishPendingWork(int ms);
  OJson toJson() const;
  // The index object as compact text (what save() writes).
  std::string indexText() const;
  // The full record of a note, read from its note file when not loaded.
  ConstEntityPtr getEntityDetailById(const QString &id, bool isSwitch = false) { return detail(id, isSwitch); }
  // Takes a note file read earlier (files().snapshot(), read on any thread)
  // as the note's full record, as getEntityDetailById would have; false
  // (nothing changes) when the read failed, the record is loaded already,
  // the store queued a write or removal of its file since (its write serial)
  // or a file read from disk changed since.
  bool offerNoteFile(NoteFileRead read);
  // The store's record, read-only: a change goes through an operation.
  ConstEntityPtr getEntityById(const QString &id) const;
  // Adopts note files that no index of the data folder lists (this
  // account's or another's).
  void checkEntityFold();
  // Tells every listener that the lists and the open note may have changed
  // (listsChanged and currentEntityChanged whatever changed).
  void refresh();
  // Updates one note's record, writes its note file and the index, refreshes
  // its search-list row and notifies with notesChanged({id}) only (no list
  // or settings signal). False when the id has no record or a write failed.
  bool updateEntity(const QString &id, const Entity::Update &update);
  // Writes a note's file again as the record holds it (also a note no longer
  // open or not in the store), after a failed write or a change applied in
  // memory only; it changes no record. One apply():
  // the file queued; a text or title change refreshes the note's row, moves
  // it to the list's top and marks the index; a layer or geometry change
  // shows in no row. notesChanged({id}) alone. A failed write keeps the
  // change in memory and is told once per note (DataFolderFiles). False when
  // the file or, after a text or title change, the index was not written,
  // or while the note's last write failed.
  bool writeNote(const ConstEntityPtr &e, NoteWrite what);
  // What the change loop stored of a note but the service has not taken
  // yet: {"contents" / "paints": [[index, text or null], ...], "title",
  // "layers": ["FLOW", "MIND"]}. Kept in the index under "unsent" (older
  // readers ignore the key) and sent before the note's next exchange
  // (SyncService::sendUnsent). A null or empty record clears it.
  void setUnsent(const QString &id, const OJson &record);
  OJson unsent(const QString &id) const { return s_.unsent.value(id); }
  QStringList unsentIds() const { return s_.unsent.keys(); }
  // An edit: the update performed on the store's record in one apply(), as writeNote() saves what is
  // named, else a text change (with a content) or a title change. A record the store dropped
  // that an editor still shows is changed where it is and written, as the editor expects.
  bool saveEditedEntity(const ConstEntityPtr &e, const Entity::Update &update, std::optional<NoteWrite> what = {});
  // One change applied at once: the records and search rows in memory first
  // (the rows of the change's notes placed again, newest first, no other row
  // touched), then the note files, then the index (only marked dirty while
  // held), then one notify: notesChanged names every note and row of the
  // change, listsChanged follows only a change of the lists. The autosave,
  // the tree operations, sync batches and import slices all come this way.
  // False when a write failed (reported).
  bool apply(const StoreChange &change);
  // A sync run holds the index: its batches only mark it dirty, and the
  // last release writes it once when it is. False when that write failed.
  void holdIndex();
  bool releaseIndex();
  // Index file name for the current user: "db.json" or "<phone>-db.json".
  QString indexName() const;
  // After an index that could not be read: the damaged file is renamed to
  // "<name>.damaged-<date>-<time>" beside it and index saves resume, so what
  // lives only in the index (settings, favourites, order, tags) is written
  // from memory. False (reported) when the rename fails; true when nothing
  // was blocked.
  bool setDamagedIndexAside();

  // ---- opening notes, filters, search list --------------------------------
  // The search list and the text search (note_search.h).
  NoteSearch &search() const { return *search_; }
  void switchEntity(const QString &id);
  void switchEntityOnly(const std::optional<QString> &id = std::nullopt);
  void setCurFoldType(const QString &type);
  QString curFoldText() const;

  // ---- tree operations ------------------------------------------------------
  using AddArgs = NoteAddArgs;
  // level -1 makes a top-level note, any other a child of parentId. Returns the
  // new note, or null when the parent cannot be found.
  ConstEntityPtr addEntity(int level, const AddArgs &args = {});
  // Moves to the top level (to null), to the front of its own parent's
  // children (to = its parent), as last child of to (isChild) or right after
  // to. A target inside the note's own subtree is refused (returns false).
  bool moveEntity(const ConstEntityPtr &entity, const ConstEntityPtr &to = nullptr, bool isChild = false);
  // One second later renumbers askParentId of a sibling list: the children of
  // parentId, or foldList for "". The list is read when the timer fires.
  void updateIndex(const QString &parentId);
  // Sorts ids in place by askParentId and returns them; equal places go by id,
  // so every device puts the same siblings in the same order.
  QStringList &sortFolder(QStringList &ids) const;
  // The place a note appended last to a sibling list takes (the list holds
  // it): its 1-based position, or one more than the highest place before it,
  // so the places keep rising along the list.
  QString lastPlace(const QStringList &ids) const;
  void deleteEntity(const ConstEntityPtr &entity, bool deleteChildren);
  void deleteChildrenEntity(const QStringList &ids);
  void recycleEntity(const QString &id);
  // Deleting the open note leaves no open note; with needRefresh the first
  // note of the rebuilt (recycle-bin) search list is opened instead.
  void deleteEntityForever(const QString &id, bool needApi = true, bool needRefresh = true);
  void clearRecycle();
  // Files the note in the lists of its status. wasLive: its record was live
  // already, so the list of every note holds it (not looked for there).
  void dealWithStatus(int status, const QString &id, const QString &parent, bool wasLive = false);
  void setToSecret(const ConstEntityPtr &entity, bool isSecret);
  void onToggleFold(const QString &id);
  // Ancestors of the open note, top-level first: maps {"title", "id"}.
  QList<QVariantMap> getEntityPath() const;
  void getPath(QList<QVariantMap> &list, const ConstEntityPtr &entity) const;
  // Whether `id` is `ancestor` or lies in its subtree.
  bool isInSubtree(const QString &id, const QString &ancestor) const;

  // ---- tags, favourites, flags, import ---------------------------------------
  void addTag(const QString &tag);
  // Tags a note: the tag joins the store's tag list and, when missing, the
  // note's tags (its file written as a title change's, the web service told);
  // then the index is saved. One notify. False when a write failed.
  bool tagNote(const ConstEntityPtr &note, const QString &tag);
  void removeTag(const QString &tag);
  void removeCurTag(const QString &tag);
  void setCurTag(const QString &tag);
  void dealWithTag(const std::optional<QStringList> &tags);
  void toggleFav(const QString &id);
  void setIsFirstLaunch();
  void setErrorTxt();
  void setMainPage(const QString &name);
  void setChangeCurRefresh();
  // The note made of a title and the content of an imported file
  // (note_import.h; the index is not written); the new id, or "" on failure.
  QString addImportedNote(const QString &title, const QString &content, const QString &parentId = QString());
  // A slice of a batch import's notes whose files were written
  // (note_import::writeImportedNoteFile) taken into the records, lists and
  // search rows in one change (nothing is written; the run writes the index
  // at its end).
  void adoptImportedNotes(const QList<EntityPtr> &notes);

  // ---- account store ----------------------------------------------------------
  // Empties the records, lists and sync password in memory (an account change).
  void clearAll();
  // No note stays open (a sign-out); listeners hear of it, the lists too,
  // at the next notify.
  void closeOpenNote();
  // A sign-out that cleans: clearAll() at once, the index held; then, on a
  // job, the note files of the live and recycle-bin notes that no other
  // index of the data folder lists are chosen and read; back here their
  // removals are queued and the index released; once the writer removed
  // them, removed() is called and a job deletes the stored files only they
  // referenced, then done(). Nothing is removed when the store goes first.
  void deleteAccountNotes(std::function<void()> removed, std::function<void()> done);

  // ---- web service (machine_web.cpp) ------------------------------------------
  // The web client and its set-up are NoteServices' (web()).
  using ResultDone = std::function<void(const QVariantMap &)>;
  // The usage report: GET site + "/analysis?..." without the service's
  // headers; its failure is ignored.
  void analysis();

  // ---- for the sync service (machine_service.cpp) ---------------------------------
  // Merges the notes the web service returned: records, tree, favourites and
  // tags in memory, then one apply (see ServiceMerge). A note whose file
  // would exceed the read limit is skipped (reported).
  ServiceMerged mergeServiceNotes(const ServiceMerge &merge);
  // A note read for a moment (an upload, a scan) gives its layers up again,
  // unless it is the open note or a write of it failed.
  void unloadNote(const ConstEntityPtr &e);
  // A note's file read off the window's thread (files().snapshot()) taken
  // as its full record, as getEntityDetailById would have: the record (also
  // one loaded meanwhile), or null when the read failed (reported as
  // getEntityDetailById does), the note is gone or the store queued a write
  // or removal of its file since the snapshot; nothing changes then.
  ConstEntityPtr adoptStoredRead(NoteFileRead read);
  // A note to send as the store holds it now; its full record is read on
  // any thread (ExchangeSource::read).
  ExchangeSource exchangeSource(const QString &id) const;
  // The update a returned note is merged with: parent "" for itself, its
  // children without itself, its ancestors and repeats, in sibling order.
  Entity::Update serviceUpdate(const ServiceNote &note) const;
  // A message for the user about data the store took only in part (a cut
  // title), told as a failed write is (errorTxt, writeFailed).
  void reportNotice(const QString &message) { reportFailure(message); }
  // Stores the sync password's digest (md5key) and saves the index when it
  // differs; notifies then. Answers whether it changed.
  bool setSyncDigest(const QString &digest);
  // The stored key's check against the account's notes: "checked",
  // "refused" or "" (not yet; a new digest clears it), and the notes sent
  // under a key later refused, to be sent again under the right one
  // (state().keyState, state().resendList). Kept in the index; setting saves
  // it.
  void setSyncKeyState(const QString &state, const QStringList &resend);
  // After notes were rewritten without the page (the decryption retry): with
  // rewritten the search list is sorted again and the index saved; the open
  // note becomes the first live note (the last when it was the first), the
  // reload request is set and the store notifies once.
  void reopenAfterRewrite(bool rewritten);

  // ---- state ------------------------------------------------------------------
  // What the store holds (store_state.h). Views read it through this const
  // view; every change goes through an operation of this class, which saves
  // and notifies.
  using State = StoreState;
  const StoreState &state() const { return s_; }

  // The guide notes an empty store is given.
  const GuideNotes &guides() const { return guides_; }

  // The store's files in its data folder: the write queue, what a file
  // holds now, reads for jobs, the other accounts' ids (data_folder_files.h).
  DataFolderFiles &files() { return *files_; }
  const DataFolderFiles &files() const { return *files_; }

  // ---- data folder ----------------------------------------------------------------
  // The data folder's path after a move: held in memory and notified when it
  // differs; nothing is saved. It is the folder every file of the store is
  // written to and read from from then on (files() takes it as a value); a
  // text search under way is made again on it.
  void setLocalPath(const QString &path);

signals:
  // Each notify emits, once, the signals of what changed since the last one,
  // in this order.
  // The tree or an id list changed (fold, all, recycle, favourites, deleted,
  // tags), or the list's filter (fold type, tag) or the note count. The
  // search list made again is told by search().rowsChanged, right after.
  void listsChanged();
  // These notes' records changed (title, summary, tags, lock, layers, expansion).
  void notesChanged(const QStringList &ids);
  // A stored setting changed: theme mode, theme, colours, font family or size,
  // bar, menu switches, or the data folder. Emitted only when a value really differs.
  void settingsChanged();
  // The user map (name, phone, id, token, sync switch, storage figures: a
  // sign-in or sign-out too) or the sync password changed.
  void accountChanged();
  // The error text for the user changed.
  void errorTextChanged();
  // Another note was opened (id "" for none), the open note is to be loaded
  // again (changeCurRefresh), or refresh() was called.
  void currentEntityChanged(const QString &id);
  // init() loaded the store and left the open note's file unread
  // (Options::readOpenNote false).
  void openNoteUnread(const QString &id);
  // A write failed; the data stays in memory. The text is for the user.
  void writeFailed(const QString &message);
  // Note files could not be read (missing, damaged or over the read limit)
  // for a search; nothing was written. The text is for the user.
  void readFailed(const QString &message);
  // The index file could not be read at a load (why, for the log): index
  // saves are refused until setDamagedIndexAside(). Queued after the load.
  void indexUnreadable(const QString &why);

private:
  // Emits the signals of what changed since the last notify: the marked
  // records and lists, the rest found by comparing with what was heard.
  void notify() { emitPending(false); }
  // notify() after an operation that changed only the marked records.
  void notifyRecords() { notify(); }
  // With everything, listsChanged and currentEntityChanged whatever changed.
  void emitPending(bool everything);
  void markEntity(const QString &id) {
    pending_.entities.insert(id);
    search_->noteChanged(id);
  }
  // The search finds a change of the live list by itself.
  void markLists() { pending_.lists = true; }
  void markShownList() { pending_.lists = true; }  // the list shown, not the notes
  // Guarded writes: the note's bytes are built here and queued with the
  // writer (NoteWriter::shared()); false (reported) when they cannot be
  // built. A failure the writer answers is reported then; with oncePerNote
  // (the edits writeNote saves, which come without the user asking) a note's
  // failure is reported only until a write of it works. Never throws.
  // With built, those bytes are written (built off the window's thread).
  bool writeEntity(const EntityPtr &e, bool oncePerNote = false, const QByteArray *built = nullptr);
  bool removeEntityFile(const EntityPtr &e) { return files_->removeNote(e); }
  using Report = DataFolderFiles::Report;
  using PendingWrite = DataFolderFiles::PendingWrite;
  // The writer answered for an index write (machine_store.cpp).
  void indexWritten(const PendingWrite &f, bool ok, const QString &reason, bool quiet);
  // Queues the index as `name`, its text made on the writer's thread from a
  // copy of the store taken here; false (reported) when the name cannot be
  // written. An index too large to be read back fails when the writer
  // answers (reported then).
  bool writeIndex(const QString &name);
  index_text::Head indexHead() const;
  // The "unsent" key of the index: read (a damaged record ignored, logged)
  // and its text.
  void readUnsent(const OJson &root);
  std::string unsentText() const;
  index_text::Copy indexCopy() const;
  // An index write answered: the summary texts it made kept as the records'
  // caches; true when it failed for a text too large (told as such here).
  bool indexAnswered(const PendingWrite &f, bool ok);
  // Marks the index changed; edits alone (oncePerNote) have its failure
  // told once, any other change every time.
  bool markIndex(Report report);
  // A failed write, told as: what (a file or a note) could not be written.
  void reportWriteError(const QString &what, const std::exception &error);
  // Sets errorTxt, emits writeFailed and notifies once the operation ends.
  void reportFailure(const QString &message);
  QStringList settingsSnapshot() const;
  using Heard = StoreHeard;
  Heard heardNow() const;
  // Queues the guide notes' pictures that the file folder lacks with the
  // writer, ahead of the guide notes' files: the window's thread never waits
  // for them, and whatever waits for the writer finds them whole.
  void writeGuidePictures();
  void readIndex(const QByteArray &bytes);
  void markIndexDamaged(const QString &why);
  // Note files written after the index (a kill before its write) whose
  // update time is newer than their records replace them; lastUpdateTime is
  // stamped then, so the next sync compares them (machine_reconcile.cpp).
  // The note files are looked at and read on a job; back here, those of
  // them the store has not written since are taken in one apply.
  void reconcileNoteFiles();
  void takeNewerNoteFiles(QList<NoteFileRead> reads);
  // A live note whose parent the store lacks is shown on the top level; one
  // its live parent does not list is added to its children (no time or
  // parent of a record changes). Written through apply; checkEntityFold ends
  // with it.
  void placeUnreachableNotes();
  // The tags these live notes carry join the tag list (notes whose index
  // was lost or damaged); true when it grew.
  bool addCarriedTags(const QStringList &ids);
  // Deletes, on a job, the named stored files of the folder's "file" folder
  // that no remaining note file references; then done().
  void clearFiles(const QString &folder, const QSet<QString> &names, std::shared_ptr<std::function<void()>> done);
  // An id another index of the data folder lists and this store neither
  // holds nor lists.
  bool isOtherAccountsNote(const QString &id);
  void createGuideNotes();
  // Gives every sibling list (the top level, each live note's children)
  // places that rise along the list, changing only the notes out of step
  // (a folder an older version wrote); sent as a renumbering is. Run once
  // the start's look at newer note files is done.
  void placeSiblingsInOrder();
  // Sets a note's place as a renumbering does, into change.
  void renumber(const EntityPtr &e, const QString &place, StoreChange &change, bool keepTime = false);
  // A listed id without a record (or filed under another id) leaves the
  // lists after delays().searchCleanup.
  void dropMissingLater(const QString &id);
  // A batch's save(): only the dirty mark while a run holds the index.
  bool saveBatchIndex();
  // The change of a tree operation: the lists changed, the named rows placed
  // again, the index stamped.
  static StoreChange treeChange() { return {.place = StoreChange::Rows::place, .lists = true}; }
  // Moves a note and (with deleteChildren) its subtree to the recycle bin,
  // adding the changed records and ids to the change and their tags to tags.
  void deleteOne(const EntityPtr &entity, bool deleteChildren, StoreChange &change, QSet<QString> &tags);
  // Opens the first note the search list shows (none when it is empty).
  void openFirstListed();
  void openEntity(const QString &id);
  // Files a note file read as getEntityDetailById does (error text included).
  EntityPtr adoptNoteFile(NoteFileRead read, bool isSwitch);
  // The record in entityMap, else the note read from its file.
  EntityPtr findEntity(const QString &id);
  // The store's own record when e is it, else null; editable() falls back
  // to a record it dropped that an editor still holds (deleted, reloaded).
  EntityPtr held(const ConstEntityPtr &e);
  EntityPtr editable(const ConstEntityPtr &e);
  EntityPtr detail(const QString &id, bool isSwitch = false);  // getEntityDetailById's
  bool saveEntity(const EntityPtr &e);
  void linkAfter(const EntityPtr &entity, const EntityPtr &to);

  // One returned note merged in memory and added to the change, its tags to
  // tags; false when it was skipped.
  bool mergeServiceNote(const ServiceNote &note, StoreChange &change, QStringList &tags, bool &isCurrent);
  // The open note after the service removed it: the first live note, or none.
  void replaceRemovedOpenNote();

  // The store's bookkeeping (store_bookkeeping.h).
  StoreIndexSaves index_;
  StorePending pending_;
  std::unique_ptr<NoteSearch> search_;
  StoreStart start_;
  State s_;
  GuideNotes guides_;
  DataFolderFiles *files_ = nullptr;
  // The settings, the account and the sync beside the store.
  NoteServices &services_;
};
