// Stored attachments: copying a chosen file into the data folder's "file"
// folder under a new name and the link text that names it.
#include "dataMachine/stored_files.h"

#include "base/file.h"
#include "base/job.h"
#include "dataMachine/cloud_files.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

namespace {
const QString kSep = QStringLiteral("||");

// A version-1 UUID: 100 ns ticks since 1582-10-15, a random clock sequence
// and a random node id (multicast bit set, as for ids without a hardware address).
// The extension of a path's file name: what follows its last ".".
QString extensionOfPath(const QString &path) {
  return path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), -1);
}

QString timeUuid() {
  static const quint64 node = QRandomGenerator::global()->generate64() | (quint64(1) << 40);
  const quint64 ticks = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000 + 0x01B21DD213814000ULL +
                        QRandomGenerator::global()->bounded(10000);
  const quint16 seq = quint16((QRandomGenerator::global()->generate() & 0x3FFF) | 0x8000);
  const QUuid id(uint(ticks & 0xFFFFFFFF), ushort((ticks >> 32) & 0xFFFF), ushort(((ticks >> 48) & 0x0FFF) | 0x1000),
                 uchar(seq >> 8), uchar(seq & 0xFF), uchar(node >> 40), uchar(node >> 32), uchar(node >> 24),
                 uchar(node >> 16), uchar(node >> 8), uchar(node));
  return id.toString(QUuid::WithoutBraces);
}
}  // namespace

StoredFiles::StoredFiles(NoteServices &services) : QObject(&services), services_(services) {}

QString StoredFiles::remoteFileAddress(const QString &name) const {
  const QString userId = services_.account().userInfo().value(QStringLiteral("id")).toString();
  if (!services_.sync().canSync() || userId.isEmpty()) return {};
  const QString host = services_.deployment().fileHostUrl();
  if (host.isEmpty()) return {};
  return cloud_files::joinAddress(host, userId + QLatin1Char('/') + name);
}

QString StoredFiles::getOldFilePath(const QString &base, const QString &extension,
                                   std::optional<qint64> fileSize) const {
  const QString name = base + u'.' + extension;
  const bool cloud = services_.sync().canSync();
  if (cloud && services_.account().userInfo().value(QStringLiteral("id")).toString().isEmpty()) return name;
  QString link = name;
  if (fileSize) link += kSep + QString::number(*fileSize);
  if (const QString remote = remoteFileAddress(name); cloud && !remote.isEmpty()) link += kSep + remote;
  return link;
}

namespace {
// A checked source and the stored name and place its copy takes; error says
// why there is none.
struct CopyPlan {
  QString source, shown, name, target, error;
  qint64 total = 0;
};

QString copyFailed(const CopyPlan &plan) {
  // The source was readable a moment ago: a vanished file or a data folder
  // that takes no more bytes.
  if (!QFileInfo(plan.source).isFile()) return QStringLiteral("文件“%1”已不存在").arg(plan.shown);
  return QStringLiteral("无法把“%1”复制到数据文件夹（磁盘已满或没有写入权限）").arg(plan.shown);
}

CopyPlan planCopy(const QString &source, const QString &extension) {
  CopyPlan plan;
  if (!file::readPathFile(source)) {
    plan.error = QStringLiteral("没有选择文件");
    return plan;
  }
  const QFileInfo info(source);
  plan.source = info.absoluteFilePath();
  plan.shown = info.fileName();
  plan.total = info.size();
  if (!info.isFile() || !info.isReadable()) {
    plan.error = QStringLiteral("无法读取文件“%1”（文件不存在或没有读取权限）").arg(plan.shown);
    return plan;
  }
  plan.name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".") + extension;
  if (!file::isSafeName(plan.name)) {
    plan.error = QStringLiteral("文件名“%1”不可用").arg(plan.shown);
    return plan;
  }
  if (file::checkDir(QStringLiteral("file")))
    plan.target = file::resolveInside(QStringLiteral("file/") + plan.name, true);
  if (plan.target.isEmpty()) plan.error = copyFailed(plan);
  return plan;
}
}  // namespace

