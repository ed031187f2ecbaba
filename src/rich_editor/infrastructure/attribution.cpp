#include "rich_editor/infrastructure/attribution.h"

Attribution::Attribution(Kind kind, const QString &id, const QUrl &url) {
  auto *d = new Data;
  d->kind = kind;
  d->id = id;
  d->url = url;
  // Equal urls have equal parts, so equal hashes of these parts (the host is left out: local
  // files of different hosts are equal).
  if (kind == Kind::link) {
    d->urlHash = qHashMulti(0, url.scheme(), url.path(), url.query(), url.fragment());
    d->urlText = url.toString(QUrl::EncodeSpaces);
  }
  d_.reset(d);
}

const QString &Attribution::noId() {
  static const QString none;
  return none;
}

const QUrl &Attribution::noUrl() {
  static const QUrl none;
  return none;
}

QString Attribution::toString() const {
  if (isLink()) return QStringLiteral("[LinkAttribution]: ") + url().toString();
  return QStringLiteral("[NamedAttribution]: ") + id();
}

QString AttributionSet::toString() const {
  QStringList parts;
  for (const auto &a : items_) parts << a.toString();
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
