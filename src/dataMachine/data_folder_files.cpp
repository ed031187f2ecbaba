// The store's files: the write queue and the writer's answers, what a file
// holds now, the other accounts' ids.
#include "dataMachine/data_folder_files.h"

#include "base/guarded.h"
#include "base/job.h"
#include "base/note_writer.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcFiles, "dataMachine.machine", QtWarningMsg)

namespace {
// The ids an index file's bytes list: its lists and its records; false when
// they cannot be read.
bool indexIds(const file::ReadResult &r, QSet<QString> &out) {
  if (!r.ok()) return false;
  const nlohmann::json root = nlohmann::json::parse(r.bytes.constBegin(), r.bytes.constEnd(), nullptr, false);
  if (!root.is_object()) return false;
  for (const char *key : {"allNoteList", "recycleList", "deletedList"}) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_array()) continue;
    for (const auto &item : *it)
      if (item.is_string()) out.insert(QString::fromStdString(item.get<std::string>()));
  }
  if (auto it = root.find("entityVos"); it != root.end() && it->is_object())
    for (auto rec = it->begin(); rec != it->end(); ++rec) {
      out.insert(QString::fromStdString(rec.key()));
      if (auto id = rec->find("id"); rec->is_object() && id != rec->end() && id->is_string())
        out.insert(QString::fromStdString(id->get<std::string>()));
    }
  return true;
}

