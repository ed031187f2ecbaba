#include "base/job.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace {
constexpr int kDeadlineMs = 20000;

// A gate a job waits at until the test opens it (or the job is cancelled).
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  // Waits for the test to open the gate or the job to be cancelled.
  void wait(const jobs::Job &job) {
    job.token().onCancel([this] { release(); });
    std::unique_lock lock(mutex);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [this] { return open; });
  }
  bool waitEntered() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(kDeadlineMs), [this] { return entered; });
  }
};

bool waitIdle(jobs::Pool pool) {
  return QTest::qWaitFor([pool] { return jobs::activeCount(pool) == 0; }, kDeadlineMs);
}
}  // namespace

TEST(JobTest, RunsOnItsPoolAndAnswersOnTheWindowThread) {
  QThread *worker = nullptr;
  QThread *answeredOn = nullptr;
  std::optional<int> answer;
  jobs::start<int>(
      {.pool = jobs::Pool::noteRead},
      [&](jobs::Job &) {
        worker = QThread::currentThread();
        return 42;
      },
      [&](int value) {
        answer = value;
        answeredOn = QThread::currentThread();
      });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kDeadlineMs));
  EXPECT_EQ(*answer, 42);
  EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
  ASSERT_NE(worker, nullptr);
  EXPECT_NE(worker, answeredOn);
  EXPECT_EQ(worker->objectName(), QStringLiteral("note read"));
  EXPECT_TRUE(waitIdle(jobs::Pool::noteRead));
}

TEST(JobTest, CancelSkipsAQueuedJobAndStopsARunningOne) {
  // The pool has one thread: the first job holds it while the second waits.
  Gate gate;
  std::atomic_bool sawCancel{false}, secondRan{false};
  const jobs::CancelToken first = jobs::start({.pool = jobs::Pool::storage}, [&](jobs::Job &job) {
    gate.wait(job);
    sawCancel = job.isCancelled();
  });
  const jobs::CancelToken second = jobs::start({.pool = jobs::Pool::storage}, [&](jobs::Job &) { secondRan = true; });
  ASSERT_TRUE(gate.waitEntered());
  second.cancel();
  first.cancel();  // wakes the first job through its onCancel
  ASSERT_TRUE(waitIdle(jobs::Pool::storage));
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(secondRan);
  // A wake asked for after the cancel runs at once.
  bool woke = false;
  first.onCancel([&] { woke = true; });
  EXPECT_TRUE(woke);
}

TEST(JobTest, AGoneContextCancelsTheJobAndGetsNoAnswer) {
  Gate gate;
  std::atomic_bool sawCancel{false};
  bool answered = false, progressed = false;
  auto *context = new QObject;
  const jobs::CancelToken token = jobs::start<int>(
      {.pool = jobs::Pool::pictures, .context = context, .progress = [&](qint64, qint64) { progressed = true; }},
      [&](jobs::Job &job) {
        gate.wait(job);
        sawCancel = job.isCancelled();
        job.progress(1, 1);
        return 1;
      },
      [&](int) { answered = true; });
  ASSERT_TRUE(gate.waitEntered());
  delete context;
  ASSERT_TRUE(waitIdle(jobs::Pool::pictures));
  EXPECT_TRUE(token.isCancelled());
  EXPECT_TRUE(sawCancel);
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_FALSE(answered);
  EXPECT_FALSE(progressed);
}

TEST(JobTest, AContextThatMayGoKeepsTheJobRunning) {
  Gate gate;
  std::atomic_bool sawCancel{true};
  auto *context = new QObject;
  jobs::start({.pool = jobs::Pool::storage, .context = context, .cancelWithContext = false}, [&](jobs::Job &job) {
    gate.wait(job);
    sawCancel = job.isCancelled();
  });
  ASSERT_TRUE(gate.waitEntered());
  delete context;
  gate.release();
  ASSERT_TRUE(waitIdle(jobs::Pool::storage));
  EXPECT_FALSE(sawCancel);
}

TEST(JobTest, ProgressIsThrottled) {
  // 1000 reports in a burst: with a long interval only the first and the last
  // reach the window's thread; with none every one does.
  struct Case {
    int progressMs;
    int expected;
  };
  for (const Case c : {Case{60000, 2}, Case{0, 1000}}) {
    QList<qint64> heard;
    bool done = false;
    jobs::start<bool>(
        {.pool = jobs::Pool::transfer,
         .progress = [&](qint64 d, qint64) { heard << d; },
         .progressMs = c.progressMs},
        [](jobs::Job &job) {
          for (int i = 1; i <= 1000; ++i) job.progress(i, 1000);
          return true;
        },
        [&](bool) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kDeadlineMs));
    EXPECT_EQ(heard.size(), c.expected) << c.progressMs;
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.front(), 1);
    EXPECT_EQ(heard.back(), 1000);
  }
}

