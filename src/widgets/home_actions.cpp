/*
 * Runs the user's note actions against the store and shows the outcome on the note page. A typical
 * action calls busy(), which raises the choice counter and puts the page in its loading state,
 * then hands a step to later() or afterRead(); the step changes the store, gives the open note to
 * the editor with reInit and ends with the store's refresh(). Steps run in runStep(), which
 * catches failures and keeps the pending count behind settled(). busy() has to come before
 * afterRead(), since a read remembers the counter and is dropped once it moves.
 */
#include "widgets/home_actions.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/note_read.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/toast.h"

#include <QClipboard>
#include <QPointer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHome, "ui.home", QtWarningMsg)

HomeActions::Delays &HomeActions::delays() {
  // One instance serves the whole process and is returned by reference, so a changed delay applies
  // to steps scheduled from then on.
  static Delays d;
  return d;
}

HomeActions::HomeActions(const AppContext &context, QObject *parent) : QObject(parent), context_(context) {
  // The open note merged by the web service is updated in place on its page;
  // when it was removed (another note opens) or is still loading, the page
  // shows the store's open note again.
  if (context_.noteMachine)
    connectGuarded(&NoteServices::of(*context_.noteMachine).sync(), &SyncService::openNoteMerged, this, [this](const QString &id) {
      const ConstEntityPtr open = context_.noteMachine->state().currentEntity;
      EditorMachine *em = context_.editorMachine;
      // A merge the page can take in place ends here; another open note, no editor or a refused
      // merge falls through to reopen().
      if (em && open && open->id == id && em->mergeOpenNote(open)) return;
      reopen();
    });
  if (context_.noteMachine)
    connectGuarded(context_.noteMachine, &NoteMachine::openNoteUnread, this, lcHome, "open the last note",
                   [this](const QString &id) { openUnread(id); });
  // A store loaded before this was made.
  if (context_.noteMachine && !context_.noteMachine->openNoteLeftUnread().isEmpty())
    QTimer::singleShot(0, this, guard(lcHome, "open the last note", [this] {
                         // The id is asked for again because the note may have been taken between
                         // the check above and this turn of the event loop.
                         const QString id = context_.noteMachine->openNoteLeftUnread();
                         if (!id.isEmpty()) openUnread(id);
                       }));
}

// busy() runs first, so a choice the user makes during the read drops this one and the newer note
// is not replaced by the one left from the start.
void HomeActions::openUnread(const QString &id) {
  busy();
  afterRead(id, [this](ReadLayers &&layers) {
    NoteMachine *store = context_.noteMachine;
    if (!store->loadOpenNote()) return;
    if (store->state().currentEntity && context_.editorMachine)
      context_.editorMachine->reInit(store->state().currentEntity, std::move(layers));
    store->refresh();
  });
}

QString HomeActions::noteLink(const QString &id, const QString &title) {
  return QStringLiteral("[") + title + QStringLiteral("](korvane://") + id + QStringLiteral(")");
}

void HomeActions::busy() {
  // Raising the counter outdates reads already under way: one started at 4 finds 5 when it
  // finishes and is dropped in afterRead().
  ++choice_;
  if (context_.editorMachine) context_.editorMachine->setIsInit(true);
}

void HomeActions::loadOpen() { loadOpen(ReadLayers()); }

void HomeActions::loadOpen(ReadLayers &&layers) {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  EditorMachine *em = context_.editorMachine;
  if (store->state().currentEntity && em) em->reInit(store->state().currentEntity, std::move(layers));
  // No open note: the page leaves its loading state empty, and the note the
  // store opens later (another account's after a sign-in) loads as it comes.
  else if (em && em->note().isInit) em->setIsInit(false);
  // The refresh comes last, so whoever the store notifies finds the page already holding its note.
  store->refresh();
}

void HomeActions::later(int ms, std::function<void()> step) {
  // Counted before the timer starts; runStep() gives the count back. With this object as the
  // timer's context, a step still waiting when the object is destroyed does not run.
  ++pending_;
  QTimer::singleShot(ms, this, [this, step = std::move(step)] { runStep(step); });
}

