#include "editor/block_source.h"

#include "base/file.h"

namespace block_source {
namespace {
bool allDigits(const QString &s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}
}  // namespace

Source parse(const QString &text) {
  Source s;
  if (text.startsWith(kLinkPrefix)) {
    s.kind = Source::Kind::link;
    s.url = text.mid(kLinkPrefix.size());
    return s;
  }
  if (!text.startsWith(kFilePrefix)) {
    s.url = text;
    return s;
  }
  s.kind = Source::Kind::file;
  const QStringList parts = text.mid(kFilePrefix.size()).split(kSeparator);
  s.name = parts.first();
  // After the name: an optional size, then an optional address. An address may
  // itself hold "||", so everything after the size belongs to it.
  int next = 1;
  if (parts.size() > next && allDigits(parts[next])) {
    bool ok = false;
    const qint64 n = parts[next].toLongLong(&ok);
    if (ok) s.size = n;
    ++next;
  }
  if (parts.size() > next) s.remote = parts.mid(next).join(kSeparator);
  return s;
}

QString fileRef(const QString &name, std::optional<qint64> size, const QString &remote) {
  QString out = kFilePrefix + name;
  if (size) out += kSeparator + QString::number(*size);
  if (!remote.isEmpty()) out += kSeparator + remote;
  return out;
}

QString linkRef(const QString &url) { return kLinkPrefix + url; }

QString toText(const Source &source) {
  switch (source.kind) {
  case Source::Kind::file: return fileRef(source.name, source.size, source.remote);
  case Source::Kind::link: return linkRef(source.url);
  case Source::Kind::other: break;
  }
  return source.url;
}

QString localPath(const Source &source, const QString &dataFolder) {
  if (source.kind != Source::Kind::file || !file::isSafeName(source.name)) return {};
  const QString folder = dataFolder + QStringLiteral("/file");
  const QString path = folder + u'/' + source.name;
  return file::isInside(folder, path) ? path : QString();
}

}  // namespace block_source