QString StoredFiles::storedFileLink(const QString &name, std::optional<qint64> size) const {
  QString link = name;
  if (size) link += kSep + QString::number(*size);
  if (const QString remote = remoteFileAddress(name); !remote.isEmpty()) link += kSep + remote;
  return link;
}

QString StoredFiles::saveFileLocal(std::optional<qint64> size, const QString &source, const QString &extension,
                                   QString *error) {
  const CopyPlan plan = planCopy(source, extension);
  QString why = plan.error;
  if (why.isEmpty()) {
    try {
      const std::atomic_bool never{false};
      file::copyWhole(plan.source, plan.target, never);
    } catch (const std::exception &) {
      why = copyFailed(plan);
    }
  }
  if (!why.isEmpty()) {
    if (error) *error = why;
    return {};
  }
  return storedFileLink(plan.name, size);
}

QString StoredFiles::saveWithoutUploadFile(const QString &path, std::optional<qint64> fileSize, QString *error) {
  return saveFileLocal(fileSize, path, extensionOfPath(path), error);
}

namespace {
std::atomic_int &copiesPending() {
  static std::atomic_int pending{0};
  return pending;
}

// A copy's end, wherever it is dropped: unless its answer took the file, the
// file is nobody's and goes.
struct CopyEnd {
  QString target;
  bool taken = false;
  ~CopyEnd() {
    if (!taken) QFile::remove(target);
    --copiesPending();
  }
};
}  // namespace

int StoredFiles::pendingCopies() { return copiesPending(); }

qint64 &StoredFiles::largeCopyBytes() {
  static qint64 bytes = qint64(20) << 20;
  return bytes;
}

void StoredFiles::saveFileLocalAsync(std::optional<qint64> size, const QString &source, const QString &extension,
                                     QObject *context, CopyDone done, CopyProgress progress) {
  const CopyPlan plan = planCopy(source, extension);
  if (!plan.error.isEmpty()) {
    // Answered as a copy is: after this call returned.
    QTimer::singleShot(0, context, [done = std::move(done), error = plan.error] { done({}, error); });
    return;
  }
  // One copy at a time, in the order asked: dropped files answer in their
  // order and do not share the disk's bandwidth. A copy whose asker goes is
  // cancelled between chunks; a quit cancels and joins it.
  QPointer<StoredFiles> self(this);
  const bool tell = plan.total > largeCopyBytes();
  auto end = std::make_shared<CopyEnd>();
  end->target = plan.target;
  ++copiesPending();
  jobs::start<bool>(
      {.pool = jobs::Pool::copies,
       .context = context,
       .progress = [progress = std::move(progress), tell](qint64 copied, qint64 total) {
         if (progress && tell) progress(copied, total);
       }},
      [plan](jobs::Job &job) {
        try {
          file::copyWhole(plan.source, plan.target, job.token().flag(),
                          [&](qint64 copied) { job.progress(copied, plan.total); });
        } catch (const std::exception &) {
          return false;
        }
        return true;
      },
      [self, plan, size, end, done = std::move(done)](bool ok) {
        if (!self) return;
        end->taken = ok;
        if (ok) done(self->storedFileLink(plan.name, size), {});
        else done({}, copyFailed(plan));
      });
}

void StoredFiles::saveFileAsync(const QString &path, std::optional<qint64> fileSize, QObject *context, CopyDone done,
                                CopyProgress progress) {
  saveFileLocalAsync(fileSize, path, extensionOfPath(path), context, std::move(done), std::move(progress));
}

QString StoredFiles::newRecordingFile(QString *error) {
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a");
  try {
    file::saveImage(name, QByteArray());
  } catch (const std::exception &) {
    if (error) *error = QStringLiteral("无法在数据文件夹中创建录音文件（磁盘已满或没有写入权限）");
    return {};
  }
  return storedFileLink(name, std::nullopt);
}

QString StoredFiles::newPictureLink() const {
  const QString name = timeUuid() + QStringLiteral(".png");
  return storedFileLink(name, std::nullopt);
}

NoteMachine &StoredFiles::store() const { return services_.store(); }
