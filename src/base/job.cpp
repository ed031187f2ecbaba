#include "base/job.h"

#include "base/guarded.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcJobs, "base.jobs", QtWarningMsg)

namespace jobs {
namespace {

struct PoolSpec {
  Pool pool;
  const char *name;
  int threads;
  QThread::Priority priority;
};

// Decodes take at most two cores; copies and moves keep their order on one
// thread each; the PDF library renders one page at a time anyway; a long
// stroke on screen is painted on every core the machine has, up to eight.
constexpr std::array kPools{
    PoolSpec{Pool::pdf, "pdf", 1, QThread::LowPriority},
    PoolSpec{Pool::pdfExport, "pdf export", 1, QThread::NormalPriority},
    PoolSpec{Pool::transfer, "transfer", 2, QThread::NormalPriority},
    PoolSpec{Pool::storage, "storage", 1, QThread::NormalPriority},
    PoolSpec{Pool::copies, "copies", 1, QThread::NormalPriority},
    PoolSpec{Pool::pictures, "pictures", 2, QThread::NormalPriority},
    PoolSpec{Pool::capture, "capture", 1, QThread::NormalPriority},
    PoolSpec{Pool::noteRead, "note read", 2, QThread::NormalPriority},
    PoolSpec{Pool::cloudScan, "cloud scan", 1, QThread::LowPriority},
    PoolSpec{Pool::sync, "sync", 1, QThread::NormalPriority},
    PoolSpec{Pool::search, "search", 1, QThread::NormalPriority},
    PoolSpec{Pool::layerText, "layer text", 1, QThread::NormalPriority},
    // Below the window's thread: eight threads stroking must not take its turns.
    PoolSpec{Pool::strokes, "strokes", 8, QThread::LowPriority},
    PoolSpec{Pool::readParts, "read parts", 4, QThread::NormalPriority},
    // One at a time: the saves of a note keep their order.
    PoolSpec{Pool::noteText, "note text", 1, QThread::NormalPriority},
};

const PoolSpec &spec(Pool pool) { return kPools[size_t(pool)]; }

// QThread's priorities do nothing under Linux's default scheduling: a low
// one is given as the thread's niceness there.
void lowerThread(QThread::Priority priority) {
#ifdef Q_OS_LINUX
  if (priority == QThread::LowPriority || priority == QThread::LowestPriority)
    setpriority(PRIO_PROCESS, id_t(gettid()), priority == QThread::LowPriority ? 10 : 19);
#else
  Q_UNUSED(priority);
#endif
}

// The live jobs (queued or running) by serial, and the pools made so far.
struct Registry {
  std::mutex mutex;
  std::condition_variable ended;  // a job left `live`
  quint64 serial = 0;
  std::map<quint64, std::pair<Pool, CancelToken>> live;
  std::array<QThreadPool *, kPools.size()> pools{};
};
Registry &registry() {
  static Registry r;
  return r;
}

int threadsOf(Pool pool) { return std::clamp(spec(pool).threads, 1, std::max(1, QThread::idealThreadCount())); }

QThreadPool &threadPool(Pool pool) {
  Registry &r = registry();
  std::lock_guard lock(r.mutex);
  QThreadPool *&p = r.pools[size_t(pool)];
  if (!p) {
    // Never deleted, and its threads never end: a thread that ends runs the thread-exit
    // cleanups of what its jobs used (thread-locals, the random state libcrypto keeps per
    // thread for the zip writer), and one still ending as the process ends races the
    // process's own cleanups over the same memory. Idle threads wait until the process goes.
    p = new QThreadPool;
    p->setMaxThreadCount(threadsOf(pool));
    p->setExpiryTimeout(-1);
    static const bool hooked = [] {
      // The last net: nothing runs on once the application object is gone.
      qAddPostRoutine(&stopAll);
      return true;
    }();
    Q_UNUSED(hooked);
  }
  return *p;
}

}  // namespace

const char *poolName(Pool pool) { return spec(pool).name; }

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
  std::function<void()> wake;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled.exchange(true)) return;
    wake = std::move(state_->wake);
  }
  if (wake) wake();
}

void CancelToken::onCancel(std::function<void()> fn) const {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled.load()) {
      state_->wake = std::move(fn);
      return;
    }
  }
  if (fn) fn();
}

struct JobState {
  Pool pool;
  QPointer<const QObject> context;  // read on the window's thread only
  bool tied = false;
  std::function<void(qint64, qint64)> progress;
  int progressMs = 200;
  QElapsedTimer clock;
  QMetaObject::Connection watch;
  bool runWhenCancelled = false;
};

Job::Job(std::shared_ptr<JobState> shared, CancelToken token) : shared_(std::move(shared)), token_(std::move(token)) {}

