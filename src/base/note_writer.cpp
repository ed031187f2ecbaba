/*
 * Moves file writes and removals off the calling threads. Each request ends in enqueueLocked,
 * which files the job in jobs_ and its key in order_; run takes the oldest key, marks it busy,
 * does the file work with the mutex released and appends a Result, which deliver later emits.
 * mutex_ guards the queue, busy and result state, and a lookup goes through those three from
 * newest to oldest.
 */
#include "base/note_writer.h"

#include "base/file.h"

#include <QLoggingCategory>
#include <QThread>
#include <limits>

namespace {
// Results told per turn of the owner's event loop.
constexpr qsizetype kResultsPerTurn = 500;
}  // namespace

Q_LOGGING_CATEGORY(lcWriter, "base.writer", QtWarningMsg)

NoteWriter &NoteWriter::shared() {
  static NoteWriter writer;
  return writer;
}

// thread_ is the last member declared, so the mutex, conditions and lists that run() uses are
// built before the thread starts.
NoteWriter::NoteWriter(QObject *parent) : QObject(parent), thread_([this] { run(); }) {}

NoteWriter::~NoteWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that run() cannot miss it between testing its condition and going to
    // sleep. Stopping also overrides a hold, so held jobs are still written.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool NoteWriter::write(const QString &folder, const QString &path, QByteArray bytes) {
  return enqueue({folder, path, {Pending::Kind::write, std::move(bytes)}});
}

bool NoteWriter::write(const QString &folder, const QString &path, Maker make) {
  auto later = std::make_shared<Later>();
  later->make = std::move(make);
  return enqueue({folder, path, {Pending::Kind::write, {}}, std::move(later)});
}

QByteArray NoteWriter::Later::get() {
  // The exception is kept rather than let out of call_once, which would leave the flag unset and
  // run make again for the next caller. Every caller gets the same bytes or the same error.
  std::call_once(once, [this] {
    try {
      bytes = make();
    } catch (...) {
      error = std::current_exception();
    }
    // Releases whatever the maker captured as soon as it has run.
    make = nullptr;
  });
  if (error) std::rethrow_exception(error);
  return bytes;
}

bool NoteWriter::remove(const QString &folder, const QString &path) {
  return enqueue({folder, path, {Pending::Kind::remove, {}}});
}

bool NoteWriter::enqueue(Job job) {
  bool replaced = false;
  {
    std::lock_guard lock(mutex_);
    replaced = enqueueLocked(std::move(job));
  }
  wake_.notify_one();
  return replaced;
}

QSet<QString> NoteWriter::remove(const QString &folder, const QStringList &paths) {
  QSet<QString> replaced;
  {
    std::lock_guard lock(mutex_);
    for (const QString &path : paths)
      if (enqueueLocked({folder, path, {Pending::Kind::remove, {}}})) replaced.insert(path);
  }
  wake_.notify_one();
  return replaced;
}

bool NoteWriter::enqueueLocked(Job job) {
  const QString key = job.folder + u'/' + job.path;
  auto it = jobs_.find(key);
  // A replaced job keeps its key's place in order_, so a key is queued there only once.
  if (it != jobs_.end()) {
    *it = std::move(job);
    return true;
  }
  jobs_.insert(key, std::move(job));
  order_.append(key);
  return false;
}

NoteWriter::Pending NoteWriter::pending(const QString &key) const {
  // The shared pointer keeps the maker's state alive while get() runs outside the mutex; a slow
  // maker then does not block other callers.
  std::shared_ptr<Later> later;
  {
    std::lock_guard lock(mutex_);
    if (auto it = jobs_.constFind(key); it != jobs_.constEnd()) {
      if (!it->later) return it->pending;
      later = it->later;
    } else if (busyKey_ == key) {
      if (!busyLater_) return busy_;
      later = busyLater_;
    } else {
      // A key can have several untold results; the newest decides, and a successful one means the
      // file is already up to date.
      for (auto it = results_.crbegin(); it != results_.crend(); ++it)
        if (it->key == key) return it->ok ? Pending{} : it->pending;
      return {};
    }
  }
  try {
    return {Pending::Kind::write, later->get()};
  } catch (const std::exception &e) {
    qCWarning(lcWriter) << "cannot make" << key << ":" << e.what();
  } catch (...) {
    qCWarning(lcWriter) << "cannot make" << key;
  }
  return {};
}

