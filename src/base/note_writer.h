// NoteWriter: the one writer of the data folder's files, on a thread of its
// own. It knows bytes and paths, nothing of notes. Jobs are keyed by path:
// newer bytes (or a removal) for a path replace what is still queued for it,
// so a burst of saves costs one write, and the order per path is kept. Each
// write is atomic as file::writeIn makes it (temporary file beside the target,
// one flush, rename, owner-only mode). Results come back on the thread that
// made the writer through written(); drain() waits for the queue and tells
// the results at once. The process's store files go through shared().
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class NoteWriter : public QObject {
  Q_OBJECT
public:
  // The writer of the process's data folder, made on first use.
  static NoteWriter &shared();

  explicit NoteWriter(QObject *parent = nullptr);
  // Writes what is still queued, then stops the thread.
  ~NoteWriter() override;

  // What is queued or being written for a path.
  struct Pending {
    enum class Kind { none, write, remove };
    Kind kind = Kind::none;
    QByteArray bytes;
  };

  // Queues the file `path` (relative) of the data folder `folder`; true when
  // it replaced bytes or a removal still queued for it (whose result is then
  // never told). The key of both, and of results, is folder + "/" + path.
  bool write(const QString &folder, const QString &path, QByteArray bytes);
  bool remove(const QString &folder, const QString &path);
  // Queues the removals of these files at once (one wake of the thread);
  // the paths whose job still queued a removal replaced.
  QSet<QString> remove(const QString &folder, const QStringList &paths);
  // The same with bytes made later, once, by whoever needs them first: the
  // writer's thread as it writes the job, or pending() on its caller's
  // thread. make() may run on any thread; what it throws fails the job (its
  // message is the reason). A burst of them makes only the newest.
  using Maker = std::function<QByteArray()>;
  bool write(const QString &folder, const QString &path, Maker make);
  // The newest job for a key not yet on disk: queued, being written, or
  // failed and not yet told. Bytes still to be made are made here (none
  // when that fails: the file stays as it is).
  Pending pending(const QString &key) const;
  // Whether pending() would answer bytes or a removal for the key, without
  // making bytes made later (an answer that costs no wait and no work).
  bool holds(const QString &key) const;
  bool isIdle() const;
  // Blocks until nothing is queued or being written (any thread).
  void waitUntilIdle() const;
  // While held, jobs queue (and replace each other) without being written;
  // drain() releases the hold. For tests that look at a burst.
  void hold(bool held);
  // Emits aboutToDrain (owners queue what they hold back), waits until the
  // queue is empty and emits the results not yet told. Owner's thread only.
  void drain();

signals:
  // Queued jobs are about to be waited for (emitted synchronously by drain()).
  void aboutToDrain();
  // One job done: ok, or why not.
  void written(const QString &key, bool ok, const QString &reason);

private:
  // Bytes made once, on whichever thread asks first.
  struct Later {
    Maker make;
    std::once_flag once;
    QByteArray bytes;
    std::exception_ptr error;
    QByteArray get();
  };
  struct Job {
    QString folder, path;
    Pending pending;
    std::shared_ptr<Later> later;
  };
  struct Result {
    QString key;
    bool ok = false;
    QString reason;
    Pending pending;  // kept while untold when the job failed
  };
  bool enqueue(Job job);
  // Queues a job under the lock; true when it replaced one.
  bool enqueueLocked(Job job);
  void run();
  // Tells at most `most` results; the rest are told on the next turn.
  void deliver(qsizetype most);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable idle_;
  QList<QString> order_;     // queued keys, oldest first
  QHash<QString, Job> jobs_;  // queued jobs by key
  QString busyKey_;
  Pending busy_;
  std::shared_ptr<Later> busyLater_;
  QList<Result> results_;
  bool deliveryPosted_ = false;
  bool stopping_ = false;
  bool held_ = false;
  std::thread thread_;
};
