#include "dataMachine/machine.h"

#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "base/note_writer.h"
#include "web/web_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTimer>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcMachine, "dataMachine.machine", QtWarningMsg)

NoteMachine::Delays &NoteMachine::delays() {
  static Delays d;
  return d;
}

NoteMachine::NoteMachine(NoteServices &services, const Options &options, QObject *parent)
    : QObject(parent), services_(services) {
  start_.readOpenNote = options.readOpenNote;
  search_ = std::make_unique<NoteSearch>(
      *this, NoteSearch::Hooks{.rowChanged = [this](const QString &id) { markEntity(id); },
                               .notify = [this] { notify(); },
                               .dropMissing = [this](const QString &id) { dropMissingLater(id); },
                               .readFailed = [this](const QString &message) { emit readFailed(message); }});
  for (const char *t : {"ALL", "TAG", "FAVOURITE", "RECYCLE"}) s_.foldTypeMap.insert(QLatin1String(t), QLatin1String(t));
  Account &account = services_.account();
  Settings &settings = services_.settings();
  connect(&settings, &Settings::valueSet, this, [this] {
    notify();
    save();
  });
  // The store tells of every change of the settings, its own loads included.
  connect(this, &NoteMachine::settingsChanged, &settings, &Settings::changed);
  connect(&account, &Account::userSet, this, [this] { notify(); });
  // The data folder as a value: init() and a move set it again.
  s_.localPath = file::localPath();
  files_ = new DataFolderFiles(
      s_.localPath,
      {.failed = [this](const QString &what, const std::exception &error) { reportWriteError(what, error); },
       .indexAnswered = [this](const PendingWrite &f, bool ok, const QString &reason,
                               bool quiet) { indexWritten(f, ok, reason, quiet); },
       .indexName = [this] { return indexName(); }},
      this);
  if (options.loadToken) account.tokenStore().load();
  pending_.heard = heardNow();
  // Qt's locale data needs no loading, so the date-format timer has no work here.
  if (options.startInit) QTimer::singleShot(0, this, [this] { initGuarded(); });
  index_.timer = new QTimer(this);
  index_.timer->setSingleShot(true);
  connect(index_.timer, &QTimer::timeout, this, [this] { guarded(lcMachine, "index save", [this] { flushIndex(); }); });
  connect(&NoteWriter::shared(), &NoteWriter::aboutToDrain, this, [this] { guarded(lcMachine, "index save", [this] { flushIndex(); }); });
}

NoteMachine::~NoteMachine() {
  // Nothing queued is lost by a clean end, the index of a sync run cut short included.
  index_.holds = 0;
  guarded(lcMachine, "last writes", [this] { waitForWrites(); });
}

QStringList NoteMachine::settingsSnapshot() const { return services_.settings().snapshot() << s_.localPath; }

NoteMachine::Heard NoteMachine::heardNow() const {
  return {settingsSnapshot(), services_.account().userInfo(), s_.md5key, s_.curFoldType, s_.curTag, s_.errorTxt, s_.curEntityId,
          s_.totalCount, s_.changeCurRefresh};
}

void NoteMachine::emitPending(bool everything) {
  // Taken before emitting: a listener may change the store again.
  const QSet<QString> marked = std::exchange(pending_.entities, {});
  const QStringList ids(marked.cbegin(), marked.cend());
  Heard now = heardNow();
  const Heard was = std::exchange(pending_.heard, now);
  const bool lists = std::exchange(pending_.lists, false) || everything || now.foldType != was.foldType ||
                     now.tag != was.tag || now.totalCount != was.totalCount;
  const bool current = everything || now.current != was.current || (now.reloadRequest && !was.reloadRequest);

  if (lists) emit listsChanged();
  search_->emitPending(everything);
  if (!ids.isEmpty()) emit notesChanged(ids);
  if (now.settings != was.settings) emit settingsChanged();
  if (now.user != was.user || now.md5key != was.md5key) emit accountChanged();
  if (now.error != was.error) emit errorTextChanged();
  if (current) emit currentEntityChanged(now.current);
}

void NoteMachine::reportWriteError(const QString &what, const std::exception &error) {
  qCWarning(lcMachine) << "cannot write" << what << ":" << error.what();
  if (const auto *large = dynamic_cast<const file::TooLargeError *>(&error))
    reportFailure(QStringLiteral("保存失败：%1将超过 %2 MB，无法再读取，未写入，更改暂时只保留在内存中")
                      .arg(what)
                      .arg(large->limit() >> 20));
  else
    reportFailure(QStringLiteral("保存失败：无法写入“%1”（数据文件夹只读或已满），更改暂时只保留在内存中").arg(what));
}

void NoteMachine::reportFailure(const QString &message) {
  s_.errorTxt = message;
  emit writeFailed(s_.errorTxt);
  // Listeners hear of it once the operation has finished.
  if (pending_.notifyQueued) return;
  pending_.notifyQueued = true;
  QTimer::singleShot(0, this, [this] {
    pending_.notifyQueued = false;
    notify();
  });
}

