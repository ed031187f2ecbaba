/*
 * Runs an import on a transfer-pool worker and feeds its results into the note store on the UI
 * thread. The worker's walk hands batches of steps to the shared Job, which queues one wake-up for
 * the UI thread. There collect() moves the steps into queue_ under the mutex, and applySome()
 * works through them in timed slices. Once the worker has left its stop text and the queue is
 * empty, finish() saves the index, releases the run and reports the result. The destructor does
 * the same work in one go, without signals.
 */
#include "transfer/batch_import.h"
#include "dataMachine/note_services.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "base/job.h"
#include "transfer/transfer_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcImportRun, "transfer.import", QtWarningMsg)

// What the worker hands over; shared by the worker and the UI thread.
struct BatchImport::Job {
  jobs::CancelToken token;
  QPointer<BatchImport> owner;  // read on the UI thread only
  // Guards steps, stop and wakeQueued, which both threads touch; owner stays outside it because
  // only the UI thread reads it.
  std::mutex mutex;
  std::condition_variable ended;
  std::deque<transfer::ImportStep> steps;
  std::optional<QString> stop;  // set when the worker ended
  bool wakeQueued = false;

  // Worker: hands steps over and wakes the UI thread once.
  void hand(QList<transfer::ImportStep> &&batch, std::optional<QString> end, const std::shared_ptr<Job> &self) {
    bool wake = false;
    {
      std::lock_guard lock(mutex);
      for (transfer::ImportStep &s : batch) steps.push_back(std::move(s));
      if (end) stop = end;
      // While a wake-up is pending, later batches just join steps, so a fast worker cannot flood
      // the event loop. The flag is lowered in take().
      wake = !wakeQueued;
      wakeQueued = true;
    }
    if (end) ended.notify_all();
    if (!wake) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
          BatchImport *owner = self->owner.data();
          // Comparing job_ with this job drops a wake-up that arrives after finish() has reset
          // job_ or a new run has replaced it.
          if (owner && owner->job_ == self) guarded(lcImportRun, "import step", [&] { owner->collect(); });
        },
        Qt::QueuedConnection);
  }
};

int &BatchImport::sliceMs() {
  static int ms = 20;
  return ms;
}

BatchImport::BatchImport(NoteMachine *machine, QObject *parent) : QObject(parent), machine_(machine) {}

// Blocks the UI thread until the worker has handed over its stop text, then applies everything
// still queued, so note files already written also reach the index.
BatchImport::~BatchImport() {
  if (!running_) return;
  job_->token.cancel();
  {
    std::unique_lock lock(job_->mutex);
    job_->ended.wait(lock, [this] { return job_->stop.has_value(); });
  }
  // The lock above is released by now, which matters because take() locks the same non-recursive
  // mutex.
  guarded(lcImportRun, "import end", [&] {
    take();
    QList<EntityPtr> notes;
    while (!queue_.empty()) {
      apply(queue_.front(), notes);
      queue_.pop_front();
    }
    if (machine_) {
      machine_->adoptImportedNotes(notes);
      machine_->save();
      machine_->flushIndex();
      machine_->refresh();
    }
  });
  transfer::endRun();
}

bool BatchImport::startDirectory(const QString &folder) {
  return start([folder](const transfer::ImportWalkOptions &o) { return transfer::walkImportFolder(folder, o); });
}

bool BatchImport::startFiles(const QStringList &paths) {
  return start([paths](const transfer::ImportWalkOptions &o) { return transfer::importChosenFiles(paths, o); });
}

