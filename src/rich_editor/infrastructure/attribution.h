// Attributions name the inline formatting of a span of text (bold, a link…)
// or the block type of a paragraph. They are immutable values: two named
// attributions are equal when their ids are, two links when their urls are.
// A value is one pointer to a shared block, so the markers of a text copy it
// cheaply; the pointer's low bit tells a link, so walks over many markers tell
// kinds apart, and most unequal values, without reading the blocks.
#pragma once
#include <QAtomicInt>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <initializer_list>
#include <utility>

class Attribution {
public:
  Attribution() = default;
  Attribution(const Attribution &other) noexcept : bits_(other.bits_) {
    if (const Data *d = data()) d->ref.ref();
  }
  Attribution(Attribution &&other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  Attribution &operator=(const Attribution &other) noexcept {
    Attribution(other).swap(*this);
    return *this;
  }
  Attribution &operator=(Attribution &&other) noexcept {
    Attribution(std::move(other)).swap(*this);
    return *this;
  }
  ~Attribution() {
    if (const Data *d = data(); d && !d->ref.deref()) destroy(d);
  }
  void swap(Attribution &other) noexcept { std::swap(bits_, other.bits_); }

  const QString &id() const { return isLink() ? linkId() : bits_ ? data()->text : noId(); }
  bool isLink() const { return kind() == Kind::link; }
  const QUrl &url() const { return isLink() ? data()->url : noUrl(); }
  // A link's url as text with its spaces encoded, made once with the value; empty for others.
  const QString &urlText() const { return isLink() ? data()->text : noId(); }
  // The value object this attribution shares with its copies: a key for caches that keep a
  // copy (so the key is not reused while they hold it).
  const void *identity() const { return data(); }
  // Whether this attribution and another of the same id may share one span.
  bool canMergeWith(const Attribution &other) const { return *this == other; }
  // Whether its id is `id`; a link's is known without reading its value.
  bool hasId(const QString &id) const { return isLink() ? id == linkId() : this->id() == id; }
  QString toString() const;

  friend bool operator==(const Attribution &a, const Attribution &b) {
    if (a.bits_ == b.bits_) return true;
    if ((a.bits_ ^ b.bits_) & kLinkBit) return false;
    return a.isLink() ? a.data()->urlHash == b.data()->urlHash && a.data()->url == b.data()->url : a.id() == b.id();
  }
  friend bool operator!=(const Attribution &a, const Attribution &b) { return !(a == b); }
  friend size_t qHash(const Attribution &a, size_t seed = 0) {
    return a.isLink() ? qHash(a.data()->urlHash, seed) : qHash(a.id(), seed);
  }

protected:
  enum class Kind { named, link };
  Attribution(Kind kind, const QString &id, const QUrl &url);

private:
  // A link's hash and the count of references lead, so that comparing and copying read one line.
  // The blocks come from a pool of their own: those of one text lie close together.
  struct Data {
    mutable QAtomicInt ref;
    size_t urlHash = 0;  // of a link's url: links of different hashes differ
    QString text;        // a named attribution's id, a link's url as text
    QUrl url;
    static void *operator new(size_t size);
    static void operator delete(void *block, size_t size);
  };
  static constexpr quintptr kLinkBit = 1;
  const Data *data() const { return reinterpret_cast<const Data *>(bits_ & ~kLinkBit); }
  Kind kind() const { return bits_ & kLinkBit ? Kind::link : Kind::named; }
  static void destroy(const Data *d);
  static const QString &noId();
  static const QString &linkId();
  static const QUrl &noUrl();
  quintptr bits_ = 0;  // the shared value, its low bit set for a link; 0: the named attribution with no id
};

// An attribution that is nothing but its id ("bold", "header1"…).
class NamedAttribution : public Attribution {
public:
  explicit NamedAttribution(const QString &id) : Attribution(Kind::named, id, QUrl()) {}
};

// A hyperlink over a span; its id is always "link".
class LinkAttribution : public Attribution {
public:
  explicit LinkAttribution(const QUrl &url) : Attribution(Kind::link, QStringLiteral("link"), url) {}
};

Q_DECLARE_METATYPE(Attribution)
// One pointer: lists move it as bytes.
Q_DECLARE_TYPEINFO(Attribution, Q_RELOCATABLE_TYPE);

// An insertion-ordered set of attributions without duplicates.
class AttributionSet {
public:
  AttributionSet() = default;
  AttributionSet(std::initializer_list<Attribution> items) {
    for (const auto &a : items) insert(a);
  }

  bool contains(const Attribution &a) const { return items_.contains(a); }
  // Adds the attribution unless present; answers whether it was added.
  bool insert(const Attribution &a) {
    if (items_.contains(a)) return false;
    items_.append(a);
    return true;
  }
  bool remove(const Attribution &a) { return items_.removeOne(a); }
  void clear() { items_.clear(); }
  void reserve(int size) { items_.reserve(size); }
  int size() const { return int(items_.size()); }
  bool isEmpty() const { return items_.isEmpty(); }
  const QList<Attribution> &values() const { return items_; }
  QList<Attribution>::const_iterator begin() const { return items_.begin(); }
  QList<Attribution>::const_iterator end() const { return items_.end(); }
  QString toString() const;

  // Set equality: the same members, order ignored.
  friend bool operator==(const AttributionSet &a, const AttributionSet &b) {
    if (a.size() != b.size()) return false;
    for (const auto &x : a.items_)
      if (!b.contains(x)) return false;
    return true;
  }
  friend bool operator!=(const AttributionSet &a, const AttributionSet &b) { return !(a == b); }

private:
  QList<Attribution> items_;
};
