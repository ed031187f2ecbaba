#include "transfer/transfer_run.h"

#include <QCoreApplication>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <list>
#include <mutex>

namespace transfer {
namespace {
std::atomic_bool running{false};

struct Worker {
  QThread *thread;
  std::function<void()> cancel;
};
std::mutex workersMutex;
std::list<Worker> &workers() {
  static std::list<Worker> list;
  return list;
}

void stopAll() {
  std::list<Worker> left;
  {
    std::lock_guard lock(workersMutex);
    left = workers();
  }
  for (Worker &w : left)
    if (w.cancel) w.cancel();
  for (Worker &w : left) w.thread->wait();
}
}  // namespace

bool isRunning() { return running.load(); }
bool beginRun() {
  bool expected = false;
  return running.compare_exchange_strong(expected, true);
}
void endRun() { running.store(false); }

void runOnWorker(std::function<void()> work, std::function<void()> cancel) {
  static const bool hooked = [] {
    if (auto *app = QCoreApplication::instance()) QObject::connect(app, &QCoreApplication::aboutToQuit, app, &stopAll);
    return true;
  }();
  Q_UNUSED(hooked);
  QThread *thread = QThread::create(std::move(work));
  {
    std::lock_guard lock(workersMutex);
    workers().push_back({thread, std::move(cancel)});
  }
  QObject::connect(thread, &QThread::finished, thread, [thread] {
    {
      std::lock_guard lock(workersMutex);
      workers().remove_if([thread](const Worker &w) { return w.thread == thread; });
    }
    thread->deleteLater();
  });
  thread->start();
}

QString temporaryArchivePath(const QString &folder) {
  return folder + QStringLiteral("/.export-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".zip");
}

}  // namespace transfer
