// The note records of the store: id (or index key) to shared Entity, keeping
// the order in which keys were first inserted (the index writes them in it).
#pragma once

#include "dataMachine/entity.h"

#include <QHash>
#include <QStringList>
#include <memory>

using EntityPtr = std::shared_ptr<Entity>;

class EntityMap {
public:
  EntityPtr value(const QString &key) const { return map_.value(key); }
  bool contains(const QString &key) const { return map_.contains(key); }
  // Replaces the record under key; a new key goes to the end of the order.
  void insert(const QString &key, EntityPtr e) {
    auto it = map_.find(key);
    if (it == map_.end()) {
      map_.insert(key, std::move(e));
      order_.append(key);
    } else {
      *it = std::move(e);
    }
  }
  bool remove(const QString &key) {
    if (!map_.remove(key)) return false;
    order_.removeOne(key);
    return true;
  }
  void clear() {
    map_.clear();
    order_.clear();
  }
  int size() const { return int(map_.size()); }
  bool isEmpty() const { return map_.isEmpty(); }
  // Keys in insertion order.
  const QStringList &keys() const { return order_; }

private:
  QHash<QString, EntityPtr> map_;
  QStringList order_;
};