bool BatchImport::start(std::function<QString(const transfer::ImportWalkOptions &)> walk) {
  refusal_.clear();
  if (!machine_ || running_) return false;
  if (machine_->state().indexSaveBlocked) {
    refusal_ = machine_->state().indexError.isEmpty() ? QStringLiteral("索引文件无法保存") : machine_->state().indexError;
    return false;
  }
  // Claimed after the other checks, so an early return leaves nothing to release. From here on
  // endRun() must follow, in finish() or the destructor.
  if (!transfer::beginRun()) return false;
  running_ = true;
  result_ = {};
  queue_.clear();
  stop_.reset();
  auto job = std::make_shared<Job>();
  job->owner = this;
  job_ = job;
  machine_->files().makeFolder(QStringLiteral("entity"));
  machine_->files().makeFolder(QStringLiteral("file"));
  transfer::ImportWalkOptions options;
  options.dataFolder = QFileInfo(machine_->files().folder()).canonicalFilePath();
  options.version = machine_->state().version;
  options.noteFileLimit = machine_->files().noteFileLimit();
  // The cloud address a stored file gets ("" when sync is not possible): the prefix before its name.
  const QString probe = NoteServices::of(*machine_).storedFiles().remoteFileAddress(QStringLiteral("x"));
  // Cuts the probe name off again: an address "p/x" leaves the prefix "p/".
  options.remotePrefix = probe.isEmpty() ? QString() : probe.chopped(1);
  // Runs even when cancelled at once: the end it hands over is waited for.
  jobs::start({.pool = jobs::Pool::transfer, .token = job->token, .runWhenCancelled = true},
              [job, options, walk = std::move(walk)](jobs::Job &run) mutable {
                options.cancelled = [&run] { return run.isCancelled(); };
                options.deliver = [job](QList<transfer::ImportStep> &&steps) {
                  job->hand(std::move(steps), std::nullopt, job);
                };
                QString stop;
                try {
                  stop = walk(options);
                } catch (const std::exception &e) {
                  // An exception becomes the stop text, so finish() reports the run as failed with
                  // this message.
                  stop = QString::fromUtf8(e.what());
                }
                job->hand({}, stop, job);
              });
  return true;
}

void BatchImport::cancel() {
  // Just raises the flag. The run goes on until the worker has noticed it and the steps already
  // handed over are applied.
  if (running_) job_->token.cancel();
}

void BatchImport::collect() {
  take();
  // A wake is news, also one that brings nothing new (the worker still flushing).
  if (!sliceQueued_ && !stop_) emit progress(notesMade());
  applySome();
}

void BatchImport::take() {
  {
    std::lock_guard lock(job_->mutex);
    // Lowered under the same lock that empties steps, so a batch handed over later queues a
    // wake-up of its own.
    job_->wakeQueued = false;
    while (!job_->steps.empty()) {
      queue_.push_back(std::move(job_->steps.front()));
      job_->steps.pop_front();
    }
    if (job_->stop) stop_ = job_->stop;
  }
}

void BatchImport::applySome() {
  if (sliceQueued_ || !running_) return;
  QElapsedTimer slice;
  slice.start();
  const int before = notesMade();
  QList<EntityPtr> notes;
  // Time is checked before each step, so the last one may overrun: with 8 ms steps and a 20 ms
  // limit, three run and the slice takes 24 ms.
  while (!queue_.empty() && slice.elapsed() < sliceMs()) {
    apply(queue_.front(), notes);
    queue_.pop_front();
  }
  machine_->adoptImportedNotes(notes);
  if (notesMade() != before) emit progress(notesMade());
  if (!queue_.empty()) {
    sliceQueued_ = true;
    QTimer::singleShot(0, this, guard(lcImportRun, "import slice", [this] {
      // Must be cleared first, or applySome() would return at once and the queue would stall.
      sliceQueued_ = false;
      applySome();
    }));
    return;
  }
  // Reached with an empty queue, so a stop text that came along with steps never cuts them off.
  if (stop_) finish();
}

void BatchImport::apply(const transfer::ImportStep &step, QList<EntityPtr> &notes) {
  using K = transfer::ImportStep::Kind;
  switch (step.kind) {
  case K::note:
    notes << step.note;
    result_.notes << Made{step.note->id, step.note->parent, step.note->title};
    break;
  case K::resource:
    ++result_.resources;
    NoteServices::of(*machine_).sync().uploadFile(step.text, step.extension);
    break;
  case K::skipped: result_.skipped << Skipped{step.path, step.text}; break;
  }
}

void BatchImport::finish() {
  running_ = false;
  job_.reset();
  result_.indexSaved = machine_->save();
  machine_->flushIndex();
  machine_->refresh();
  if (stop_->isEmpty()) result_.kind = Result::Kind::done;
  else if (*stop_ == QLatin1String("cancelled")) result_.kind = Result::Kind::cancelled;
  else {
    result_.kind = Result::Kind::failed;
    result_.error = *stop_;
  }
  transfer::endRun();
  emit finished(result_);
}