void HomeActions::runStep(const std::function<void()> &step) {
  // Cleared only after step() has returned, so a step left early by an exception keeps it true and
  // leads to recover().
  bool failed = true;
  guarded(lcHome, "note action", [&] {
    step();
    failed = false;
  });
  if (failed) recover();
  // The count drops after the step, so a step that schedules another keeps it above zero. For a
  // lone requestReload() it goes 1, 2, 1, 0, and settled() is emitted once, at the end.
  if (--pending_ == 0) emit settled();
}

void HomeActions::afterRead(const QString &id, std::function<void(ReadLayers &&)> step) {
  NoteMachine *store = context_.noteMachine;
  const ConstEntityPtr known = store->getEntityById(id);
  // A note the store does not know has nothing to read, so its step takes the timer route with
  // empty layers.
  if (!known) {
    later(delays().step, [step = std::move(step)] { step(ReadLayers()); });
    return;
  }
  // The file is read (unless the note is in memory already) and its layers
  // decoded on a worker; the loading view stays live meanwhile. A later
  // choice drops this one's result.
  ++pending_;
  const quint64 choice = choice_;
  auto done = [this, choice, step = std::move(step)](const std::shared_ptr<NoteRead> &read) {
    if (choice != choice_) {
      // A dropped read still gives back its count; otherwise the count would never return to zero
      // and settled() would stop coming.
      if (--pending_ == 0) emit settled();
      return;
    }
    // The file is offered before the step runs, because the step may switch the store to this note
    // and need its content.
    context_.noteMachine->offerNoteFile(std::move(read->file));
    runStep([&] { step(std::move(read->layers)); });
  };
  const jobs::Options options{.pool = jobs::Pool::noteRead, .context = this};
  if (known->isContentLoaded()) {
    // The content is in memory already, so only the layers are decoded. The texts are gathered
    // while the capture is set up, before the job starts, so the job's code does not use the
    // store.
    jobs::start<std::shared_ptr<NoteRead>>(
        options,
        [texts = LayerTexts::of(*known)](jobs::Job &) {
          auto out = std::make_shared<NoteRead>();
          out->layers = note_read::read(texts);
          return out;
        },
        std::move(done));
    return;
  }
  // The snapshot is taken here, on the calling thread, and the worker reads from it instead of
  // going through the store.
  jobs::start<std::shared_ptr<NoteRead>>(
      options,
      [id, files = store->files().snapshot()](jobs::Job &) { return std::make_shared<NoteRead>(note_read::read(files, id)); },
      std::move(done));
}

void HomeActions::openRead(const QString &id, ReadLayers &&layers) {
  NoteMachine *store = context_.noteMachine;
  store->switchEntityOnly(id);
  // A note whose file could not be read leaves no open note: nothing loads,
  // the page shows "新建笔记" with the store's error text.
  if (store->state().currentEntity && context_.editorMachine)
    context_.editorMachine->reInit(store->state().currentEntity, std::move(layers));
  store->refresh();
}

void HomeActions::recover() {
  if (context_.toast) context_.toast->error(QStringLiteral("操作失败，请重试"));
  // Guarded as well, since the reload can fail just as the step did. Only a page still in its
  // loading state gets its note again; otherwise a refresh is enough and the editor is left alone.
  guarded(lcHome, "reload after a failed action", [&] {
    NoteMachine *store = context_.noteMachine;
    EditorMachine *em = context_.editorMachine;
    if (em && em->note().isInit) loadOpen();
    else if (store) store->refresh();
  });
}

std::function<void(const QVariantMap &)> HomeActions::answered(std::function<void(const QVariantMap &)> step) {
  // Counted when the callback is made, not when the answer arrives, so waiting for the web service
  // counts as pending. The returned function has to run exactly once, because a call takes one off
  // the count.
  ++pending_;
  QPointer<HomeActions> self(this);
  return [self, step = std::move(step)](const QVariantMap &result) {
    if (self) self->runStep([&] { step(result); });
  };
}

