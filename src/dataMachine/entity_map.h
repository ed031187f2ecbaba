// The note records of the store: id (or index key) to shared Entity, keeping
// the order in which keys were first inserted (the index writes them in it).
// Read through a const map, a record is read-only: only the store, which
// holds the map itself, changes its records.
#pragma once

#include "dataMachine/entity.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

using EntityPtr = std::shared_ptr<Entity>;
// A record as the store hands it out: read-only, changed through its apply.
using ConstEntityPtr = std::shared_ptr<const Entity>;

class EntityMap {
public:
  using Entry = std::pair<QString, ConstEntityPtr>;

  EntityPtr value(const QString &key) { return map_.value(key); }
  ConstEntityPtr value(const QString &key) const { return map_.value(key); }
  bool contains(const QString &key) const { return map_.contains(key); }
  // Replaces the record under key; a new key goes to the end of the order.
  void insert(const QString &key, EntityPtr e) {
    auto it = map_.find(key);
    if (it == map_.end()) {
      map_.insert(key, e);
      entries_.emplace_back(key, std::move(e));
      return;
    }
    if (*it == e) return;
    *it = e;
    for (auto &entry : entries_)
      if (entry.first == key) {
        entry.second = std::move(e);
        break;
      }
  }
  bool remove(const QString &key) {
    if (!map_.remove(key)) return false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == key) {
        entries_.erase(it);
        break;
      }
    return true;
  }
  void clear() {
    map_.clear();
    entries_.clear();
  }
  int size() const { return int(map_.size()); }
  bool isEmpty() const { return map_.isEmpty(); }
  // Keys and records in insertion order.
  const std::vector<Entry> &entries() const { return entries_; }
  QStringList keys() const {
    QStringList out;
    out.reserve(qsizetype(entries_.size()));
    for (const auto &e : entries_) out << e.first;
    return out;
  }

private:
  QHash<QString, EntityPtr> map_;
  std::vector<Entry> entries_;
};