bool NoteMachine::writeEntity(const EntityPtr &e, bool oncePerNote, const QByteArray *built) {
  if (!e) return false;
  markEntity(e->id);
  return files_->queueNote(e, oncePerNote ? Report::oncePerNote : Report::always, built);
}

void NoteMachine::indexWritten(const PendingWrite &f, bool ok, const QString &reason, bool quiet) {
  auto report = [&] {
    if (quiet) {
      qCWarning(lcMachine) << "cannot write" << f.path << "again:" << reason;
      return;
    }
    reportWriteError(f.path, file::FileError(reason.toStdString()));
  };
  if (indexAnswered(f, ok)) {
    if (f.path == indexName()) index_.failing = index_.dirty = true;
    return;
  }
  if (f.path != indexName()) {
    if (!ok) report();
    return;
  }
  index_.failing = !ok;
  if (!ok) {
    // Kept for the next save, which arms the timer again. Told once
    // (with a note's failure or on its own) when only edits changed it.
    index_.dirty = true;
    if (f.report == Report::oncePerNote && (index_.reported || files_->anyFailureTold())) {
      qCWarning(lcMachine) << "cannot write" << f.path << "again:" << reason;
      return;
    }
    index_.reported = true;
    return report();
  }
  index_.reported = false;
  // The notes whose writes failed go again, quietly.
  if (files_->hasFailedNotes())
    for (const QString &id : files_->retryFailed(s_.entityMap)) markEntity(id);
}

bool NoteMachine::waitForWrites() {
  const bool notesWritten = files_->drain();
  return notesWritten && !index_.failing && !index_.dirty;
}

bool NoteMachine::finishPendingWork(int ms) {
  QDeadlineTimer deadline(ms);
  // A sync exchange reads and answers on jobs between its requests.
  const WebClient &web = services_.web();
  auto busy = [&web] { return web.pending() > 0 || jobs::activeCount(jobs::Pool::sync) > 0; };
  do {
    // A turn first: zero-delay timers (a renumbering, an upload, a reload) start
    // their work, and the answer a job posted as it ended runs.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    while (busy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  } while (busy() && !deadline.hasExpired());
  const bool answered = !busy();
  if (!answered) qCWarning(lcMachine) << web.pending() << "web requests still unanswered at the end";
  return waitForWrites() && answered;
}

bool NoteMachine::updateEntity(const QString &id, const Entity::Update &update) {
  if (!s_.entityMap.contains(id)) return false;
  return apply({.updates = {{id, update}}});
}

namespace {
// The change an edit saves: the row of a text or title change goes to the
// list's top (refreshed where it is when it leads the list); a layer or
// geometry change shows in no row, and its summary's time reaches the index
// with its next write.
StoreChange editChange(NoteWrite what, bool leads) {
  const bool row = what == NoteWrite::text || what == NoteWrite::title;
  return {.place = !row ? StoreChange::Rows::keep : leads ? StoreChange::Rows::refresh : StoreChange::Rows::place,
          .index = row ? StoreChange::Index::stamp : StoreChange::Index::keep,
          .edit = true};
}
}  // namespace

bool NoteMachine::writeNote(const ConstEntityPtr &e, NoteWrite what) {
  if (!e) return false;
  const EntityPtr own = held(e);
  if (!own) {
    // A record the store no longer holds (deleted, or the store loaded
    // again since) has its file written; it takes no place in the records.
    if (!writeEntity(editable(e), true)) return false;
    const bool ok = !(what == NoteWrite::text || what == NoteWrite::title) || markIndex(Report::oncePerNote);
    notifyRecords();
    return ok;
  }
  StoreChange change = editChange(what, !search_->rows().isEmpty() && search_->rows().first().id == e->id);
  change.notes = {own};
  return apply(change);
}

bool NoteMachine::saveEditedEntity(const ConstEntityPtr &e, const Entity::Update &update, std::optional<NoteWrite> what) {
  if (!e) return false;
  const NoteWrite write = what.value_or(update.content ? NoteWrite::text : NoteWrite::title);
  if (!held(e)) {
    editable(e)->update(update);
    return writeNote(e, write);
  }
  StoreChange change = editChange(write, !search_->rows().isEmpty() && search_->rows().first().id == e->id);
  change.updates = {{e->id, update}};
  return apply(change);
}

void NoteMachine::initGuarded() {
  // No exception may leave an event-loop callback: a failed write during the
  // load is reported through errorTxt and the store keeps what it read.
  try {
    init();
  } catch (const std::exception &e) {
    qWarning("the note store could not be loaded completely: %s", e.what());
    s_.errorTxt = QStringLiteral("数据加载失败：") + QString::fromUtf8(e.what());
    s_.isLoaded = true;
    notify();
  }
}

void NoteMachine::refresh() { emitPending(true); }