// Whether a note file's place ("entity/ID.json") is a regular file or none
// yet, in a folder of the data folder, neither of them a link: then it is
// inside the data folder, known from two lstat calls rather than from
// resolving the whole path.
bool plainNotePlace(const QString &folder, const QString &path) {
  const qsizetype slash = path.indexOf(u'/');
  if (slash <= 0 || path.indexOf(u'/', slash + 1) >= 0 || path.startsWith(u'.') || path.at(slash + 1) == u'.') return false;
  struct stat st {};
  if (::lstat(QFile::encodeName(folder + u'/' + path.left(slash)).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::lstat(QFile::encodeName(folder + u'/' + path).constData(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}
}  // namespace

DataFolderFiles::DataFolderFiles(const QString &folder, Hooks hooks, QObject *parent)
    : QObject(parent), folder_(folder), hooks_(std::move(hooks)) {
  connect(&NoteWriter::shared(), &NoteWriter::written, this, [this](const QString &key, bool ok, const QString &reason) {
    guarded(lcFiles, "write answer", [&] { onWritten(key, ok, reason); });
  });
}

bool DataFolderFiles::isLargeNote(const Entity &e) {
  if (!e.isContentLoaded()) return false;
  qsizetype chars = e.content->size() + e.flowChartContent.size() + e.mindMapContent.size();
  // Strokes count as written: a drawing of many is as large as a long text.
  for (const QString &stroke : e.paint) {
    if (chars >= kLargeNoteChars) break;
    chars += stroke.size();
  }
  return chars >= kLargeNoteChars;
}

bool DataFolderFiles::queueNote(const EntityPtr &e, Report report, const QByteArray *built) {
  if (!e) return false;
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
    if (!plainNotePlace(folder_, e->filePath()) && file::resolveIn(folder_, e->filePath(), true).isEmpty())
      throw file::FileError("not a regular file inside the data folder: " + e->filePath().toStdString());
    // Until a write of a note whose last write failed works, its caller hears
    // false: the change stays in memory and goes with the writer, and a
    // caller that waits for it to be stored (the change loop) tries again.
    const bool failedBefore = writes_.unsaved.contains(e->id) && report != Report::quiet;
    queue({.kind = PendingWrite::Kind::note,
           .path = e->filePath(),
           .id = e->id,
           .label = e->label(),
           .bytes = bytes ? std::move(*bytes) : QByteArray(),
           .report = report,
           .make = std::move(make)});
    return !failedBefore;
  } catch (const std::exception &ex) {
    if (!writes_.unsaved.contains(e->id)) writes_.unsaved.insert(e->id, QByteArray());
    if (report == Report::quiet || (report == Report::oncePerNote && writes_.reported.contains(e->id))) {
      qCWarning(lcFiles) << "cannot write note" << e->id << "again:" << ex.what();
    } else {
      writes_.reported.insert(e->id);
      const bool tooLarge = dynamic_cast<const file::TooLargeError *>(&ex);
      hooks_.failed(tooLarge ? QStringLiteral("笔记") + e->label() : e->filePath().isEmpty() ? e->id : e->filePath(), ex);
    }
    return false;
  }
}

void DataFolderFiles::queue(PendingWrite write) {
  const QString key = folder_ + u'/' + write.path;
  NoteWriter &writer = NoteWriter::shared();
  const bool replaced = write.kind == PendingWrite::Kind::removal ? writer.remove(folder_, write.path)
                        : write.make                         ? writer.write(folder_, write.path, write.make)
                                                             : writer.write(folder_, write.path, write.bytes);
  PendingWrite &slot = writes_.pending[key];
  write.count = slot.count + (replaced ? 0 : 1);
  slot = std::move(write);
}

bool DataFolderFiles::removeNote(const EntityPtr &e) {
  if (!e) return false;
  const QString path = e->filePath();
  if (path.isEmpty()) return false;
  // A failed write of the note is no longer wanted.
  writes_.unsaved.remove(e->id);
  writes_.serials.insert(e->id, ++writes_.lastSerial);
  queue({.kind = PendingWrite::Kind::removal, .path = path, .id = e->id});
  return true;
}

QStringList DataFolderFiles::removeNotes(const QStringList &ids, const QStringList &paths) {
  QList<PendingWrite> pending;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    writes_.unsaved.remove(ids[i]);
    writes_.serials.insert(ids[i], ++writes_.lastSerial);
    pending.append({.kind = PendingWrite::Kind::removal, .path = paths[i], .id = ids[i]});
  }
  const QSet<QString> replaced = NoteWriter::shared().remove(folder_, paths);
  for (PendingWrite &write : pending) {
    PendingWrite &slot = writes_.pending[folder_ + u'/' + write.path];
    write.count = slot.count + (replaced.contains(write.path) ? 0 : 1);
    slot = std::move(write);
  }
  return paths;
}

void DataFolderFiles::onWritten(const QString &key, bool ok, const QString &reason) {
  auto it = writes_.pending.find(key);
  if (it == writes_.pending.end()) return;  // another store's file
  const PendingWrite f = *it;
  if (--it->count <= 0) writes_.pending.erase(it);
  const bool quiet = f.report == Report::quiet ||
                     (f.report == Report::oncePerNote && f.kind == PendingWrite::Kind::note && writes_.reported.contains(f.id));
  if (!writes_.pending.contains(key)) {
    // The file's last answer: who waited for it hears it.
    for (const WriteWaiter &w : writes_.waiters.take(key))
      if (w.context) w.done(ok);
  }
  switch (f.kind) {
    case PendingWrite::Kind::picture:
      // A guide picture is shipped with the program: a failure costs only the picture.
      if (!ok) qCWarning(lcFiles) << "guide picture" << f.path << "not written:" << reason;
      return;
    case PendingWrite::Kind::index: return hooks_.indexAnswered(f, ok, reason, quiet);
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
            qCWarning(lcFiles) << "cannot write note" << f.id << "again:" << large.what();
            return;
          }
          writes_.reported.insert(f.id);
          return hooks_.failed(QStringLiteral("笔记") + (f.label.isEmpty() ? f.id : f.label), large);
        } catch (const std::exception &) {
          writes_.unsaved.insert(f.id, QByteArray());
        }
      } else {
        // The bytes stay: the record may have been unloaded since they were built.
        writes_.unsaved.insert(f.id, f.bytes);
      }
      if (!quiet) writes_.reported.insert(f.id);
      break;
    case PendingWrite::Kind::removal:
      if (ok) {
        writes_.unremoved.remove(f.id);
        return;
      }
      writes_.unremoved.insert(f.id);
      break;
    case PendingWrite::Kind::file:
      if (ok) return;
      break;
  }
  if (quiet) qCWarning(lcFiles) << "cannot write" << f.path << "again:" << reason;
  else hooks_.failed(f.path, file::FileError(reason.toStdString()));
}

