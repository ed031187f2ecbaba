/*
 * Checks where and when records handed to release_in_slices are freed: over several event-loop
 * turns on the application's thread, at once when release() runs on another thread, and on a job
 * pool through releaseOnJob(). A Record reports its destruction to a FreedOn, whose count and
 * thread set the tests compare after waiting. Waiting goes through QTest::qWaitFor, which keeps
 * the event loop running so that later turns can happen. The FreedOn is declared before the
 * records in each test because they hold it by reference.
 */
#include "base/release_in_slices.h"

#include <QCoreApplication>
#include <QHash>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace release_in_slices_test {
constexpr int kDeadlineMs = 20000;

// Notes the thread each record is freed on.
struct FreedOn {
  // Records can die on a pool thread while the test polls freed(), so both sides take this lock.
  std::mutex mutex;
  std::set<QThread *> threads;
  int count = 0;
  void note() {
    std::lock_guard lock(mutex);
    threads.insert(QThread::currentThread());
    ++count;
  }
  int freed() {
    std::lock_guard lock(mutex);
    return count;
  }
};

struct Record {
  explicit Record(FreedOn &to) : freedOn(to) {}
  ~Record() { freedOn.note(); }
  FreedOn &freedOn;
};

using Records = std::vector<std::shared_ptr<Record>>;
using KeyedRecords = QHash<int, std::shared_ptr<Record>>;

template <typename Container> Container make(FreedOn &freedOn, int n) {
  Container c;
  for (int i = 0; i < n; ++i) {
    // QHash has no push_back, so the vector takes this branch and the hash is filled under the
    // keys 0 to n - 1.
    if constexpr (requires { c.push_back({}); }) c.push_back(std::make_shared<Record>(freedOn));
    else c.insert(i, std::make_shared<Record>(freedOn));
  }
  return c;
}

QThread *windowThread() { return QCoreApplication::instance()->thread(); }

// Many records go over several turns, every one on the window's thread, and
// what they refer to is held until the last one went.
template <typename Container> void checkSlices() {
  FreedOn freedOn;
  const int n = release_in_slices::kPerSlice * 2 + 7;
  auto referred = std::make_shared<int>(0);
  // Watches without owning: the only strong reference is moved into release() below.
  std::weak_ptr<int> watch = referred;
  release_in_slices::release(make<Container>(freedOn, n), std::move(referred));
  EXPECT_LT(freedOn.freed(), n) << "all went in one turn";
  EXPECT_TRUE(release_in_slices::pending());
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !release_in_slices::pending(); }, kDeadlineMs));
  EXPECT_EQ(freedOn.freed(), n);
  EXPECT_EQ(freedOn.threads, std::set<QThread *>{windowThread()});
  EXPECT_TRUE(watch.expired());
}

TEST(ReleaseInSlices, ListsAndMapsGoOverTurnsOnTheWindowsThread) {
  checkSlices<Records>();
  checkSlices<KeyedRecords>();
}

TEST(ReleaseInSlices, AMapSharedWithAnotherHolderIsLeftToIt) {
  FreedOn freedOn;
  KeyedRecords kept = make<KeyedRecords>(freedOn, release_in_slices::kPerSlice + 1);
  // QHash shares its data implicitly, so copy and kept refer to one table and no record gains a
  // second owner.
  KeyedRecords copy = kept;
  release_in_slices::release(std::move(copy));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !release_in_slices::pending(); }, kDeadlineMs));
  EXPECT_EQ(freedOn.freed(), 0);
  EXPECT_EQ(kept.size(), release_in_slices::kPerSlice + 1);
}

TEST(ReleaseInSlices, OffTheWindowsThreadRecordsGoAtOnce) {
  FreedOn freedOn;
  QThread *other = QThread::create([&] { release_in_slices::release(make<Records>(freedOn, 100)); });
  other->start();
  // wait() blocks without running this thread's event loop, so the records cannot have gone in a
  // later turn here.
  ASSERT_TRUE(other->wait(kDeadlineMs));
  EXPECT_EQ(freedOn.freed(), 100);
  EXPECT_EQ(freedOn.threads, std::set<QThread *>{other});
  EXPECT_FALSE(release_in_slices::pending());
  // Deleted last, because the thread set above is compared with its address.
  delete other;
}

TEST(ReleaseInSlices, RecordsAJobMadeGoOnThatJobsPool) {
  FreedOn freedOn;
  Records made;
  jobs::start({.pool = jobs::Pool::noteRead}, [&](jobs::Job &) { made = make<Records>(freedOn, 100); });
  // The job assigns made on another thread, so the pool must be idle before it is moved from here.
  ASSERT_TRUE(QTest::qWaitFor([] { return jobs::activeCount(jobs::Pool::noteRead) == 0; }, kDeadlineMs));
  release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::move(made));
  ASSERT_TRUE(QTest::qWaitFor([&] { return freedOn.freed() == 100; }, kDeadlineMs));
  ASSERT_EQ(freedOn.threads.size(), 1u);
  EXPECT_NE(*freedOn.threads.begin(), windowThread());
  // One owner of them all is let go there too.
  auto owned = std::make_unique<Records>(make<Records>(freedOn, 3));
  release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::move(owned));
  ASSERT_TRUE(QTest::qWaitFor([&] { return freedOn.freed() == 103; }, kDeadlineMs));
  EXPECT_FALSE(freedOn.threads.contains(windowThread()));
}

}  // namespace release_in_slices_test
