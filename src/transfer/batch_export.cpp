#include "transfer/batch_export.h"

#include "base/guarded.h"
#include "base/storage.h"
#include "dataMachine/machine.h"
#include "transfer/transfer_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcExport, "transfer.export", QtWarningMsg)

// What the workers and the UI share; the temporary archive goes with the last of them.
struct BatchExport::Job {
  std::atomic_bool cancelled{false};
  int total = 0;  // notes of the run
  QPointer<BatchExport> owner;  // read on the UI thread only
  QString archive;
  ~Job() {
    if (!archive.isEmpty()) QFile::remove(archive);
  }
};

BatchExport::BatchExport(NoteMachine *machine, QObject *parent) : QObject(parent), machine_(machine) {}

BatchExport::~BatchExport() {
  if (job_) job_->cancelled = true;
  if (running_) transfer::endRun();
}

void BatchExport::post(const std::shared_ptr<Job> &job, std::function<void(BatchExport &)> fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [job, fn = std::move(fn)] {
        BatchExport *self = job->owner.data();
        if (self && self->job_ == job) guarded(lcExport, "export step", [&] { fn(*self); });
      },
      Qt::QueuedConnection);
}

bool BatchExport::start(const QString &extension, const std::optional<QString> &target) {
  if (running_ || !machine_ || !transfer::beginRun()) return false;
  running_ = true;
  target_ = target;
  transfer::ExportSnapshot snapshot = transfer::takeExportSnapshot(*machine_, extension);
  auto job = std::make_shared<Job>();
  job->archive = transfer::temporaryArchivePath(snapshot.dataFolder);
  job->owner = this;
  job->total = snapshot.total;
  job_ = job;
  transfer::runOnWorker(
      [job, snapshot = std::move(snapshot)] {
        QElapsedTimer since;
        since.start();
        bool first = true;
        auto progress = [&](int done, int total) {
          if (!first && since.elapsed() < 200) return;
          first = false;
          since.restart();
          post(job, [done, total](BatchExport &e) { emit e.progress(done, total); });
        };
        const transfer::ExportOutcome outcome =
            transfer::writeExportArchive(snapshot, job->archive, progress, [job] { return job->cancelled.load(); });
        post(job, [outcome](BatchExport &e) { e.built(outcome); });
      },
      [job] { job->cancelled = true; });
  return true;
}

void BatchExport::cancel() {
  if (!running_ || !job_) return;
  job_->cancelled = true;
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
                        if (job_ != job) return;
                        if (!chosen) {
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
  transfer::runOnWorker(
      [job, target] {
        QString error;
        QElapsedTimer since;
        since.start();
        // Every note is in the archive: the copy reports N/N while it goes on.
        auto keepGoing = [&] {
          if (since.elapsed() >= 200) {
            since.restart();
            post(job, [total = job->total](BatchExport &e) { emit e.progress(total, total); });
          }
          return job->cancelled.load();
        };
        try {
          file::copyInChunks(job->archive, target, keepGoing);
        } catch (const std::exception &e) {
          error = QString::fromUtf8(e.what());
        }
        QFile::remove(job->archive);
        post(job, [target, error](BatchExport &e) {
          Result r = e.counts_;
          r.kind = error.isEmpty() ? Result::Kind::done : Result::Kind::failed;
          r.path = error.isEmpty() ? target : QString();
          r.error = error;
          e.finish(r);
        });
      },
      [job] { job->cancelled = true; });
}

void BatchExport::finish(Result result) {
  if (!running_) return;
  running_ = false;
  job_.reset();
  transfer::endRun();
  emit finished(result);
}