QStringList DataFolderFiles::retryFailed(EntityMap &records) {
  // Quietly: the failure was told when it happened.
  QStringList fromRecords;
  const QHash<QString, QByteArray> failed = writes_.unsaved;
  for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
    const EntityPtr e = records.value(it.key());
    if (e && (e->isContentLoaded() || it->isEmpty())) {
      fromRecords << e->id;
      queueNote(e, Report::quiet);
    } else if (!it->isEmpty())
      queue({.kind = PendingWrite::Kind::note, .path = Entity::filePathFor(it.key()), .id = it.key(), .bytes = *it,
             .report = Report::quiet});
  }
  for (const QString &id : QSet<QString>(writes_.unremoved)) {
    if (records.contains(id)) writes_.unremoved.remove(id);
    else queue({.kind = PendingWrite::Kind::removal, .path = Entity::filePathFor(id), .id = id, .report = Report::quiet});
  }
  return fromRecords;
}

bool DataFolderFiles::drain() {
  NoteWriter &writer = NoteWriter::shared();
  // An answer may queue more (the retries after a good index write).
  do writer.drain();
  while (!writer.isIdle());
  return writes_.unsaved.isEmpty() && writes_.unremoved.isEmpty();
}

bool DataFolderFiles::whenWritten(const QString &path, const QObject *context, std::function<void(bool ok)> done) const {
  if (!isWriting(path)) return false;
  writes_.waiters[folder_ + u'/' + path].append({context, std::move(done)});
  return true;
}

bool DataFolderFiles::whenWritten(const QStringList &paths, const QObject *context, std::function<void()> done) const {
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

bool DataFolderFiles::writeDataFile(const QString &path, QByteArray bytes, const QObject *context,
                                    std::function<void(bool ok)> done) {
  // A file of a folder of the data folder: "<folder>/<name>", both plain names.
  const QStringList parts = path.split(QLatin1Char('/'));
  const bool plain = parts.size() == 2 && file::isSafeName(parts[0]) && file::isSafeName(parts[1]);
  if (plain) makeFolder(parts[0]);
  if (!plain || file::resolveIn(folder_, path, true).isEmpty()) {
    hooks_.failed(path, file::FileError("not a regular file inside the data folder: " + path.toStdString()));
    return false;
  }
  queue({.kind = PendingWrite::Kind::file, .path = path, .bytes = std::move(bytes)});
  if (done) whenWritten(path, context, std::move(done));
  return true;
}

bool DataFolderFiles::isWriting(const QString &path) const { return writes_.pending.contains(folder_ + u'/' + path); }

QStringList DataFolderFiles::storedFilesWriting(const QString &text) const {
  static const QString kFolder = QStringLiteral("file/"), kPrefix = QStringLiteral("{FILE}/");
  QStringList out;
  for (const PendingWrite &f : writes_.pending)
    if (f.path.startsWith(kFolder) && text.contains(kPrefix + f.path.mid(kFolder.size())))
      out << f.path;
  return out;
}

std::optional<file::ReadResult> DataFolderFiles::queuedRead(const QString &path) const {
  if (path.isEmpty()) return std::nullopt;
  return queuedKeyRead(folder_ + u'/' + path);
}

std::optional<file::ReadResult> DataFolderFiles::queuedKeyRead(const QString &key) {
  NoteWriter::Pending p = NoteWriter::shared().pending(key);
  if (p.kind == NoteWriter::Pending::Kind::none) return std::nullopt;
  file::ReadResult r;
  if (p.kind == NoteWriter::Pending::Kind::write) {
    r.status = file::ReadResult::Status::ok;
    r.bytes = std::move(p.bytes);
  }
  return r;
}

std::optional<file::ReadResult> DataFolderFiles::heldRead(const QString &path) const {
  if (std::optional<file::ReadResult> queued = queuedRead(path)) return queued;
  if (path.startsWith(QLatin1String("entity/")) && path.endsWith(QLatin1String(".json"))) {
    const QByteArray kept = writes_.unsaved.value(path.mid(7, path.size() - 12));
    if (!kept.isEmpty()) return file::ReadResult{file::ReadResult::Status::ok, kept};
  }
  return std::nullopt;
}

file::ReadResult DataFolderFiles::readStored(const QString &path) const {
  if (std::optional<file::ReadResult> held = heldRead(path)) return std::move(*held);
  return file::readResolved(file::resolveIn(folder_, path),
                            path.startsWith(QLatin1String("entity/")) ? file::kMaxNoteFileBytes : file::kMaxIndexBytes);
}

QString DataFolderFiles::noteLocation(const QString &id) const {
  const QString path = Entity::filePathFor(id);
  return path.isEmpty() ? QString() : file::resolveIn(folder_, path);
}

DataFolderFiles::OtherAccountIds DataFolderFiles::readOtherAccountIds(const QString &folder, const QString &own) {
  OtherAccountIds out;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    const QString name = it.next().section(QLatin1Char('/'), -1);
    if (name == own || !(name == QLatin1String("db.json") || name.endsWith(QLatin1String("-db.json")))) continue;
    // As the store leaves it: bytes still queued first.
    const std::optional<file::ReadResult> queued = queuedKeyRead(folder + u'/' + name);
    if (!indexIds(queued ? *queued : file::readResolved(file::resolveIn(folder, name), file::kMaxIndexBytes), out.ids)) {
      // What it lists cannot be told: every note of the folder counts as its.
      qCWarning(lcFiles) << "index file" << name << "of another account cannot be read; no note file is adopted";
      out.unreadable = true;
    }
  }
  return out;
}

