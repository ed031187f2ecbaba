#include "transfer/batch_import.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "transfer/transfer_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <atomic>

Q_LOGGING_CATEGORY(lcImportRun, "transfer.import", QtWarningMsg)

struct BatchImport::Job {
  std::atomic_bool cancelled{false};
  QPointer<BatchImport> owner;  // read on the UI thread only
};

int &BatchImport::sliceMs() {
  static int ms = 20;
  return ms;
}

BatchImport::BatchImport(NoteMachine *machine, QObject *parent) : QObject(parent), machine_(machine) {}

BatchImport::~BatchImport() {
  if (!running_) return;
  job_->cancelled = true;
  // What the worker delivered is made; the rest is dropped.
  guarded(lcImportRun, "import end", [&] {
    while (!queue_.empty()) {
      apply(queue_.front());
      queue_.pop_front();
    }
    if (machine_) {
      machine_->save();
      machine_->refresh();
    }
  });
  transfer::endRun();
}

void BatchImport::post(const std::shared_ptr<Job> &job, std::function<void(BatchImport &)> fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [job, fn = std::move(fn)] {
        BatchImport *self = job->owner.data();
        if (self && self->job_ == job) guarded(lcImportRun, "import step", [&] { fn(*self); });
      },
      Qt::QueuedConnection);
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
  if (machine_->indexSaveBlocked()) {
    refusal_ = machine_->indexError().isEmpty() ? QStringLiteral("索引文件无法保存") : machine_->indexError();
    return false;
  }
  if (!transfer::beginRun()) return false;
  running_ = true;
  result_ = {};
  ids_.clear();
  queue_.clear();
  stop_.reset();
  auto job = std::make_shared<Job>();
  job->owner = this;
  job_ = job;
  file::checkDir(QStringLiteral("file"));
  transfer::ImportWalkOptions options;
  options.dataFolder = QFileInfo(file::localPath()).canonicalFilePath();
  // The cloud address a stored file gets ("" when sync is not possible): the prefix before its name.
  const QString probe = machine_->remoteFileAddress(QStringLiteral("x"));
  options.remotePrefix = probe.isEmpty() ? QString() : probe.chopped(1);
  transfer::runOnWorker(
      [job, options, walk = std::move(walk)]() mutable {
        options.cancelled = [job] { return job->cancelled.load(); };
        options.deliver = [job](QList<transfer::ImportStep> &&steps) {
          post(job, [steps = std::move(steps)](BatchImport &i) mutable { i.receive(std::move(steps)); });
        };
        const QString stop = walk(options);
        post(job, [stop](BatchImport &i) { i.workerDone(stop); });
      },
      [job] { job->cancelled = true; });
  return true;
}

void BatchImport::cancel() {
  if (running_) job_->cancelled = true;
}

void BatchImport::receive(QList<transfer::ImportStep> &&steps) {
  for (transfer::ImportStep &s : steps) queue_.push_back(std::move(s));
  applySome();
}

void BatchImport::workerDone(const QString &stop) {
  stop_ = stop;
  applySome();
}

void BatchImport::applySome() {
  if (sliceQueued_) return;
  QElapsedTimer slice;
  slice.start();
  const int before = notesMade();
  while (!queue_.empty() && slice.elapsed() < sliceMs()) {
    apply(queue_.front());
    queue_.pop_front();
  }
  if (notesMade() != before) emit progress(notesMade());
  if (!queue_.empty()) {
    sliceQueued_ = true;
    QTimer::singleShot(0, this, guard(lcImportRun, "import slice", [this] {
      sliceQueued_ = false;
      applySome();
    }));
    return;
  }
  if (stop_) finish();
}

void BatchImport::apply(const transfer::ImportStep &step) {
  using K = transfer::ImportStep::Kind;
  switch (step.kind) {
  case K::note: {
    // A parent that could not be made leaves its children at the top level.
    const QString parent = step.parentKey >= 0 ? ids_.value(step.parentKey) : QString();
    const QString id = machine_->addImportedNote(step.title, step.text, parent);
    ids_.insert(step.key, id);
    if (id.isEmpty()) result_.skipped << Skipped{step.path.isEmpty() ? step.title : step.path, QStringLiteral("cannot be saved")};
    else result_.notes << Made{id, parent, step.title};
    break;
  }
  case K::rewrite:
    if (const QString id = ids_.value(step.key); !id.isEmpty()) machine_->rewriteImportedNote(id, step.text);
    break;
  case K::resource:
    ++result_.resources;
    machine_->upLoadFile(step.text, step.extension);
    break;
  case K::skipped: result_.skipped << Skipped{step.path, step.text}; break;
  }
}

void BatchImport::finish() {
  running_ = false;
  job_.reset();
  result_.indexSaved = machine_->save();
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
