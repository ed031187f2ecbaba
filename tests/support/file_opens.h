// Counts the opens of ".json" files in one folder (inotify, any process or
// thread): what a run of searches really read, told by the kernel.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

class FileOpens {
public:
  explicit FileOpens(const QString &folder) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
  }
  ~FileOpens() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileOpens(const FileOpens &) = delete;
  FileOpens &operator=(const FileOpens &) = delete;

  bool isValid() const { return fd_ >= 0 && watch_ >= 0 && !overflowed_; }
  // The opens so far (read often: the kernel keeps a bounded queue).
  long count() {
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    while (fd_ >= 0) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW) overflowed_ = true;
        if ((e->mask & IN_OPEN) && e->len > 0 && QByteArray(e->name).endsWith(".json")) ++count_;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return count_;
  }

private:
  int fd_ = -1, watch_ = -1;
  long count_ = 0;
  bool overflowed_ = false;
};
