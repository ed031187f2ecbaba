// What the window's thread would feel during a run: a 5 ms ticker on the
// event loop measures the gaps between its ticks (the longest, and how many
// were over 50 ms) and watches a file for writes (a write replaces the
// file's inode or time); CpuStretch measures the same in processor time.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>

class LoopWatch {
public:
  explicit LoopWatch(const QString &watched) : path_(watched), stamp_(stampOf(watched)) {
    ticker_.setInterval(5);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      count(since_.restart() - 5);
      look();
    });
    since_.start();
    ticker_.start();
  }
  // The stretch since the last tick counts too: a run often ends inside
  // the event that held the loop longest.
  void stop() {
    ticker_.stop();
    count(since_.elapsed() - 5);
    look();
  }
  // Runs the event loop a turn, then on while `writing` holds (the index a
  // run queued as it ended is written after it), and stops.
  void stopOnceWritten(const std::function<bool()> &writing) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    while (writing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    stop();
  }
  qint64 longestMs() const { return longestMs_; }
  int over50() const { return over50_; }
  int over100() const { return over100_; }
  int writes() const { return writes_; }

private:
  void count(qint64 gap) {
    longestMs_ = std::max(longestMs_, gap);
    if (gap > 50) ++over50_;
    if (gap > 100) ++over100_;
  }
  static std::pair<quint64, qint64> stampOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, 0};
    return {quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  void look() {
    if (const auto now = stampOf(path_); now != stamp_) {
      stamp_ = now;
      ++writes_;
    }
  }
  QString path_;
  std::pair<quint64, qint64> stamp_;
  QTimer ticker_;
  QElapsedTimer since_;
  qint64 longestMs_ = 0;
  int over50_ = 0, over100_ = 0, writes_ = 0;
};

// The longest processor time the window's thread spent between two ticks of
// a 5 ms ticker.
class CpuStretch {
public:
  CpuStretch() {
    ticker_.setInterval(5);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const double now = threadMs();
      longestMs_ = std::max(longestMs_, now - last_);
      last_ = now;
    });
    last_ = threadMs();
    ticker_.start();
  }
  double longestMs() const { return longestMs_; }
  // The window thread's processor time so far.
  static double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

private:
  QTimer ticker_;
  double last_ = 0, longestMs_ = 0;
};
