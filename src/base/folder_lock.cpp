/*
 * Keeps a process-wide exclusive flock on a directory by holding its descriptor open. hold()
 * resolves the path, locks a new descriptor, then swaps it into the static record that
 * heldFolder() reads and release() clears.
 */
#include "base/folder_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace folder_lock {
namespace {
struct Held {
  // -1 means no lock is held; folder is then empty.
  int fd = -1;
  QString folder;
};
Held &held() {
  static Held h;
  return h;
}
}  // namespace

Result hold(const QString &folder) {
  using Outcome = Result::Outcome;
  const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  if (!QFileInfo(absolute).isDir() && !QDir().mkpath(absolute))
    return {Outcome::unavailable, absolute, QStringLiteral("the folder cannot be made")};
  // One folder reached through another path (a link) is one lock.
  const QString real = QFileInfo(absolute).canonicalFilePath();
  Held &h = held();
  // An flock belongs to the open descriptor, so locking the same folder through a second one would
  // fail against this process's own lock and report inUse.
  if (h.fd >= 0 && h.folder == real) return {Outcome::held, real, {}};
  // Not inherited by programs this one starts: they never hold it after it ends.
  const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {Outcome::unavailable, real, QString::fromLocal8Bit(std::strerror(errno))};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {Outcome::inUse, real, {}};
    return {Outcome::unavailable, real, QString::fromLocal8Bit(std::strerror(error))};
  }
  // Reached only with the new lock taken, so a failure above leaves the earlier lock in place.
  release();
  h = {fd, real};
  return {Outcome::held, real, {}};
}

QString heldFolder() { return held().folder; }

void release() {
  Held &h = held();
  if (h.fd >= 0) ::close(h.fd);
  // Back to -1, so a repeated call closes nothing.
  h = {};
}

QString inUseMessage(const QString &folder) {
  return QStringLiteral("数据文件夹“%1”正在被另一个 Korvane 程序使用。同一数据文件夹一次只能由一个程序打开，请先关闭另一个程序。")
      .arg(folder);
}

}  // namespace folder_lock
