#include "base/storage.h"
#include "base/note_writer.h"

#include "base/folder_lock.h"
#include "base/guarded.h"
#include "base/job.h"
#include "base/json_util.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcStorage, "base.storage", QtWarningMsg)

namespace file {
namespace {
SaveDialog *&dialogSlot() {
  static SaveDialog *d = nullptr;
  return d;
}

// Queues fn for the UI thread (callable from any thread).
void postToUi(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// Asks the installed dialog; `done` gets the path or std::nullopt (cancelled, no
// dialog, or an empty answer) and is dropped once context is gone.
void askSavePath(const QString &proposed, const QStringList &extensions, const QObject *context,
                 std::function<void(std::optional<QString>)> done) {
  SaveDialog *d = dialogSlot();
  if (!d) {
    guarded(lcStorage, "save dialog answer", [&] { done(std::nullopt); });
    return;
  }
  QPointer<const QObject> guard(context);
  const bool tied = context != nullptr;
  auto answer = [guard, tied, done = std::move(done)](std::optional<QString> path) {
    if (tied && !guard) return;
    const std::optional<QString> chosen = path.value_or(QString()).isEmpty() ? std::nullopt : path;
    guarded(lcStorage, "save dialog answer", [&] { done(chosen); });
  };
  d->askSaveFileName(kExportDialogTitle, proposed, extensions, context, std::move(answer));
}

[[noreturn]] void fail(const QString &msg) { throw FileError(msg.toStdString()); }

bool sameBytes(const QString &a, const QString &b) {
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  if (fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    if (fa.read(1 << 20) != fb.read(1 << 20)) return false;
  }
  return fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
}

// One file or folder to bring to the new place.
struct Item {
  QString from, to;
};

// Lists the files below dir (recursively) as items under target; a folder
// that cannot be listed fails the move.
void collect(const QString &dir, const QString &target, QList<Item> &items) {
  QDir d(dir);
  if (!d.exists()) return;
  if (!d.isReadable()) fail(QStringLiteral("cannot list %1").arg(dir));
  const QFileInfoList entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo &fi : entries) {
    const QString to = target + "/" + fi.fileName();
    if (fi.isDir()) collect(fi.absoluteFilePath(), to, items);
    else items.append({fi.absoluteFilePath(), to});
  }
}
}  // namespace

void setSaveDialog(SaveDialog *dialog) { dialogSlot() = dialog; }
SaveDialog *saveDialog() { return dialogSlot(); }

QString dataFolderForBase(const QString &base) {
  const QString clean = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
  if (clean.endsWith(QLatin1String("korvane"))) return clean;
  return clean + "/korvane";
}

namespace {

// What a move needs to know before copying: read on the UI thread.
struct MovePlan {
  QString baseFile;
  OJson base;
  QString oldData, newData, newBase;
};

// A copied file and what its source looked like just before it was copied.
struct Copied {
  QString from, to;
  qint64 size = -1;
  QDateTime modified;
};

MovePlan planMove(const QString &newBase) {
  MovePlan plan;
  plan.baseFile = locationDir() + "/base_data.json";
  QFile bf(plan.baseFile);
  if (!bf.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1").arg(plan.baseFile));
  plan.base = jsonutil::tryParse(QString::fromUtf8(bf.readAll()));
  bf.close();
  if (!plan.base.is_object() || !plan.base.contains("basePath") || !plan.base["basePath"].is_string())
    fail(QStringLiteral("%1 cannot be decoded").arg(plan.baseFile));
  plan.oldData = QDir::cleanPath(QFileInfo(localPath()).absoluteFilePath());
  plan.newData = dataFolderForBase(newBase);
  plan.newBase = newBase;
  if (isInside(plan.oldData, plan.newData)) fail(QStringLiteral("the new data folder lies inside the current one"));
  return plan;
}

// What moves: the index files, "entity" and "file".
QList<Item> listMove(const MovePlan &plan, QStringList *indexFiles = nullptr) {
  QList<Item> items;
  for (const QFileInfo &fi : QDir(plan.oldData).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (fi.absoluteFilePath().contains(QLatin1String("db.json"))) {
      items.append({fi.absoluteFilePath(), plan.newData + "/" + fi.fileName()});
      if (indexFiles) *indexFiles << fi.absoluteFilePath();
    }
  }
  collect(plan.oldData + "/entity", plan.newData + "/entity", items);
  collect(plan.oldData + "/file", plan.newData + "/file", items);
  return items;
}

// What a move has written so far: its copies, the folders it created
// (parents before children) and its two marks, so that a rollback can take
// them away again.
struct Written {
  QList<Copied> files;
  QStringList folders;
  QStringList marks;
};

// While a move copies, the new data folder holds kMovedFrom (the old data
// folder's path) and the old one kMovingTo (the new one's): a killed move's
// partial copy is known by them.
const QString kMovedFrom = QStringLiteral("/.move-from");
const QString kMovingTo = QStringLiteral("/.move-to");

QString markText(const QString &path) {
  QFile f(path);
  if (QFileInfo(path).isSymLink() || !QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.read(4096));
}

// Whether everything below dir is a regular file or folder (no links).
bool onlyFilesAndFolders(const QString &dir, QStringList &files, QStringList &folders) {
  for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    if (fi.isSymLink()) return false;
    if (fi.isDir()) {
      if (!onlyFilesAndFolders(fi.absoluteFilePath(), files, folders)) return false;
      folders.prepend(fi.absoluteFilePath());
    } else if (fi.isFile()) {
      files << fi.absoluteFilePath();
    } else {
      return false;
    }
  }
  return true;
}

// Removes the partial copy a killed move of oldData left in newData, when
// newData holds nothing else: its mark naming oldData, index files, temporary
// files, and "entity" and "file" with what lies below them.
void removePartialCopy(const QString &newData, const QString &oldData) {
  if (markText(newData + kMovedFrom) != oldData) return;
  QStringList files, folders;
  for (const QFileInfo &fi : QDir(newData).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString name = fi.fileName();
    if (fi.isSymLink()) return;
    if (fi.isDir() && (name == QLatin1String("entity") || name == QLatin1String("file"))) {
      if (!onlyFilesAndFolders(fi.absoluteFilePath(), files, folders)) return;
      folders << fi.absoluteFilePath();
    } else if (fi.isFile() && (name.contains(QLatin1String("db.json")) || name.startsWith(QLatin1String("qt_temp.")))) {
      files << fi.absoluteFilePath();
    } else if (!(fi.isFile() && u'/' + name == kMovedFrom)) {
      return;  // something else lives there
    }
  }
  qCInfo(lcStorage) << "removing the partial copy of an interrupted move in" << newData;
  for (const QString &f : std::as_const(files)) QFile::remove(f);
  for (const QString &d : std::as_const(folders)) QDir().rmdir(d);
  QFile::remove(newData + kMovedFrom);
}

// Creates dir with its missing parents, recording the ones it makes.
bool makeFolder(const QString &dir, Written &written) {
  QStringList missing;
  for (QString d = QDir::cleanPath(dir); !QFileInfo::exists(d);) {
    missing.prepend(d);
    const QString up = QFileInfo(d).path();
    if (up == d) break;
    d = up;
  }
  const bool made = QDir().mkpath(dir);
  written.folders << missing;
  for (const QString &d : std::as_const(missing)) makeOwnerOnly(d);
  return made;
}

// Removes what the move wrote: its copies, then the folders it made, deepest
// first (a folder that holds anything else stays).
void rollBack(Written &written) {
  for (const Copied &c : std::as_const(written.files)) QFile::remove(c.to);
  for (const QString &m : std::as_const(written.marks)) QFile::remove(m);
  for (auto it = written.folders.crbegin(); it != written.folders.crend(); ++it) QDir().rmdir(*it);
  written = {};
}

// Copies and checks one item; false when the copy differs or failed (nothing is
// left then). A source deleted meanwhile (the program removed a note) is skipped.
// With whileWritable the program may be writing the source during the copy: a
// copy that differs from a source changed since it was looked at is kept under
// the old size and time, so the final step on the UI thread copies it again.
bool copyOne(const Item &it, Written &written, bool whileWritable = false) {
  const QFileInfo source(it.from);
  Copied c{it.from, it.to, source.size(), source.lastModified()};
  makeFolder(QFileInfo(it.to).absolutePath(), written);
  QFile::remove(it.to);
  // A copy takes its source's mode; the new folder's files are their owner's alone.
  const bool copied = QFile::copy(it.from, it.to) && makeOwnerOnly(it.to);
  if (!copied || !sameBytes(it.from, it.to)) {
    const QFileInfo now(it.from);
    if (copied && whileWritable && now.exists() && (now.size() != c.size || now.lastModified() != c.modified)) {
      written.files << c;
      return true;
    }
    QFile::remove(it.to);
    return !QFileInfo::exists(it.from);
  }
  written.files << c;
  return true;
}

// Copies everything that is not already there with the same bytes, looking at
// `cancel` before every file. Touches only the two folders, so it may run on a
// worker thread. Answers false when cancelled and throws FileError on a
// failure, in both cases after removing what it wrote.
bool copyPhase(const MovePlan &plan, const std::function<void(int, int)> &progress, const CancelToken *cancel,
               Written &written) {
  removePartialCopy(plan.newData, plan.oldData);
  const QList<Item> items = listMove(plan);
  for (const Item &it : items) {
    if (QFileInfo::exists(it.to) && !sameBytes(it.from, it.to))
      fail(QStringLiteral("%1 already exists in the new data folder").arg(QFileInfo(it.to).fileName()));
  }
  if (!makeFolder(plan.newData + "/entity", written) || !makeFolder(plan.newData + "/file", written)) {
    rollBack(written);
    fail(QStringLiteral("cannot create the folders of %1").arg(plan.newData));
  }
  for (const auto &[mark, text] : {std::pair{plan.newData + kMovedFrom, plan.oldData}, {plan.oldData + kMovingTo, plan.newData}}) {
    try {
      writeAbsolute(mark, {QByteArrayView(text.toUtf8())}, true);
      written.marks << mark;
    } catch (const FileError &) {
      rollBack(written);
      throw;
    }
  }
  int done = 0;
  for (const Item &it : items) {
    if (cancel && cancel->isCancelled()) {
      rollBack(written);
      return false;
    }
    if (!QFileInfo::exists(it.to) && !copyOne(it, written, true)) {
      rollBack(written);
      fail(QStringLiteral("cannot copy %1 to %2").arg(it.from, it.to));
    }
    if (progress) progress(++done, int(items.size()));
  }
  return true;
}

// Brings over what changed in the old folder since it was copied (the program
// kept writing there) and drops copies whose source is gone. Answers the old
// folder's index files; a failure removes what the move wrote and throws.
QStringList catchUp(const MovePlan &plan, Written &written) {
  QStringList indexFiles;
  try {
    const QList<Item> items = listMove(plan, &indexFiles);
    QHash<QString, Copied> byTarget;
    for (const Copied &c : std::as_const(written.files)) byTarget.insert(c.to, c);
    for (const Item &it : items) {
      auto found = byTarget.constFind(it.to);
      if (found != byTarget.constEnd()) {
        const QFileInfo now(it.from);
        const bool unchanged = now.size() == found->size && now.lastModified() == found->modified &&
                               !it.from.contains(QLatin1String("db.json"));
        if (unchanged || sameBytes(it.from, it.to)) continue;
      } else if (QFileInfo::exists(it.to)) {
        if (sameBytes(it.from, it.to)) continue;
        // Written into the old folder after the check, and the target holds another file.
        fail(QStringLiteral("%1 already exists in the new data folder").arg(QFileInfo(it.to).fileName()));
      }
      if (!copyOne(it, written)) fail(QStringLiteral("cannot copy %1 to %2").arg(it.from, it.to));
    }
    // A file deleted from the old folder during the copy must not come back.
    QSet<QString> targets;
    for (const Item &it : items) targets.insert(it.to);
    for (const Copied &c : std::as_const(written.files))
      if (!targets.contains(c.to)) QFile::remove(c.to);
  } catch (...) {
    rollBack(written);
    throw;
  }
  return indexFiles;
}

// Points "base_data.json" at the new base and takes the move's marks away; a
// failure throws, and the caller rolls back.
void commitMove(MovePlan &plan, Written &written) {
  plan.base["basePath"] = jsonutil::toStd(plan.newBase);
  writeAbsolute(plan.baseFile, {QByteArrayView(jsonutil::dump(plan.base).toUtf8())}, true);
  for (const QString &m : std::as_const(written.marks)) QFile::remove(m);
  written.marks.clear();
}

// Brings the files of the old folder named by keys (folder + "/" + path)
// over as they are now: copied, or removed when gone there. A failure throws;
// the caller rolls back.
void bringOver(const MovePlan &plan, const QStringList &keys, Written &written) {
  const QString prefix = plan.oldData + u'/';
  for (const QString &key : keys) {
    if (!key.startsWith(prefix)) continue;
    const Item it{key, plan.newData + u'/' + key.mid(prefix.size())};
    if (!QFileInfo::exists(it.from)) {
      QFile::remove(it.to);
      continue;
    }
    if (!copyOne(it, written)) fail(QStringLiteral("cannot copy %1 to %2").arg(it.from, it.to));
  }
}

// Deletes the old copies once the folder has switched.
void removeOld(const MovePlan &plan, const QStringList &indexFiles) {
  for (const QString &f : indexFiles) QFile::remove(f);
  if (!QDir(plan.oldData + "/entity").removeRecursively()) qCWarning(lcStorage) << "old entity folder not fully removed";
  if (!QDir(plan.oldData + "/file").removeRecursively()) qCWarning(lcStorage) << "old file folder not fully removed";
}

std::atomic_bool &moveRunning() {
  static std::atomic_bool running{false};
  return running;
}

const QString kCancelled = QStringLiteral("the move of the data folder was cancelled");

// One asynchronous move. The worker owns `written` while it copies; the UI
// thread takes it over once the copy has posted its end (or has stopped).
struct MoveJob {
  MovePlan plan;
  CancelToken token;
  Written written;
  bool settled = false;  // UI thread: switched, failed or rolled back
  bool holding = false;  // UI thread: the note writer is held for the final step
  std::mutex mutex;
  std::condition_variable idle;
  int busy = 0;  // tasks of this move on the worker
};

// The latest move (UI thread only).
std::shared_ptr<MoveJob> &currentJob() {
  static std::shared_ptr<MoveJob> job;
  return job;
}

void startOnWorker(const std::shared_ptr<MoveJob> &job, std::function<void(jobs::Job &)> task,
                   jobs::Options options = {.pool = jobs::Pool::storage}) {
  {
    std::lock_guard lock(job->mutex);
    ++job->busy;
  }
  // Runs even when cancelled at once: every task ends by saying so.
  options.token = job->token;
  options.runWhenCancelled = true;
  options.cancelWithContext = false;
  jobs::start(options, [job, task = std::move(task)](jobs::Job &run) {
                task(run);
                {
                  std::lock_guard lock(job->mutex);
                  --job->busy;
                }
                job->idle.notify_all();
              });
}

using Tell = std::function<void(const MoveResult &)>;

// Removes what the move wrote on the worker, then tells on the UI thread; the
// move counts as running until then.
void rollBackOnWorker(const std::shared_ptr<MoveJob> &job, const Tell &tell, const MoveResult &result) {
  job->settled = true;
  startOnWorker(job, [job, tell, result](jobs::Job &) {
    guarded(lcStorage, "rolling the move back", [&] { rollBack(job->written); });
    moveRunning() = false;
    postToUi([tell, result] { tell(result); });
  });
}

void removeOldOnWorker(const std::shared_ptr<MoveJob> &job, const QStringList &indexFiles) {
  startOnWorker(job, [job, indexFiles](jobs::Job &) {
    guarded(lcStorage, "removing the old data folder", [&] { removeOld(job->plan, indexFiles); });
    moveRunning() = false;
  });
}

// Gives the note writer back; answers the keys it wrote while held.
QStringList releaseWriter(const std::shared_ptr<MoveJob> &job) {
  if (!job->holding) return {};
  job->holding = false;
  QStringList keys;
  NoteWriter &writer = NoteWriter::shared();
  const QMetaObject::Connection heard =
      QObject::connect(&writer, &NoteWriter::written, [&keys](const QString &key) { keys << key; });
  writer.drain();
  QObject::disconnect(heard);
  return keys;
}

// The switch, on the UI thread once the worker has caught up: what the note
// writer held back meanwhile is written and brought over, then the folder
// switches and the old copies are left to the worker.
void finishSwitch(const std::shared_ptr<MoveJob> &job, const QStringList &indexFiles, const QString &error,
                  const Tell &tell) {
  if (job->settled) {  // stopped meanwhile: the copy is gone already
    tell({QString(), kCancelled, true});
    return;
  }
  job->settled = true;
  const QStringList keys = releaseWriter(job);
  MoveResult result;
  if (error.isEmpty() && job->token.isCancelled()) return rollBackOnWorker(job, tell, {QString(), kCancelled, true});
  bool switched = false;
  if (error.isEmpty()) {
    try {
      bringOver(job->plan, keys, job->written);
      commitMove(job->plan, job->written);
      switched = true;
      updateBasePath();
      // The program's lock moves with its data folder.
      if (!folder_lock::heldFolder().isEmpty()) folder_lock::hold(job->plan.newData);
      result.dataFolder = job->plan.newData;
    } catch (const std::exception &e) {
      result.error = QString::fromUtf8(e.what());
      return rollBackOnWorker(job, tell, result);
    }
  } else {
    result.error = error;
  }
  if (switched) removeOldOnWorker(job, indexFiles);
  else moveRunning() = false;
  tell(result);
}

// The end of the copy, on the UI thread, whether or not anyone still waits
// for it: roll back a cancelled copy, or hold the note writer (its writes
// queue meanwhile) and let the worker bring over what changed since.
void finishMove(const std::shared_ptr<MoveJob> &job, bool copied, const QString &error, const Tell &tell) {
  if (job->settled) {  // stopped meanwhile: the copy is gone already
    tell({QString(), kCancelled, true});
    return;
  }
  if (copied && job->token.isCancelled()) return rollBackOnWorker(job, tell, {QString(), kCancelled, true});
  if (!copied) {
    job->settled = true;
    moveRunning() = false;
    tell(error.isEmpty() ? MoveResult{QString(), kCancelled, true} : MoveResult{QString(), error, false});
    return;
  }
  // What the program queued for the old folder is there before it is compared.
  NoteWriter &writer = NoteWriter::shared();
  writer.drain();
  writer.hold(true);
  job->holding = true;
  startOnWorker(job, [job, tell](jobs::Job &) {
    QStringList indexFiles;
    QString error;
    try {
      indexFiles = catchUp(job->plan, job->written);
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    postToUi([job, indexFiles, error, tell] { finishSwitch(job, indexFiles, error, tell); });
  });
}

}  // namespace

void removeMoveLeftover() {
  const QString data = QDir::cleanPath(QFileInfo(localPath()).absoluteFilePath());
  // The move switched, but was killed before it took its marks away.
  if (!markText(data + kMovedFrom).isEmpty()) QFile::remove(data + kMovedFrom);
  const QString target = markText(data + kMovingTo);
  if (target.isEmpty()) return;
  if (QDir::isAbsolutePath(target) && QDir::cleanPath(target) == target) {
    removePartialCopy(target, data);
    QDir().rmdir(target);  // only when the move made it and nothing is left
  }
  QFile::remove(data + kMovingTo);
}

QString modifyStoragePath(const QString &newBase) {
  MovePlan plan = planMove(newBase);
  Written written;
  copyPhase(plan, {}, nullptr, written);
  const QStringList indexFiles = catchUp(plan, written);
  try {
    commitMove(plan, written);
  } catch (...) {
    rollBack(written);
    throw;
  }
  removeOld(plan, indexFiles);
  return plan.newData;
}

bool isMovingStorage() { return moveRunning().load(); }

CancelToken modifyStoragePathAsync(const QString &newBase, const QObject *context,
                                   std::function<void(int copied, int total)> progress,
                                   std::function<void(const MoveResult &)> finished) {
  QPointer<const QObject> guard(context);
  const bool tied = context != nullptr;
  Tell tell = [guard, tied, finished](const MoveResult &result) {
    if ((!tied || guard) && finished) guarded(lcStorage, "move answer", [&] { finished(result); });
  };
  // Every answer reaches the UI thread through the event queue, never before this returns.
  auto answer = [tell](const MoveResult &result) { postToUi([tell, result] { tell(result); }); };
  bool idle = false;
  if (!moveRunning().compare_exchange_strong(idle, true)) {
    answer({QString(), QStringLiteral("another move of the data folder is running")});
    return {};
  }
  auto job = std::make_shared<MoveJob>();
  try {
    job->plan = planMove(newBase);
  } catch (const std::exception &e) {
    moveRunning() = false;
    answer({QString(), QString::fromUtf8(e.what())});
    return job->token;
  }
  currentJob() = job;
  // Progress is told at most every 50 ms, and once at the end.
  jobs::Options options{.pool = jobs::Pool::storage, .context = context, .progressMs = 50};
  if (progress)
    options.progress = [progress](qint64 copied, qint64 total) { progress(int(copied), int(total)); };
  startOnWorker(
      job,
      [job, tell](jobs::Job &run) {
        bool copied = false;
        QString error;
        try {
          copied = copyPhase(job->plan, [&run](int done, int total) { run.progress(done, total); }, &job->token,
                             job->written);
        } catch (const std::exception &e) {
          error = QString::fromUtf8(e.what());
        }
        postToUi([job, copied, error, tell] { finishMove(job, copied, error, tell); });
      },
      options);
  return job->token;
}

void stopStorageMove() {
  const std::shared_ptr<MoveJob> job = currentJob();
  if (!job) return;
  job->token.cancel();
  {
    std::unique_lock lock(job->mutex);
    job->idle.wait(lock, [&] { return job->busy == 0; });
  }
  if (!job->settled) {
    job->settled = true;
    releaseWriter(job);
    rollBack(job->written);
    moveRunning() = false;
  }
  currentJob().reset();
}

void renameFile(const QString &target, const QString &source) {
  QFile::remove(target);
  if (QFile::copy(source, target) && sameBytes(source, target)) QFile::remove(source);
}

void copyFile(const QString &target, const QString &source, bool isJson) {
  QDir d(source);
  if (!d.exists() || !d.isReadable()) fail(QStringLiteral("cannot list %1").arg(source));
  for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString path = fi.absoluteFilePath();
    if (isJson && !path.contains(QLatin1String("db.json"))) continue;
    const QString to = target + "/" + path.section(QLatin1Char('/'), -1);
    if (!QFile::rename(path, to)) renameFile(to, path);
  }
}

void askExportPath(const QString &name, const QString &extension, const QObject *context,
                   std::function<void(std::optional<QString>)> done) {
  askSavePath(name, {}, context, [extension, done = std::move(done)](std::optional<QString> chosen) {
    if (chosen && !QFileInfo(*chosen).fileName().contains(QLatin1Char('.'))) *chosen += "." + extension;
    done(chosen);
  });
}

namespace {
// A new file beside `target` that takes its place on commit(); QSaveFile when
// flushed to disk, else a plain file renamed at the end.
class ChunkTarget {
public:
  ChunkTarget(const QString &target, bool flush, bool ownerOnly)
      : target_(target), flush_(flush), ownerOnly_(ownerOnly),
        plain_(target + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(12)) {
    if (flush_) saved_.setFileName(target);
  }
  ~ChunkTarget() { cancel(); }
  bool open() {
    constexpr QFile::Permissions kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (flush_) return saved_.open(QIODevice::WriteOnly) && (!ownerOnly_ || saved_.setPermissions(kOwner));
    if (ownerOnly_) return plain_.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwner);
    return plain_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  bool write(QByteArrayView bytes) {
    QFileDevice &d = device();
    if (d.write(bytes.data(), bytes.size()) != bytes.size()) return false;
    // A large flushed copy goes to disk as it is written, so the final flush does not take long.
    unflushed_ += bytes.size();
    if (flush_ && unflushed_ >= kFlushEvery) {
      unflushed_ = 0;
      if (!saved_.flush() || ::fdatasync(saved_.handle()) != 0) return false;
    }
    return true;
  }
  bool commit() {
    open_ = false;
    if (flush_) return saved_.commit();
    plain_.close();
    if (plain_.error() == QFileDevice::NoError &&
        ::rename(QFile::encodeName(plain_.fileName()).constData(), QFile::encodeName(target_).constData()) == 0)
      return true;
    plain_.remove();
    return false;
  }
  void cancel() {
    if (!open_) return;
    open_ = false;
    if (flush_) saved_.cancelWriting();
    else plain_.remove();
  }
  QString errorString() { return device().errorString(); }

private:
  QFileDevice &device() { return flush_ ? static_cast<QFileDevice &>(saved_) : static_cast<QFileDevice &>(plain_); }
  static constexpr qint64 kFlushEvery = qint64(32) << 20;
  QString target_;
  bool flush_, ownerOnly_;
  bool open_ = true;
  qint64 unflushed_ = 0;
  QSaveFile saved_;
  QFile plain_;
};
}  // namespace

void copyInChunks(const QString &source, const QString &target, const std::function<bool()> &cancelled,
                  bool flushToDisk, bool ownerOnly) {
  constexpr qint64 kChunk = qint64(1) << 20;
  if (!QFileInfo(source).isFile()) throw CopySourceError("cannot read " + source.toStdString() + ": not a regular file");
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    throw CopySourceError("cannot read " + source.toStdString() + ": " + in.errorString().toStdString());
  ChunkTarget out(target, flushToDisk, ownerOnly);
  if (!out.open()) throw FileError("cannot write " + target.toStdString() + ": " + out.errorString().toStdString());
  QByteArray chunk;
  while (true) {
    if (cancelled && cancelled()) throw FileError("cancelled");
    chunk = in.read(kChunk);
    if (in.error() != QFileDevice::NoError)
      throw CopySourceError("cannot read " + source.toStdString() + ": " + in.errorString().toStdString());
    if (chunk.isEmpty()) break;
    if (!out.write(chunk)) throw FileError("cannot write " + target.toStdString() + ": " + out.errorString().toStdString());
  }
  if (!out.commit()) throw FileError("cannot write " + target.toStdString() + ": " + out.errorString().toStdString());
}

void writeUnflushed(const QString &absPath, QByteArrayView bytes) {
  ChunkTarget out(absPath, false, true);
  if (!out.open() || !out.write(bytes) || !out.commit())
    throw FileError("cannot write " + absPath.toStdString() + ": " + out.errorString().toStdString());
}

void syncFileSystem(const QString &folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

void exportFile(const QString &sourcePath, const QString &name, const QString &extension,
                    const QObject *context, std::function<void(const QString &)> done) {
  askExportPath(name, extension, context, [sourcePath, done = std::move(done)](std::optional<QString> chosen) {
    if (!chosen) {
      done(QStringLiteral("Error: 您没有选择文件夹"));
      return;
    }
    try {
      copyInChunks(sourcePath, *chosen);
    } catch (const std::exception &e) {
      done(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
      return;
    }
    done(*chosen);
  });
}

void exportEntity(const QString &text, const QString &name, const QObject *context,
                      std::function<void(const Exported &)> done) {
  askSavePath(name, {}, context, [bytes = text.toUtf8(), done = std::move(done)](std::optional<QString> chosen) {
    if (!chosen) {
      done({});
      return;
    }
    try {
      writeAbsolute(*chosen, bytes);
    } catch (const std::exception &e) {
      done({QString(), QString::fromUtf8(e.what())});
      return;
    }
    done({*chosen, QString()});
  });
}

void exportImage(const QByteArray &bytes, const QString &name, const QObject *context,
                      std::function<void(const Exported &)> done) {
  askSavePath(name + ".png", {QStringLiteral("jpg"), QStringLiteral("png")}, context,
              [bytes, done = std::move(done)](std::optional<QString> chosen) {
                if (!chosen) {
                  done({});
                  return;
                }
                QString path = *chosen;
                static const QStringList pictures{"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"};
                if (!pictures.contains(QFileInfo(path).suffix().toLower())) path += QStringLiteral(".png");
                try {
                  writeAbsolute(path, bytes);
                } catch (const std::exception &e) {
                  done({QString(), QString::fromUtf8(e.what())});
                  return;
                }
                done({path, QString()});
              });
}

}  // namespace file