// Two requests in a chain: the version check sends the local updateTime, and the note is fetched
// only when the answer has status OK and isNeedUpdate true. A failed check ends silently, a failed
// fetch shows a toast. The second answered() is created while the first still counts, so settled()
// waits for both.
void HomeActions::exchange(const QString &id, bool reloadOnSuccess) {
  NoteMachine *store = context_.noteMachine;
  ConstEntityPtr e = store->getEntityById(id);
  if (!e) return;
  auto isOk = [](const QVariantMap &m) { return m.value(QStringLiteral("status")) == QLatin1String("OK"); };
  NoteServices::of(*store).sync().checkNoteVersion(id, e->updateTime, answered([this, id, reloadOnSuccess, isOk](const QVariantMap &check) {
    if (!isOk(check) || !check.value(QStringLiteral("isNeedUpdate")).toBool()) return;
    NoteMachine *store = context_.noteMachine;
    NoteServices::of(*store).sync().getDockNewApi(id, answered([this, id, reloadOnSuccess, isOk](const QVariantMap &got) {
      if (!isOk(got)) {
        if (context_.toast) context_.toast->error(QStringLiteral("同步数据失败"));
        return;
      }
      // The open note is updated on the store's openNoteMerged already.
      if (!reloadOnSuccess || context_.noteMachine->state().curEntityId == id) return;
      later(delays().step, [this, id] {
        busy();
        NoteMachine *store = context_.noteMachine;
        if (ConstEntityPtr again = store->state().entityMap.value(id); again && context_.editorMachine)
          context_.editorMachine->reInit(again);
        store->refresh();
      });
    }));
  }));
}

void HomeActions::openNote(const QString &id) {
  if (!context_.noteMachine) return;
  busy();
  afterRead(id, [this, id](ReadLayers &&layers) {
    NoteMachine *store = context_.noteMachine;
    store->switchEntityOnly(id);
    if (ConstEntityPtr e = store->getEntityById(id); e && store->state().currentEntity && context_.editorMachine)
      context_.editorMachine->reInit(store->state().currentEntity, std::move(layers));
    store->refresh();
    // With false, a fetched version is not loaded from exchange(); the open note gets it through
    // the openNoteMerged signal.
    exchange(id, false);
  });
}

void HomeActions::openFromList(const QString &id) {
  if (!context_.noteMachine) return;
  busy();
  afterRead(id, [this, id](ReadLayers &&layers) {
    openRead(id, std::move(layers));
    exchange(id, true);
  });
}

void HomeActions::newNote() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  // The work runs at once and not through runStep(), so a failure is caught here without recover()
  // and the pending count is not touched.
  guarded(lcHome, "new note", [&] {
    store->addEntity(-1);
    loadOpen();
  });
}

void HomeActions::createNote(const QString &tag, const QString &title) {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  if (store->state().curFoldType == QLatin1String("RECYCLE")) store->setCurFoldType(QStringLiteral("ALL"));
  busy();
  later(delays().step, [this, tag, title] {
    NoteMachine *store = context_.noteMachine;
    store->addEntity(-1, {.tag = tag, .title = title});
    // An empty tag means an untagged note and must not end up as an entry of the tag list.
    if (!tag.isEmpty()) store->addTag(tag);
    loadOpen();
  });
}

void HomeActions::reopen() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  busy();
  const ConstEntityPtr open = store->state().currentEntity;
  if (!open) {
    later(delays().step, [this] { loadOpen(); });
    return;
  }
  // Read on the note-read worker, as a note opened from the list: a large
  // note merged by a sync is not read on the window's thread.
  afterRead(open->id, [this, id = open->id](ReadLayers &&layers) {
    const ConstEntityPtr now = context_.noteMachine->state().currentEntity;
    // The store's open note can change during the read. Layers read for note A must not be shown
    // with note B, so they are passed on only when the id still matches; otherwise loadOpen() gets
    // empty layers.
    loadOpen(now && now->id == id ? std::move(layers) : ReadLayers());
  });
}

void HomeActions::addChild(const QString &parentId) {
  if (!context_.noteMachine) return;
  busy();
  later(delays().step, [this, parentId] {
    context_.noteMachine->addEntity(0, {.parentId = parentId});
    loadOpen();
  });
}

