// Attributions name the inline formatting of a span of text (bold, a link…)
// or the block type of a paragraph. They are immutable values: two named
// attributions are equal when their ids are, two links when their urls are.
// A value is one shared pointer, so the markers of a text copy it cheaply.
#pragma once
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QUrl>
#include <initializer_list>

class Attribution {
public:
  Attribution() = default;

  const QString &id() const { return d_ ? d_->id : noId(); }
  bool isLink() const { return kind() == Kind::link; }
  const QUrl &url() const { return d_ ? d_->url : noUrl(); }
  // A link's url as text with its spaces encoded, made once with the value; empty for others.
  const QString &urlText() const { return d_ ? d_->urlText : noId(); }
  // The value object this attribution shares with its copies: a key for caches that keep a
  // copy (so the key is not reused while they hold it).
  const void *identity() const { return d_.data(); }
  // Whether this attribution and another of the same id may share one span.
  bool canMergeWith(const Attribution &other) const { return *this == other; }
  QString toString() const;

  friend bool operator==(const Attribution &a, const Attribution &b) {
    if (a.d_ == b.d_) return true;
    if (a.kind() != b.kind()) return false;
    return a.kind() == Kind::link ? a.d_->urlHash == b.d_->urlHash && a.url() == b.url() : a.id() == b.id();
  }
  friend bool operator!=(const Attribution &a, const Attribution &b) { return !(a == b); }
  friend size_t qHash(const Attribution &a, size_t seed = 0) {
    return a.kind() == Kind::link ? qHash(a.d_->urlHash, seed) : qHash(a.id(), seed);
  }

protected:
  enum class Kind { named, link };
  struct Data : QSharedData {
    Kind kind = Kind::named;
    QString id;
    QUrl url;
    QString urlText;
    size_t urlHash = 0;  // of a link's url: links of different hashes differ
  };
  Attribution(Kind kind, const QString &id, const QUrl &url);

private:
  Kind kind() const { return d_ ? d_->kind : Kind::named; }
  static const QString &noId();
  static const QUrl &noUrl();
  QExplicitlySharedDataPointer<const Data> d_;  // null: the named attribution with no id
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
