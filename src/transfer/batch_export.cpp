/*
 * Exports notes in two background steps: a worker writes a temporary archive, then a second one
 * copies it to the target, which is given to start() or asked for in between. Workers touch only
 * the shared Job and the snapshot; their results return through post() and are handled on the UI
 * thread. job_ names the current run, and a callback holding another Job is ignored. Each started
 * run ends once, through finish() or the destructor, and either one gives back the claim taken by
 * beginRun().
 */
#include "transfer/batch_export.h"

#include "base/guarded.h"
#include "base/storage.h"
#include "dataMachine/machine.h"
#include "base/job.h"
#include "transfer/transfer_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcExport, "transfer.export", QtWarningMsg)

// What the workers and the UI share; the temporary archive goes with the last of them.
struct BatchExport::Job {
  jobs::CancelToken token;
  int total = 0;  // notes of the run
  QPointer<BatchExport> owner;  // read on the UI thread only
  QString archive;
  // Covers the ways out that did not remove the archive themselves, such as a cancelled run.
  // Removing a file that is already gone merely fails.
  ~Job() {
    if (!archive.isEmpty()) QFile::remove(archive);
  }
};

BatchExport::BatchExport(NoteMachine *machine, QObject *parent) : QObject(parent), machine_(machine) {}

BatchExport::~BatchExport() {
  // The worker may still be running and keeps the Job alive through its own reference; the token
  // tells it to stop.
  if (job_) job_->token.cancel();
  if (running_) transfer::endRun();
}

// Runs fn only if the exporter still exists and the job is still its current one, so results of a
// cancelled run vanish here.
void BatchExport::post(const jobs::Job &run, const std::shared_ptr<Job> &job, std::function<void(BatchExport &)> fn) {
  run.post([job, fn = std::move(fn)] {
    BatchExport *self = job->owner.data();
    if (self && self->job_ == job) fn(*self);
  });
}

jobs::Options BatchExport::jobOptions(const std::shared_ptr<Job> &job) {
  return {.pool = jobs::Pool::transfer,
          .context = this,
          .progress = [this, job](qint64 done, qint64 total) {
            if (job_ == job) emit progress(int(done), int(total));
          },
          .token = job->token};
}

bool BatchExport::start(const QString &extension, const std::optional<QString> &target) {
  // beginRun() comes last, so the claim is not taken when an earlier test already refuses the
  // start.
  if (running_ || !machine_ || !transfer::beginRun()) return false;
  running_ = true;
  target_ = target;
  // Taken here, before the job starts, so the worker writes from its own copy and does not reach
  // into the store.
  transfer::ExportSnapshot snapshot = transfer::takeExportSnapshot(*machine_, extension);
  auto job = std::make_shared<Job>();
  job->archive = transfer::temporaryArchivePath(snapshot.dataFolder);
  job->owner = this;
  job->total = snapshot.total;
  job_ = job;
  jobs::start(jobOptions(job), [job, snapshot = std::move(snapshot)](jobs::Job &run) {
    auto progress = [&](int done, int total) { run.progress(done, total); };
    const transfer::ExportOutcome outcome =
        transfer::writeExportArchive(snapshot, job->archive, progress, [&run] { return run.isCancelled(); });
    post(run, job, [outcome](BatchExport &e) { e.built(outcome); });
  });
  return true;
}

// Ends the run for the listener at once, without waiting for the worker. finish() lets go of job_,
// so whatever the worker still posts is dropped.
void BatchExport::cancel() {
  if (!running_ || !job_) return;
  job_->token.cancel();
  Result r;
  r.kind = Result::Kind::cancelled;
  finish(r);
}

void BatchExport::built(const transfer::ExportOutcome &outcome) {
  using K = transfer::ExportOutcome::Kind;
  Result r;
  r.notes = outcome.notes;
  r.files = outcome.files;
  r.unreadable = outcome.unreadable;
  // Kept for copyTo(), whose final result starts from these counts.
  counts_ = r;
  switch (outcome.kind) {
  case K::empty: r.kind = Result::Kind::empty; return finish(r);
  case K::cancelled: r.kind = Result::Kind::cancelled; return finish(r);
  case K::failed: r.error = outcome.error; return finish(r);
  case K::written: break;
  }
  if (target_) return copyTo(*target_);
  const std::shared_ptr<Job> job = job_;
  file::askExportPath(QStringLiteral("export.zip"), QStringLiteral("zip"), this,
                      [this, job, r](std::optional<QString> chosen) {
                        // The run may have been cancelled while the dialog was open; its answer
                        // then no longer counts.
                        if (job_ != job) return;
                        if (!chosen) {
                          // Gone before the run says it ended, not when the worker lets go of the job.
                          QFile::remove(job->archive);
                          Result cancelled = r;
                          cancelled.kind = Result::Kind::failed;
                          cancelled.error = QStringLiteral("您没有选择文件夹");
                          return finish(cancelled);
                        }
                        copyTo(*chosen);
                      });
}

void BatchExport::copyTo(const QString &target) {
  const std::shared_ptr<Job> job = job_;
  // Every note is in the archive: the copy reports N/N while it goes on.
  jobs::Options options = jobOptions(job);
  options.progress = [this, job](qint64, qint64) {
    // For a run of 12 notes each report is 12/12; the numbers sent by the worker are not used.
    if (job_ == job) emit progress(job->total, job->total);
  };
  jobs::start(options, [job, target](jobs::Job &run) {
    QString error;
    try {
      // The callback serves two purposes: it triggers a progress report and tells the copy whether
      // to stop.
      file::copyInChunks(job->archive, target, [&run] {
        run.progress(0, 1);
        return run.isCancelled();
      });
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    // Done after success and failure alike, and before the result is posted, so the archive is
    // removed by the time finished() is emitted.
    QFile::remove(job->archive);
    post(run, job, [target, error](BatchExport &e) {
      Result r = e.counts_;
      r.kind = error.isEmpty() ? Result::Kind::done : Result::Kind::failed;
      r.path = error.isEmpty() ? target : QString();
      r.error = error;
      e.finish(r);
    });
  });
}

void BatchExport::finish(Result result) {
  // A second call for the same run does nothing, so finished() is emitted once and endRun() is not
  // repeated.
  if (!running_) return;
  running_ = false;
  job_.reset();
  // The claim is released before the signal, so a listener can call start() again from its
  // handler.
  transfer::endRun();
  emit finished(result);
}
