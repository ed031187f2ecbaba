// Stored attachments: copying a chosen file into the data folder's "file"
// folder under a new name and the link text that names it (the cloud copies
// are machine_cloud.cpp's).
#include "base/file.h"
#include "dataMachine/cloud_files.h"
#include "dataMachine/machine.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

namespace {
// Stands between the parts of a link: file name, then the size if one was given, then the remote
// address if there is one. A missing part takes its separator with it, so "a.png||1024" and
// "a.png||address" both have two parts.
const QString kSep = QStringLiteral("||");

// A version-1 UUID: 100 ns ticks since 1582-10-15, a random clock sequence
// and a random node id (multicast bit set, as for ids without a hardware address).
QString timeUuid() {
  // Drawn once per run, so ids made in one run share their node. Only the low 48 bits are used
  // below; bit 40 is the lowest bit of the first node byte, the multicast bit.
  static const quint64 node = QRandomGenerator::global()->generate64() | (quint64(1) << 40);
  // Milliseconds times 10000 are 100 ns ticks; the random 0 to 9999 fills the part the clock does
  // not give, so ids made within one millisecond rarely share a time.
  const quint64 ticks = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000 + 0x01B21DD213814000ULL +
                        QRandomGenerator::global()->bounded(10000);
  // Fourteen random bits under the fixed top bits 10 of the UUID variant: 0x8000 to 0xBFFF.
  const quint16 seq = quint16((QRandomGenerator::global()->generate() & 0x3FFF) | 0x8000);
  // The tick count goes in low part first: 32 bits, 16 bits, then the top 12 bits under version
  // digit 1.
  const QUuid id(uint(ticks & 0xFFFFFFFF), ushort((ticks >> 32) & 0xFFFF), ushort(((ticks >> 48) & 0x0FFF) | 0x1000),
                 uchar(seq >> 8), uchar(seq & 0xFF), uchar(node >> 40), uchar(node >> 32), uchar(node >> 24),
                 uchar(node >> 16), uchar(node >> 8), uchar(node));
  return id.toString(QUuid::WithoutBraces);
}
}  // namespace

// Empty unless the cloud check says OK, a user id is known and the deployment names a file host.
// The callers leave the address out of the link when this is empty.
QString NoteMachine::remoteFileAddress(const QString &name) const {
  const QString userId = s_.userInfo.value(QStringLiteral("id")).toString();
  if (verifyCloud().value(QStringLiteral("status")) != QLatin1String("OK") || userId.isEmpty()) return {};
  const QString host = s_.deployment.fileHostUrl();
  if (host.isEmpty()) return {};
  return cloud_files::joinAddress(host, userId + QLatin1Char('/') + name);
}

// Builds the link for a name that already exists and touches no file. Base "a", extension "png"
// and size 1024 give "a.png||1024", plus the address when the cloud check passes.
QString NoteMachine::getOldFilePath(const QString &base, const QString &extension,
                                   std::optional<qint64> fileSize) const {
  const QString name = base + u'.' + extension;
  const bool cloud = verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK");
  if (cloud && s_.userInfo.value(QStringLiteral("id")).toString().isEmpty()) return name;
  QString link = name;
  if (fileSize) link += kSep + QString::number(*fileSize);
  if (const QString remote = remoteFileAddress(name); cloud && !remote.isEmpty()) link += kSep + remote;
  return link;
}

// Returns the link of the new copy, or an empty string with the reason in *error; error may be
// null.
QString NoteMachine::saveFileLocal(std::optional<qint64> size, const QString &source, const QString &extension,
                                   QString *error) {
  auto failed = [error](const QString &why) {
    if (error) *error = why;
    return QString();
  };
  if (!file::readPathFile(source)) return failed(QStringLiteral("没有选择文件"));
  const QFileInfo info(source);
  if (!info.isFile() || !info.isReadable())
    return failed(QStringLiteral("无法读取文件“%1”（文件不存在或没有读取权限）").arg(info.fileName()));
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".") + extension;
  // The extension comes from the caller and becomes part of a path, so the finished name is
  // checked before anything is written.
  if (!file::isSafeName(name)) return failed(QStringLiteral("文件名“%1”不可用").arg(info.fileName()));
  try {
    // Thrown inside the try so that a missing folder ends in the same messages as a failed copy.
    if (!file::checkDir(QStringLiteral("file"))) throw file::FileError("no file folder");
    file::savePathFile(QStringLiteral("file/") + name, info.absoluteFilePath());
  } catch (const std::exception &) {
    // The source was readable a moment ago: a vanished file or a data folder
    // that takes no more bytes.
    if (!QFileInfo(source).isFile()) return failed(QStringLiteral("文件“%1”已不存在").arg(info.fileName()));
    return failed(QStringLiteral("无法把“%1”复制到数据文件夹（磁盘已满或没有写入权限）").arg(info.fileName()));
  }
  QString link = name;
  if (size) link += kSep + QString::number(*size);
  if (const QString remote = remoteFileAddress(name); !remote.isEmpty()) link += kSep + remote;
  return link;
}

QString NoteMachine::saveWithoutUploadFile(const QString &path, std::optional<qint64> fileSize, QString *error) {
  const QString fileName = path.section(QLatin1Char('/'), -1);
  const QString extension = fileName.section(QLatin1Char('.'), -1);
  return saveFileLocal(fileSize, path, extension, error);
}

// Creates the empty recording file before handing out its link, so a folder that cannot be written
// is reported at once. The link carries no size.
QString NoteMachine::getNewFilePath(QString *error) {
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a");
  try {
    file::saveImage(name, QByteArray());
  } catch (const std::exception &) {
    if (error) *error = QStringLiteral("无法在数据文件夹中创建录音文件（磁盘已满或没有写入权限）");
    return {};
  }
  QString link = name;
  if (const QString remote = remoteFileAddress(name); !remote.isEmpty()) link += kSep + remote;
  return link;
}

// Only makes up a name: no file is created, so there is no failure to report.
QString NoteMachine::getNewFilePathSecond() const {
  const QString name = timeUuid() + QStringLiteral(".png");
  QString link = name;
  if (const QString remote = remoteFileAddress(name); !remote.isEmpty()) link += kSep + remote;
  return link;
}

