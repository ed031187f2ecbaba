// Attributions name the inline formatting of a span of text (bold, a link…)
// or the block type of a paragraph. They are immutable values: two named
// attributions are equal when their ids are, two links when their urls are.
#pragma once
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <initializer_list>

class Attribution {
public:
  Attribution() = default;

  const QString &id() const { return id_; }
  bool isLink() const { return kind_ == Kind::link; }
  const QUrl &url() const { return url_; }
  // Whether this attribution and another of the same id may share one span.
  bool canMergeWith(const Attribution &other) const { return *this == other; }
  QString toString() const;

  friend bool operator==(const Attribution &a, const Attribution &b) {
    if (a.kind_ != b.kind_) return false;
    return a.kind_ == Kind::link ? a.url_ == b.url_ : a.id_ == b.id_;
  }
  friend bool operator!=(const Attribution &a, const Attribution &b) { return !(a == b); }
  friend size_t qHash(const Attribution &a, size_t seed = 0) {
    return a.kind_ == Kind::link ? qHash(a.url_, seed) : qHash(a.id_, seed);
  }

protected:
  enum class Kind { named, link };
  Kind kind_ = Kind::named;
  QString id_;
  QUrl url_;
};

// An attribution that is nothing but its id ("bold", "header1"…).
class NamedAttribution : public Attribution {
public:
  explicit NamedAttribution(const QString &id) { id_ = id; }
};

// A hyperlink over a span; its id is always "link".
class LinkAttribution : public Attribution {
public:
  explicit LinkAttribution(const QUrl &url) {
    kind_ = Kind::link;
    id_ = QStringLiteral("link");
    url_ = url;
  }
};

Q_DECLARE_METATYPE(Attribution)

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
