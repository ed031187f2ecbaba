// Background work: one job type for everything that runs off the window's
// thread. A job runs on a named pool (a fixed number of threads per name),
// carries an atomic cancel token, reports progress at most every so often,
// and answers on the window's thread only while its context object lives;
// the context's end cancels it. jobs::stopAll(), at quit, cancels every job
// and waits for each; the pools' threads never end before the process does.
// Jobs are started on the window's thread; runParts, which answers nothing
// there, on any thread.
#pragma once
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace jobs {

// The pools, each with its own threads (see kPools in job.cpp).
enum class Pool {
  pdf,        // PDF documents read and rendered for the page
  pdfExport,  // PDF files written by the export page
  transfer,   // batch export and import, single-note files
  storage,    // the data-folder move
  copies,     // files copied into the data folder, one at a time in order
  pictures,   // pictures decoded for picture blocks
  capture,    // page pictures encoded
  noteRead,   // note files read and decoded before a note opens
  cloudScan,  // note files scanned for stored files without a cloud copy
  sync,       // the full sync's batches read, encrypted, decoded and merged
  search,     // note files read for a text search of the note list
  layerText,  // the texts of large diagram layers written
  strokes,    // stroke layers painted in pieces
  readParts,  // long note texts and stroke paths read and decoded in parts
  noteText,   // the open note's text written as markdown for its save
};
const char *poolName(Pool pool);

// Shared by copies; any thread may cancel. A cancelled job is skipped when
// it has not started yet (unless it asks to run anyway); a started one stops
// where its work looks.
class CancelToken {
public:
  CancelToken();
  void cancel() const;
  bool isCancelled() const { return state_->cancelled.load(std::memory_order_acquire); }
  // The flag itself, for calls that poll an atomic.
  const std::atomic_bool &flag() const { return state_->cancelled; }
  // Runs fn (once, on the cancelling thread) when the token is cancelled, or
  // at once when it is already: a job that sleeps on a wait wakes itself.
  void onCancel(std::function<void()> fn) const;

private:
  struct State {
    std::atomic_bool cancelled{false};
    std::mutex mutex;
    std::function<void()> wake;
  };
  std::shared_ptr<State> state_;
};

struct JobState;

// What a running job sees (worker thread).
class Job {
public:
  const CancelToken &token() const { return token_; }
  bool isCancelled() const { return token_.isCancelled(); }
  // Reports progress: the first report and the last (done >= total) always
  // go, others at most every Options::progressMs.
  void progress(qint64 done, qint64 total);
  // Runs fn on the window's thread, unless the context is gone by then.
  void post(std::function<void()> fn) const;

private:
  friend struct Runner;
  Job(std::shared_ptr<JobState> shared, CancelToken token);
  std::shared_ptr<JobState> shared_;
  CancelToken token_;
  qint64 lastReport_ = -1;  // ms on the job's clock
};

struct Options {
  Pool pool;
  // Answers, progress and posts are dropped once it is gone; null: the
  // application is the context.
  const QObject *context = nullptr;
  // Whether the context's end cancels the job (a move that must finish or
  // roll back keeps going).
  bool cancelWithContext = true;
  // Window's thread, throttled as Job::progress says.
  std::function<void(qint64 done, qint64 total)> progress;
  int progressMs = 200;
  // The job's token: a fresh one, or one its owner made beforehand.
  CancelToken token;
  // Whether the work still runs when cancelled before it started (it must
  // answer or clean up whatever happens).
  bool runWhenCancelled = false;
};

// Queues work on its pool and answers its token.
CancelToken start(const Options &options, std::function<void(Job &)> work);

// The same with an answer: done(result) runs on the window's thread while
// the context lives (a skipped job answers nothing).
template <typename R>
CancelToken start(const Options &options, std::function<R(Job &)> work, std::function<void(R)> done) {
  return start(options, [work = std::move(work), done = std::move(done)](Job &job) {
    auto result = std::make_shared<R>(work(job));
    job.post([done, result] { done(std::move(*result)); });
  });
}

// A task cut in parts to use several cores: runs part(i) once for every i
// below `parts`, on the pool's threads and on the calling thread, and returns
// once each ran. Any thread may call it, a job of the same pool too: the
// caller waits only for parts already under way, never for a queued job.
// Parts run whatever is cancelled (they look at tokens of their own).
void runParts(Pool pool, int parts, const std::function<void(int)> &part);
// The threads a pool runs its jobs on.
int threadCount(Pool pool);

// Jobs queued or running (any thread; tests and tools).
int activeCount();
int activeCount(Pool pool);
// Those of them not cancelled.
int wantedCount(Pool pool);
// Cancels every job and blocks until each has ended, what it held included
// (the window's thread, at quit; also run when the application object goes).
// Answers already queued for the window's thread are not run by it.
void stopAll();

}  // namespace jobs