void Job::progress(qint64 done, qint64 total) {
  const qint64 now = shared_->clock.elapsed();
  if (done < total && lastReport_ >= 0 && now - lastReport_ < shared_->progressMs) return;
  lastReport_ = now;
  if (!shared_->progress) return;
  post([s = shared_, done, total] { s->progress(done, total); });
}

void Job::post(std::function<void()> fn) const {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [s = shared_, fn = std::move(fn)] {
        if (s->tied && !s->context) return;
        guarded(lcJobs, poolName(s->pool), fn);
      },
      Qt::QueuedConnection);
}

struct Runner {
  static void run(const std::shared_ptr<JobState> &shared, const CancelToken &token,
                  const std::function<void(Job &)> &work) {
    if (token.isCancelled() && !shared->runWhenCancelled) return;
    QThread *thread = QThread::currentThread();
    thread->setObjectName(QString::fromLatin1(poolName(shared->pool)));
    thread->setPriority(spec(shared->pool).priority);
    lowerThread(spec(shared->pool).priority);
    Job job(shared, token);
    guarded(lcJobs, poolName(shared->pool), [&] { work(job); });
  }
};


CancelToken start(const Options &options, std::function<void(Job &)> work) {
  const CancelToken token = options.token;
  auto shared = std::make_shared<JobState>();
  shared->pool = options.pool;
  shared->context = options.context;
  shared->tied = options.context != nullptr;
  shared->progress = options.progress;
  shared->progressMs = options.progressMs;
  shared->runWhenCancelled = options.runWhenCancelled;
  shared->clock.start();
  if (options.context && options.cancelWithContext)
    shared->watch = QObject::connect(options.context, &QObject::destroyed, [token] { token.cancel(); });
  Registry &r = registry();
  quint64 serial;
  {
    std::lock_guard lock(r.mutex);
    serial = ++r.serial;
    r.live.emplace(serial, std::pair{options.pool, token});
  }
  threadPool(options.pool).start([shared, token, serial, work = std::move(work)]() mutable {
    Runner::run(shared, token, work);
    // Thread-safe; the context may be going on the window's thread right now.
    if (shared->watch) QObject::disconnect(shared->watch);
    // What the job holds goes before it counts as ended: nothing of it runs after stopAll().
    work = nullptr;
    shared.reset();
    { const CancelToken dropped = std::move(token); }
    // Told under the lock: once stopAll() sees it, this thread touches nothing the process frees.
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(serial);
    r.ended.notify_all();
  });
  return token;
}

void runParts(Pool pool, int parts, const std::function<void(int)> &part) {
  if (parts <= 0) return;
  // Each thread takes the next part until none is left; the caller's part
  // function outlives every call of it, as the caller returns only once all
  // parts ran.
  struct Parts {
    Pool pool;
    const std::function<void(int)> *part = nullptr;
    int count = 0;
    std::atomic_int next{0};
    std::mutex mutex;
    std::condition_variable ran;
    int done = 0;
  };
  auto shared = std::make_shared<Parts>();
  shared->pool = pool;
  shared->part = &part;
  shared->count = parts;
  auto take = [](Parts &s) {
    for (int i; (i = s.next.fetch_add(1)) < s.count;) {
      guarded(lcJobs, poolName(s.pool), [&] { (*s.part)(i); });
      std::lock_guard lock(s.mutex);
      if (++s.done == s.count) s.ran.notify_all();
    }
  };
  const int helpers = std::min(parts - 1, threadsOf(pool));
  for (int h = 0; h < helpers; ++h)
    start({.pool = pool, .runWhenCancelled = true}, [shared, take](Job &) { take(*shared); });
  take(*shared);
  std::unique_lock lock(shared->mutex);
  shared->ran.wait(lock, [&] { return shared->done == shared->count; });
}

int threadCount(Pool pool) { return threadsOf(pool); }

int activeCount() {
  Registry &r = registry();
  std::lock_guard lock(r.mutex);
  return int(r.live.size());
}

int activeCount(Pool pool) {
  Registry &r = registry();
  std::lock_guard lock(r.mutex);
  return int(std::count_if(r.live.begin(), r.live.end(), [pool](const auto &e) { return e.second.first == pool; }));
}

int wantedCount(Pool pool) {
  Registry &r = registry();
  std::lock_guard lock(r.mutex);
  return int(std::count_if(r.live.begin(), r.live.end(), [pool](const auto &e) {
    return e.second.first == pool && !e.second.second.isCancelled();
  }));
}

void stopAll() {
  Registry &r = registry();
  std::vector<CancelToken> tokens;
  {
    std::lock_guard lock(r.mutex);
    for (const auto &[serial, entry] : r.live) tokens.push_back(entry.second);
  }
  for (const CancelToken &t : tokens) t.cancel();
  tokens.clear();
  // The pools' threads stay: waiting for the jobs, not for the threads to end (see threadPool()).
  std::unique_lock lock(r.mutex);
  r.ended.wait(lock, [&r] { return r.live.empty(); });
}

}  // namespace jobs
