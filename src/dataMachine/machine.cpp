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

NoteMachine::NoteMachine(QObject *parent) : NoteMachine(Options{}, parent) {}

NoteMachine::NoteMachine(const Options &options, QObject *parent) : QObject(parent) {
  start_.readOpenNote = options.readOpenNote;
  for (const char *t : {"ALL", "TAG", "FAVOURITE", "RECYCLE"}) s_.foldTypeMap.insert(QLatin1String(t), QLatin1String(t));
  s_.deployment = Deployment::current();
  web_ = new WebClient(this);
  settings_ = new Settings(*this);
  account_ = new Account(*this, options.keyring ? options.keyring() : SecretKeyring::platform());
  web_->setTokenSource([this] { return account_->tokenStore().token(); });
  connect(settings_, &Settings::valueSet, this, [this] {
    notify();
    save();
  });
  connect(account_, &Account::userSet, this, [this] { notify(); });
  assistant_ = new Assistant(*this);
  sync_ = new SyncService(*this);
  storedFiles_ = new StoredFiles(*this);
  // The data folder as a value: init() and a move set it again.
  s_.localPath = file::localPath();
  if (options.loadToken) account_->tokenStore().load();
  pending_.heard = heardNow();
  // Qt's locale data needs no loading, so the date-format timer has no work here.
  if (options.startInit) QTimer::singleShot(0, this, [this] { initGuarded(); });
  initHttp();
  index_.timer = new QTimer(this);
  index_.timer->setSingleShot(true);
  connect(index_.timer, &QTimer::timeout, this, [this] { guarded(lcMachine, "index save", [this] { flushIndex(); }); });
  NoteWriter &writer = NoteWriter::shared();
  connect(&writer, &NoteWriter::written, this, [this](const QString &key, bool ok, const QString &reason) {
    guarded(lcMachine, "write answer", [&] { onWritten(key, ok, reason); });
  });
  connect(&writer, &NoteWriter::aboutToDrain, this, [this] { guarded(lcMachine, "index save", [this] { flushIndex(); }); });
}

NoteMachine::~NoteMachine() {
  // Nothing queued is lost by a clean end, the index of a sync run cut short included.
  index_.holds = 0;
  guarded(lcMachine, "last writes", [this] { waitForWrites(); });
}

QStringList NoteMachine::settingsSnapshot() const { return settings_->snapshot() << s_.localPath; }