void DataFolderFiles::forgetOtherAccountIds() {
  others_.ids.reset();
  ++others_.epoch;
}

const QSet<QString> &DataFolderFiles::otherAccountIds() {
  if (!others_.ids) {
    OtherAccountIds read = readOtherAccountIds(folder_, hooks_.indexName());
    others_.unreadable = read.unreadable;
    others_.ids = std::move(read.ids);
  }
  return *others_.ids;
}

bool DataFolderFiles::mayBeOtherAccountsNote(const QString &id) {
  return otherAccountIds().contains(id) || others_.unreadable;
}

quint64 DataFolderFiles::beginOtherAccountsRead() {
  others_.reading = true;
  return others_.epoch;
}

bool DataFolderFiles::takeOtherAccountIds(quint64 epoch, const QString &own, OtherAccountIds read) {
  others_.reading = false;
  // Read for the store as it still is (no load or account change since).
  if (epoch != others_.epoch || own != hooks_.indexName()) return false;
  if (!others_.ids) {
    others_.unreadable = read.unreadable;
    others_.ids = std::move(read.ids);
  }
  return true;
}

void DataFolderFiles::tellOtherAccountIdsKnown() {
  for (const WriteWaiter &w : std::exchange(others_.waiters, {}))
    if (w.context) guarded(lcFiles, "other accounts' notes known", [&] { w.done(true); });
}

void DataFolderFiles::whenOtherAccountIdsKnown(const QObject *context, std::function<void()> done) {
  // The start's look at the note files reads them too (NoteMachine::reconcileNoteFiles).
  if (others_.ids && !others_.reading) {
    if (done) done();
    return;
  }
  if (done) others_.waiters.append({context, [done = std::move(done)](bool) { done(); }});
  if (others_.reading) return;
  const QString own = hooks_.indexName();
  const quint64 epoch = beginOtherAccountsRead();
  jobs::start<OtherAccountIds>(
      {.pool = jobs::Pool::sync, .context = this},
      [folder = folder_, own](jobs::Job &) { return readOtherAccountIds(folder, own); },
      [this, epoch, own](OtherAccountIds read) {
        takeOtherAccountIds(epoch, own, std::move(read));
        tellOtherAccountIdsKnown();
      });
}
