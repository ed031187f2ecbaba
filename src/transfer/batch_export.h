// BatchExport: one export run of the live note tree as a zip archive of
// markdown or text files. On the UI thread it takes the tree (the caller has
// written pending autosaves first); a worker writes the archive into a
// uniquely named temporary file of the data folder; the save dialog (or a
// given target) chooses where it goes, and a worker copies it there in chunks
// through a temporary file beside the target. The temporary archive is
// removed in every outcome. One run at a time (transfer::beginRun).
#pragma once
#include "transfer/export_job.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

class NoteMachine;
namespace jobs {
class Job;
struct Options;
}

class BatchExport : public QObject {
  Q_OBJECT
public:
  struct Result {
    enum class Kind { done, empty, cancelled, failed };
    Kind kind = Kind::failed;
    QString path;   // the written archive (done)
    QString error;  // why it failed; "您没有选择文件夹" for a cancelled dialog
    int notes = 0, files = 0, unreadable = 0;
  };

  explicit BatchExport(NoteMachine *machine, QObject *parent = nullptr);
  ~BatchExport() override;  // cancels a running export

  // Starts a run as "md" or "txt". With a target the archive is written there
  // without a dialog. False when a run (export or import) is going on.
  bool start(const QString &extension, const std::optional<QString> &target = std::nullopt);
  // Stops the run: its temporary files are removed, finished(cancelled) follows.
  void cancel();
  bool isRunning() const { return running_; }

signals:
  // Notes written so far (in the archive's writing) of the total.
  void progress(int done, int total);
  void finished(const BatchExport::Result &result);

private:
  struct Job;
  // From a worker: runs fn on the UI thread unless the export or its job is gone by then.
  static void post(const jobs::Job &run, const std::shared_ptr<Job> &job, std::function<void(BatchExport &)> fn);
  // A job of this run: its token, the export as context, progress told while it is the run.
  jobs::Options jobOptions(const std::shared_ptr<Job> &job);
  void built(const transfer::ExportOutcome &outcome);
  void copyTo(const QString &target);
  void finish(Result result);

  NoteMachine *machine_;
  std::shared_ptr<Job> job_;
  std::optional<QString> target_;
  Result counts_;  // the archive's figures, once written
  bool running_ = false;
};