bool NoteWriter::holds(const QString &key) const {
  std::lock_guard lock(mutex_);
  if (auto it = jobs_.constFind(key); it != jobs_.constEnd()) return it->later || it->pending.kind != Pending::Kind::none;
  if (busyKey_ == key) return busyLater_ || busy_.kind != Pending::Kind::none;
  for (auto it = results_.crbegin(); it != results_.crend(); ++it)
    if (it->key == key) return !it->ok && it->pending.kind != Pending::Kind::none;
  return false;
}

bool NoteWriter::isIdle() const {
  std::lock_guard lock(mutex_);
  return order_.isEmpty() && busyKey_.isEmpty();
}

void NoteWriter::hold(bool held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
  }
  wake_.notify_all();
}

void NoteWriter::waitUntilIdle() const {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return order_.isEmpty() && busyKey_.isEmpty(); });
}

void NoteWriter::drain() {
  emit aboutToDrain();
  // Without this, held jobs would stay in order_ and the wait below would not end.
  hold(false);
  waitUntilIdle();
  if (QThread::currentThread() == thread()) deliver(std::numeric_limits<qsizetype>::max());
}

void NoteWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || (!held_ && !order_.isEmpty()); });
    if (order_.isEmpty()) break;  // stopping, and everything is written
    const QString key = order_.takeFirst();
    Job job = jobs_.take(key);
    // Set before the mutex is released, so pending() still finds the job after it has left the
    // queue.
    busyKey_ = key;
    busy_ = job.pending;
    busyLater_ = job.later;
    lock.unlock();
    Result result{key, true, {}, {}};
    bool made = false;
    try {
      if (job.later) job.pending.bytes = job.later->get();
      made = true;
      if (job.pending.kind == Pending::Kind::write)
        file::writeIn(job.folder, job.path, {QByteArrayView(job.pending.bytes)});
      else
        file::removeIn(job.folder, job.path);
    } catch (const std::exception &e) {
      // Bytes that could not be made leave nothing to read in their place.
      result = {key, false, QString::fromUtf8(e.what()), made ? std::move(job.pending) : Pending{}};
      qCWarning(lcWriter) << "cannot write" << key << ":" << e.what();
    }
    lock.lock();
    busyKey_.clear();
    busy_ = {};
    busyLater_.reset();
    results_.append(std::move(result));
    // One delivery is outstanding at a time; deliver() clears the flag only when it takes the
    // whole list.
    if (!deliveryPosted_) {
      deliveryPosted_ = true;
      QMetaObject::invokeMethod(this, [this] { deliver(kResultsPerTurn); }, Qt::QueuedConnection);
    }
    if (order_.isEmpty()) idle_.notify_all();
  }
  idle_.notify_all();
}

void NoteWriter::deliver(qsizetype most) {
  // With 1200 results waiting, turns of 500 tell 500, 500 and 200. The signals go out after the
  // mutex is released, so a slot may queue or look up jobs.
  QList<Result> results;
  {
    std::lock_guard lock(mutex_);
    if (results_.size() <= most) {
      deliveryPosted_ = false;
      results.swap(results_);
    } else {
      // A burst (thousands of removals) is told over several turns of the
      // owner's event loop; the rest stay readable through pending().
      results = results_.first(most);
      results_.remove(0, most);
      QMetaObject::invokeMethod(this, [this] { deliver(kResultsPerTurn); }, Qt::QueuedConnection);
    }
  }
  for (const Result &r : results) emit written(r.key, r.ok, r.reason);
}