void HomeActions::deleteNote(const QString &id) {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  ConstEntityPtr e = store->getEntityById(id);
  if (!e) return;
  auto run = [this, id](bool withChildren) {
    busy();
    later(delays().step, [this, id, withChildren] {
      // Looked up again by id, since the store may have changed during the delay. If the note is
      // gone, loadOpen() still runs and takes the page out of its loading state.
      if (ConstEntityPtr rec = context_.noteMachine->getEntityById(id)) context_.noteMachine->deleteEntity(rec, withChildren);
      loadOpen();
    });
  };
  if (e->children.isEmpty()) {
    run(false);
    return;
  }
  // Without a dialog service nobody can agree to losing the children, so nothing is deleted.
  if (!context_.dialogs) return;
  // The dialog may be answered after this object is gone, so self is tested before run, which uses
  // the plain this pointer. busy() is called inside run, so a cancelled dialog leaves the page and
  // any read under way untouched.
  QPointer<HomeActions> self(this);
  context_.dialogs->confirm(QStringLiteral("删除确认"),
                            QStringLiteral("此笔记下包含子笔记，继续删除会将所有子笔记一并删除 (回收站不会保留笔记的层级关系)，确认继续操作吗?"),
                            this, [self, run](bool ok) {
                              if (ok && self) run(true);
                            });
}

void HomeActions::copyLink(const QString &id, const QString &title) {
  if (QClipboard *c = QGuiApplication::clipboard()) c->setText(noteLink(id, title));
  if (context_.toast) context_.toast->success(QStringLiteral("链接已复制到粘贴板"));
}

void HomeActions::restore(const QString &id) {
  if (!context_.noteMachine) return;
  busy();
  later(delays().step, [this, id] {
    context_.noteMachine->recycleEntity(id);
    loadOpen();
  });
}

void HomeActions::deleteForever(const QString &id) {
  if (!context_.noteMachine) return;
  busy();
  later(delays().step, [this, id] {
    context_.noteMachine->deleteEntityForever(id);
    loadOpen();
  });
}

void HomeActions::requestReload() {
  if (reloadPending_ || !context_.noteMachine) return;
  reloadPending_ = true;
  later(delays().reload, [this] {
    // Cleared first, so a request made from here on schedules a reload of its own. With the
    // default delays the note is loaded 1000 + 100 ms after the request.
    reloadPending_ = false;
    busy();
    context_.noteMachine->setChangeCurRefresh();
    later(delays().step, [this] { loadOpen(); });
  });
}

void HomeActions::openFromTree(const QString &id) {
  if (!context_.noteMachine) return;
  busy();
  afterRead(id, [this, id](ReadLayers &&layers) {
    NoteMachine *store = context_.noteMachine;
    store->switchEntity(id);
    if (store->state().currentEntity && context_.editorMachine)
      context_.editorMachine->reInit(store->state().currentEntity, std::move(layers));
    store->refresh();
    exchange(id, true);
  });
}

void HomeActions::openFromBin(const QString &id) {
  if (!context_.noteMachine) return;
  busy();
  afterRead(id, [this, id](ReadLayers &&layers) { openRead(id, std::move(layers)); });
}

// Unlike createNote(), this makes no call to change the list filter or to add the tag to the tag
// list.
void HomeActions::addNote(const QString &tag) {
  if (!context_.noteMachine) return;
  busy();
  later(delays().step, [this, tag] {
    context_.noteMachine->addEntity(-1, {.tag = tag});
    loadOpen();
  });
}

void HomeActions::emptyBin() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  guarded(lcHome, "empty the bin", [&] {
    store->clearRecycle();
    store->setCurFoldType(QStringLiteral("ALL"));
    EditorMachine *em = context_.editorMachine;
    // The removed note is never shown again nor written back.
    if (em && em->note().entity && em->note().entity != store->state().currentEntity) {
      // The pointers differ when the store has opened another note or none. The loading state is
      // set directly, since this action runs at once and does not go through busy().
      em->setIsInit(true);
      if (store->state().currentEntity) em->reInit(store->state().currentEntity);
    }
    store->refresh();
  });
}

void HomeActions::signOut(bool clean) {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  // "/user/quit" goes first; the local sign-out follows its answer.
  guarded(lcHome, "sign out", [&] {
    // answered() is called while the capture is set up, before logout() itself, so the sign-out
    // counts as pending from the start. The logout callback brings no data, so an empty map is
    // handed on.
    NoteServices::of(*store).account().logout(false, clean, [done = answered([this](const QVariantMap &) {
                                  // No note is open any more: the page drops the one it held,
                                  // then shows what the store opens (none, or the notes a clean
                                  // sign-out leaves).
                                  busy();
                                  later(delays().step, [this] { loadOpen(); });
                                })] { done({}); });
  });
}
