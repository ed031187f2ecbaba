#include "rich_editor/infrastructure/attribution.h"

#include <memory_resource>

Attribution::Attribution(Kind kind, const QString &id, const QUrl &url) {
  auto *d = new Data;
  d->ref.storeRelaxed(1);
  static_assert(alignof(Data) > kLinkBit);
  bits_ = reinterpret_cast<quintptr>(d);
  if (kind == Kind::link) {
    // Equal urls have equal parts, so equal hashes of these parts (the host is left out: local
    // files of different hosts are equal).
    d->urlHash = qHashMulti(0, url.scheme(), url.path(), url.query(), url.fragment());
    d->url = url;
    d->text = url.toString(QUrl::EncodeSpaces);
    bits_ |= kLinkBit;
  } else {
    d->text = id;
  }
}

void Attribution::destroy(const Data *d) { delete d; }

namespace {
// Attributions are made and dropped on any thread; the pool lives as long as the process, so
// values held by statics can be dropped at exit.
std::pmr::memory_resource &dataPool() {
  static auto *pool = new std::pmr::synchronized_pool_resource;
  return *pool;
}
}  // namespace

void *Attribution::Data::operator new(size_t size) { return dataPool().allocate(size, alignof(Data)); }

void Attribution::Data::operator delete(void *block, size_t size) {
  dataPool().deallocate(block, size, alignof(Data));
}

const QString &Attribution::linkId() {
  static const QString link = QStringLiteral("link");
  return link;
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