TEST(JobTest, PartsRunOnceEachOnThePoolAndTheCallerBeforeTheCallReturns) {
  // Called on the window's thread, and from a job of the same pool while the
  // pool's other threads are held: the caller then runs every part itself.
  constexpr int kParts = 64;
  struct Run {
    std::atomic_int times[kParts] = {};
    std::mutex mutex;
    std::set<QThread *> threads;
    void call() {
      jobs::runParts(jobs::Pool::strokes, kParts, [this](int i) {
        ++times[i];
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
      });
    }
    // Every part ran once, on `caller` or a thread of the pool.
    void check(QThread *caller) {
      for (int i = 0; i < kParts; ++i) EXPECT_EQ(times[i].load(), 1) << i;
      for (QThread *t : threads) EXPECT_TRUE(t == caller || t->objectName() == QLatin1String("strokes"));
    }
  };
  {
    Run run;
    run.call();
    run.check(QThread::currentThread());
  }
  std::deque<Gate> held(size_t(jobs::threadCount(jobs::Pool::strokes) - 1));
  for (Gate &gate : held) {
    jobs::start({.pool = jobs::Pool::strokes}, [&gate](jobs::Job &job) { gate.wait(job); });
    EXPECT_TRUE(gate.waitEntered());
  }
  Run nested;
  std::atomic<QThread *> caller{nullptr};
  jobs::start({.pool = jobs::Pool::strokes}, [&](jobs::Job &) {
    nested.call();
    caller = QThread::currentThread();
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return caller.load() != nullptr; }, kDeadlineMs));
  for (Gate &gate : held) gate.release();
  ASSERT_TRUE(waitIdle(jobs::Pool::strokes));
  nested.check(caller);
  EXPECT_EQ(nested.threads.size(), 1u);
}

TEST(JobTest, StopAllCancelsAndJoinsEveryJob) {
  Gate gate;
  std::atomic_bool ended{false}, queuedRan{false};
  jobs::start({.pool = jobs::Pool::capture}, [&](jobs::Job &job) {
    gate.wait(job);  // only the cancel opens it
    QThread::msleep(50);
    ended = true;
  });
  jobs::start({.pool = jobs::Pool::capture}, [&](jobs::Job &) { queuedRan = true; });
  ASSERT_TRUE(gate.waitEntered());
  jobs::stopAll();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(queuedRan);
  EXPECT_EQ(jobs::activeCount(), 0);
}

TEST(JobTest, StopAllReturnsOnceWhatEveryJobHeldIsGone) {
  // The job's captures go after its work: slowly, so that a stopAll() that only waits for the
  // work returns before them.
  struct Held {
    explicit Held(std::atomic_bool &gone) : gone(gone) {}
    ~Held() {
      QThread::msleep(100);
      gone = true;
    }
    std::atomic_bool &gone;
  };
  std::atomic_bool gone{false};
  Gate gate;
  auto held = std::make_shared<Held>(gone);
  jobs::start({.pool = jobs::Pool::capture}, [held, &gate](jobs::Job &job) { gate.wait(job); });
  // The job holds its copy while it waits (only the cancel opens the gate), so
  // the test's handle is not the last.
  ASSERT_TRUE(gate.waitEntered());
  held.reset();
  ASSERT_FALSE(gone);
  jobs::stopAll();
  EXPECT_TRUE(gone);
}

namespace {
// Counts the thread-locals a job thread makes and ends.
struct ThreadMark {
  static inline std::atomic_int made{0}, ended{0};
  ThreadMark() { ++made; }
  ~ThreadMark() { ++ended; }
};
}  // namespace

TEST(JobTest, StopAllKeepsThePoolThreadsSoNoneEndsWhileTheProcessEnds) {
  // A pool thread that ends runs its thread-exit cleanups (thread-locals, a library's
  // per-thread state) when it likes; at quit that overlapped the process's own cleanups. The
  // one-thread pool's thread outlives stopAll(): the next job finds its thread-local.
  auto mark = [](jobs::Job &) {
    thread_local ThreadMark here;
    (void)here;
  };
  ThreadMark::made = 0;
  ThreadMark::ended = 0;
  jobs::start({.pool = jobs::Pool::capture}, mark);
  ASSERT_TRUE(waitIdle(jobs::Pool::capture));
  const int before = ThreadMark::made;
  jobs::stopAll();
  jobs::start({.pool = jobs::Pool::capture}, mark);
  ASSERT_TRUE(waitIdle(jobs::Pool::capture));
  EXPECT_EQ(ThreadMark::made, before);
  EXPECT_EQ(ThreadMark::ended, 0);
}

TEST(JobTest, RunPartsRunsEachPartOnceOnThePoolAndTheCaller) {
  struct Case {
    int parts;
    bool fromJobOfThePool;  // the caller itself one of the pool's threads
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{40, false}, Case{40, true}}) {
    std::vector<std::atomic_int> ran(size_t(std::max(c.parts, 1)));
    std::mutex mutex;
    std::set<QThread *> threads;
    auto run = [&] {
      jobs::runParts(jobs::Pool::readParts, c.parts, [&](int i) {
        ran[size_t(i)].fetch_add(1);
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
      });
    };
    std::atomic_bool returned{false};
    if (c.fromJobOfThePool) {
      jobs::start({.pool = jobs::Pool::readParts}, [&](jobs::Job &) {
        run();
        returned = true;
      });
      ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, kDeadlineMs)) << c.parts;
    } else {
      run();
    }
    for (int i = 0; i < c.parts; ++i) EXPECT_EQ(ran[size_t(i)].load(), 1) << c.parts << " part " << i;
    // Parts run on the caller and on the pool's own threads.
    for (QThread *t : threads) {
      if (t != QCoreApplication::instance()->thread()) {
        EXPECT_EQ(t->objectName(), QStringLiteral("read parts"));
      }
    }
    EXPECT_TRUE(waitIdle(jobs::Pool::readParts));
  }
}