NoteMachine::Heard NoteMachine::heardNow() const {
  return {settingsSnapshot(), account_->userInfo(), s_.md5key, s_.curFoldType, s_.curTag, s_.errorTxt, s_.curEntityId,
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

bool NoteMachine::isLargeNote(const Entity &e) {
  if (!e.isContentLoaded()) return false;
  qsizetype chars = e.content->size() + e.flowChartContent.size() + e.mindMapContent.size();
  // Strokes count as written: a drawing of many is as large as a long text.
  for (const QString &stroke : e.paint) {
    if (chars >= kLargeNoteChars) break;
    chars += stroke.size();
  }
  return chars >= kLargeNoteChars;
}

bool NoteMachine::writeEntity(const EntityPtr &e, bool oncePerNote, const QByteArray *built) {
  return queueEntity(e, oncePerNote ? Report::oncePerNote : Report::always, built);
}

bool NoteMachine::queueEntity(const EntityPtr &e, Report report, const QByteArray *built) {
  if (!e) return false;
  markEntity(e->id);
  writes_.serials.insert(e->id, ++writes_.lastSerial);
  try {
    // A note known only by its summary is rewritten from its stored file; a
    // file that cannot be read there (gone, or not a regular file inside the
    // data folder) is left alone, and the change stays in memory.
    std::optional<QByteArray> bytes;
    std::function<QByteArray()> make;
    if (!built && isLargeNote(*e)) {
      // A large record's bytes are made on the writer's thread, from a copy
      // of it as it is now.
      if (e->width == 0) e->width = Entity::kDefaultWidth;
      make = [copy = std::make_shared<Entity>(*e), limit = noteFileLimit_] {
        return copy->fileBytes([](const QString &) { return file::ReadResult{}; }, limit).value_or(QByteArray());
      };
    } else {
      bytes = built ? std::optional<QByteArray>(*built)
                    : e->fileBytes([this](const QString &path) { return readStored(path); }, noteFileLimit_);
      if (!bytes) {
        if (!e->filePath().isEmpty()) throw std::runtime_error("the stored note file cannot be read");
        return true;
      }
    }
    // A place the writer would refuse (a folder, a link leading out) is told at once.
    if (file::resolveInside(e->filePath(), true).isEmpty())
      throw file::FileError("not a regular file inside the data folder: " + e->filePath().toStdString());
    // Until a write of a note whose last write failed works, its caller hears
    // false: the change stays in memory and goes with the writer, and a
    // caller that waits for it to be stored (the change loop) tries again.
    const bool failedBefore = writes_.unsaved.contains(e->id) && report != Report::quiet;
    queueFile({.kind = PendingWrite::Kind::note,
               .path = e->filePath(),
               .id = e->id,
               .bytes = bytes ? std::move(*bytes) : QByteArray(),
               .report = report,
               .make = std::move(make)});
    return !failedBefore;
  } catch (const std::exception &ex) {
    if (!writes_.unsaved.contains(e->id)) writes_.unsaved.insert(e->id, QByteArray());
    if (report == Report::quiet || (report == Report::oncePerNote && writes_.reported.contains(e->id))) {
      qCWarning(lcMachine) << "cannot write note" << e->id << "again:" << ex.what();
    } else {
      writes_.reported.insert(e->id);
      const bool tooLarge = dynamic_cast<const file::TooLargeError *>(&ex);
      reportWriteError(tooLarge ? QStringLiteral("笔记") + e->label() : e->filePath().isEmpty() ? e->id : e->filePath(), ex);
    }
    return false;
  }
}

void NoteMachine::queueFile(PendingWrite write) {
  const QString &folder = s_.localPath;
  const QString key = folder + u'/' + write.path;
  NoteWriter &writer = NoteWriter::shared();
  const bool replaced = write.kind == PendingWrite::Kind::removal ? writer.remove(folder, write.path)
                        : write.make                         ? writer.write(folder, write.path, write.make)
                                                             : writer.write(folder, write.path, write.bytes);
  PendingWrite &slot = writes_.pending[key];
  write.count = slot.count + (replaced ? 0 : 1);
  slot = std::move(write);
}

void NoteMachine::onWritten(const QString &key, bool ok, const QString &reason) {
  auto it = writes_.pending.find(key);
  if (it == writes_.pending.end()) return;  // another store's file
  const PendingWrite f = *it;
  if (--it->count <= 0) writes_.pending.erase(it);
  const bool quiet = f.report == Report::quiet ||
                     (f.report == Report::oncePerNote && f.kind == PendingWrite::Kind::note && writes_.reported.contains(f.id));
  auto report = [&](const QString &what) {
    if (quiet) {
      qCWarning(lcMachine) << "cannot write" << f.path << "again:" << reason;
      return;
    }
    reportWriteError(what, file::FileError(reason.toStdString()));
  };
  if (!writes_.pending.contains(key)) {
    // The file's last answer: who waited for it hears it.
    for (const WriteWaiter &w : writes_.waiters.take(key))
      if (w.context) w.done(ok);
  }
  switch (f.kind) {
    case PendingWrite::Kind::picture:
      // A guide picture is shipped with the program: a failure costs only the picture.
      if (!ok) qCWarning(lcMachine) << "guide picture" << f.path << "not written:" << reason;
      return;
    case PendingWrite::Kind::file:
      if (!ok) report(f.path);
      return;
    case PendingWrite::Kind::index:
      if (indexAnswered(f, ok)) {
        if (f.path == indexName()) index_.failing = index_.dirty = true;
        return;
      }
      if (f.path != indexName()) {
        if (!ok) report(f.path);
        return;
      }
      index_.failing = !ok;
      if (!ok) {
        // Kept for the next save, which arms the timer again. Told once
        // (with a note's failure or on its own) when only edits changed it.
        index_.dirty = true;
        if (f.report == Report::oncePerNote && (index_.reported || !writes_.reported.isEmpty())) {
          qCWarning(lcMachine) << "cannot write" << f.path << "again:" << reason;
          return;
        }
        index_.reported = true;
        return report(f.path);
      }
      index_.reported = false;
      // The notes whose writes failed go again, quietly.
      if (!writes_.unsaved.isEmpty() || !writes_.unremoved.isEmpty()) retryFailedWrites();
      return;
    case PendingWrite::Kind::note:
      if (ok) {
        writes_.unsaved.remove(f.id);
        writes_.reported.remove(f.id);
        return;
      }
      if (f.make) {
        // Bytes made on the writer's thread are made again here, once; a
        // record too large to be read back is told as such.
        try {
          writes_.unsaved.insert(f.id, f.make());
        } catch (const file::TooLargeError &large) {
          writes_.unsaved.insert(f.id, QByteArray());
          if (quiet) {
            qCWarning(lcMachine) << "cannot write note" << f.id << "again:" << large.what();
            return;
          }
          writes_.reported.insert(f.id);
          const EntityPtr e = s_.entityMap.value(f.id);
          return reportWriteError(QStringLiteral("笔记") + (e ? e->label() : f.id), large);
        } catch (const std::exception &) {
          writes_.unsaved.insert(f.id, QByteArray());
        }
      } else {
        // The bytes stay: the record may have been unloaded since they were built.
        writes_.unsaved.insert(f.id, f.bytes);
      }
      if (!quiet) writes_.reported.insert(f.id);
      return report(f.path);
    case PendingWrite::Kind::removal:
      if (ok) {
        writes_.unremoved.remove(f.id);
        return;
      }
      writes_.unremoved.insert(f.id);
      return report(f.path);
  }
}

void NoteMachine::retryFailedWrites() {
  // Quietly: the failure was reported when it happened.
  const QHash<QString, QByteArray> failed = writes_.unsaved;
  for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
    const EntityPtr e = s_.entityMap.value(it.key());
    if (e && (e->isContentLoaded() || it->isEmpty())) queueEntity(e, Report::quiet);
    else if (!it->isEmpty())
      queueFile({.kind = PendingWrite::Kind::note, .path = Entity::filePathFor(it.key()), .id = it.key(), .bytes = *it,
                 .report = Report::quiet});
  }
  for (const QString &id : QSet<QString>(writes_.unremoved)) {
    if (s_.entityMap.contains(id)) writes_.unremoved.remove(id);
    else queueFile({.kind = PendingWrite::Kind::removal, .path = Entity::filePathFor(id), .id = id, .report = Report::quiet});
  }
}

bool NoteMachine::removeEntityFile(const EntityPtr &e) {
  if (!e) return false;
  const QString path = e->filePath();
  if (path.isEmpty()) return false;
  // A failed write of the note is no longer wanted.
  writes_.unsaved.remove(e->id);
  writes_.serials.insert(e->id, ++writes_.lastSerial);
  queueFile({.kind = PendingWrite::Kind::removal, .path = path, .id = e->id});
  return true;
}

bool NoteMachine::waitForWrites() {
  NoteWriter &writer = NoteWriter::shared();
  // An answer may queue more (the retries after a good index write).
  do writer.drain();
  while (!writer.isIdle());
  return writes_.unsaved.isEmpty() && writes_.unremoved.isEmpty() && !index_.failing && !index_.dirty;
}

bool NoteMachine::finishPendingWork(int ms) {
  QDeadlineTimer deadline(ms);
  // A sync exchange reads and answers on jobs between its requests.
  auto busy = [this] { return web_->pending() > 0 || jobs::activeCount(jobs::Pool::sync) > 0; };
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
  if (!answered) qCWarning(lcMachine) << web_->pending() << "web requests still unanswered at the end";
  return waitForWrites() && answered;
}

bool NoteMachine::whenWritten(const QString &path, const QObject *context, std::function<void(bool ok)> done) const {
  if (!isWriting(path)) return false;
  writes_.waiters[s_.localPath + u'/' + path].append({context, std::move(done)});
  return true;
}

bool NoteMachine::whenWritten(const QStringList &paths, const QObject *context, std::function<void()> done) const {
  // No answer comes while the waits are registered: the count is whole first.
  auto left = std::make_shared<int>(0);
  auto last = std::make_shared<std::function<void()>>(std::move(done));
  for (const QString &path : paths)
    if (whenWritten(path, context, [left, last](bool) {
          if (--*left == 0 && *last) (*last)();
        }))
      ++*left;
  return *left > 0;
}

bool NoteMachine::writeDataFile(const QString &path, QByteArray bytes, const QObject *context,
                                std::function<void(bool ok)> done) {
  // A file of a folder of the data folder: "<folder>/<name>", both plain names.
  const QStringList parts = path.split(QLatin1Char('/'));
  const bool plain = parts.size() == 2 && file::isSafeName(parts[0]) && file::isSafeName(parts[1]);
  if (plain) file::checkDir(parts[0]);
  if (!plain || file::resolveInside(path, true).isEmpty()) {
    reportWriteError(path, file::FileError("not a regular file inside the data folder: " + path.toStdString()));
    return false;
  }
  queueFile({.kind = PendingWrite::Kind::file, .path = path, .bytes = std::move(bytes)});
  if (done) whenWritten(path, context, std::move(done));
  return true;
}

bool NoteMachine::isWriting(const QString &path) const { return writes_.pending.contains(s_.localPath + u'/' + path); }

QStringList NoteMachine::storedFilesWriting(const QString &text) const {
  static const QString kFolder = QStringLiteral("file/"), kPrefix = QStringLiteral("{FILE}/");
  QStringList out;
  for (const PendingWrite &f : writes_.pending)
    if (f.path.startsWith(kFolder) && text.contains(kPrefix + f.path.mid(kFolder.size())))
      out << f.path;
  return out;
}

bool NoteMachine::updateEntity(const QString &id, const Entity::Update &update) {
  EntityPtr e = s_.entityMap.value(id);
  if (!e) return false;
  e->update(update);
  return apply({.notes = {e}});
}

bool NoteMachine::writeNote(const EntityPtr &e, NoteWrite what) {
  if (!e) return false;
  const bool row = what == NoteWrite::text || what == NoteWrite::title;
  if (s_.entityMap.value(e->id) != e) {
    // A record the store no longer holds (deleted, or the store loaded
    // again since) has its file written; it takes no place in the records.
    if (!writeEntity(e, true)) return false;
    const bool ok = !row || markIndex(Report::oncePerNote);
    notifyRecords();
    return ok;
  }
  // The row of a text or title change goes to the list's top (refreshed
  // where it is when it leads the list); a layer or geometry change shows in
  // no row, and its summary's time reaches the index with its next write.
  const bool leads = !s_.searchList.isEmpty() && s_.searchList.first().id == e->id;
  return apply({.notes = {e},
                .place = !row ? StoreChange::Rows::keep : leads ? StoreChange::Rows::refresh : StoreChange::Rows::place,
                .index = row ? StoreChange::Index::stamp : StoreChange::Index::keep,
                .edit = true});
}

bool NoteMachine::saveEditedEntity(const EntityPtr &e, const Entity::Update &update, std::optional<NoteWrite> what) {
  if (!e) return false;
  e->update(update);
  return writeNote(e, what.value_or(update.content ? NoteWrite::text : NoteWrite::title));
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
