// BatchImport: one import run. A worker reads the chosen files or walks the
// chosen folder, copies the resources and writes the note files
// (import_walk.h); the UI thread takes the written notes into the store in
// short slices and writes the index once at the end (also after a failure or
// a cancel: what was written stays listed). A store whose index cannot be
// saved (damaged index) refuses to start. One run at a time (transfer::beginRun).
#pragma once
#include "transfer/import_walk.h"

#include <QObject>
#include <deque>
#include <memory>

class NoteMachine;

class BatchImport : public QObject {
  Q_OBJECT
public:
  struct Made {
    QString id, parent, title;  // parent "" at the top level
  };
  struct Skipped {
    QString path, reason;
  };
  struct Result {
    enum class Kind { done, cancelled, failed };
    Kind kind = Kind::done;
    QString error;  // why it stopped (failed)
    QList<Made> notes;
    QList<Skipped> skipped;
    int resources = 0;
    bool indexSaved = false;
  };

  explicit BatchImport(NoteMachine *machine, QObject *parent = nullptr);
  // Cancels a running import and waits for its worker to stop; the notes
  // written so far are taken into the store and the index is written.
  ~BatchImport() override;

  // Starts a run of kind "directory" (one folder) or "files" (each a
  // top-level note). False when it cannot start: another run goes on, or the
  // store's index cannot be saved (refusal() then says why).
  bool startDirectory(const QString &folder);
  bool startFiles(const QStringList &paths);
  const QString &refusal() const { return refusal_; }
  void cancel();
  bool isRunning() const { return running_; }
  int notesMade() const { return int(result_.notes.size()); }

  // How long one slice of store changes may run on the UI thread.
  static int &sliceMs();

signals:
  // Notes made so far; also each time the worker reports that it goes on.
  void progress(int made);
  void finished(const BatchImport::Result &result);

private:
  struct Job;
  bool start(std::function<QString(const transfer::ImportWalkOptions &)> walk);
  // Takes what the worker handed over so far (take), then applies a slice.
  void collect();
  void take();
  void applySome();
  // One step; a note is added to the slice's notes, taken in at once.
  void apply(const transfer::ImportStep &step, QList<EntityPtr> &notes);
  void finish();

  NoteMachine *machine_;
  std::shared_ptr<Job> job_;
  std::deque<transfer::ImportStep> queue_;
  Result result_;
  QString refusal_;
  std::optional<QString> stop_;  // set once the worker ended
  bool running_ = false, sliceQueued_ = false;
};
