// Tree operations: create, move, renumber, recycle bin, delete for ever,
// filing by status, locks, folding and the path of the open note.
#include "dataMachine/machine.h"

#include <QLoggingCategory>
#include <QSet>
#include <QTimer>
#include <algorithm>

Q_LOGGING_CATEGORY(lcTree, "dataMachine.tree", QtWarningMsg)

namespace {
void addOnce(QStringList &list, const QString &id) {
  if (!list.contains(id)) list.append(id);
}
void insertAfter(QStringList &list, const QString &anchor, const QString &id) {
  if (list.contains(id)) return;
  const qsizetype at = list.indexOf(anchor);
  list.insert(at < 0 ? list.size() : at + 1, id);
}
}  // namespace

EntityPtr NoteMachine::findEntity(const QString &id) {
  if (id.isEmpty()) return nullptr;
  if (EntityPtr e = s_.entityMap.value(id)) return e;
  return detail(id);
}

ConstEntityPtr NoteMachine::addEntity(int level, const AddArgs &args) {
  markLists();
  EntityPtr parent;
  if (!args.parentId.isEmpty()) {
    parent = findEntity(args.parentId);
    if (!parent) return nullptr;
  }
  auto e = std::make_shared<Entity>(
      s_.version, Entity::NewArgs{.isSecret = parent && parent->isSecret, .parent = args.parentId, .title = args.title});
  if (!args.tag.isEmpty()) e->tags = {args.tag};
  StoreChange change = treeChange();
  if (level == -1 || !parent) {
    // A note without a parent always lives at the top level.
    e->parent.clear();
    s_.foldList.append(e->id);
    e->askParentId = lastPlace(s_.foldList);
  } else {
    parent->children.append(e->id);
    e->askParentId = lastPlace(parent->children);
    parent->update({});
    change.notes << parent;
  }
  s_.allNoteList.append(e->id);
  change.notes << e;
  // The new note opens in the list of every note.
  s_.entityMap.insert(e->id, e);
  openEntity(e->id);
  s_.curTag.clear();
  if (s_.curFoldType != QLatin1String("ALL")) {
    s_.curFoldType = QStringLiteral("ALL");
    search_->showList(s_.allNoteList);
  }
  apply(change);
  const QString id = e->id;
  QTimer::singleShot(delays().newNoteUpload, this, [this, id] { services_.sync().getDockNewApi(id); });
  return e;
}

bool NoteMachine::isInSubtree(const QString &id, const QString &ancestor) const {
  QSet<QString> seen;
  for (QString cur = id; !cur.isEmpty() && !seen.contains(cur);) {
    if (cur == ancestor) return true;
    seen.insert(cur);
    ConstEntityPtr e = s_.entityMap.value(cur);
    if (!e) break;
    cur = e->parent;
  }
  return false;
}

bool NoteMachine::moveEntity(const ConstEntityPtr &moved, const ConstEntityPtr &target, bool isChild) {
  markLists();
  const EntityPtr entity = held(moved), to = held(target);
  if (!entity || (target && !to)) return false;
  if (to && isInSubtree(to->id, entity->id)) {
    qCWarning(lcTree) << "refused to move a note into its own subtree";
    return false;
  }
  // The notes whose records change, written in one change; rows show none of it.
  StoreChange change{.place = StoreChange::Rows::keep, .lists = true};
  auto touch = [&](const EntityPtr &e) {
    e->update({});
    change.notes << e;
  };
  if (to && !entity->parent.isEmpty() && to->id == entity->parent) {
    to->children.removeAll(entity->id);
    to->children.prepend(entity->id);
    touch(to);
    apply(change);
    updateIndex(to->id);
    return true;
  }
  // Unlink (a note whose parent the store lacks is on the top level too).
  s_.foldList.removeAll(entity->id);
  if (EntityPtr oldParent = entity->parent.isEmpty() ? nullptr : findEntity(entity->parent)) {
    oldParent->children.removeAll(entity->id);
    touch(oldParent);
  }
  entity->parent.clear();
  // Link.
  bool linked = true;
  if (!to) {
    if (!s_.foldList.contains(entity->id)) s_.foldList.prepend(entity->id);
    updateIndex(QString());
  } else if (isChild) {
    addOnce(to->children, entity->id);
    touch(to);
    updateIndex(to->id);
    entity->parent = to->id;
  } else if (to->parent.isEmpty()) {
    insertAfter(s_.foldList, to->id, entity->id);
    updateIndex(QString());
  } else if (EntityPtr toParent = findEntity(to->parent)) {
    insertAfter(toParent->children, to->id, entity->id);
    touch(toParent);
    entity->parent = toParent->id;
    updateIndex(toParent->id);
  } else {
    linked = false;
  }
  if (!linked) {
    // The target's parent cannot be read: keep the note in the tree at the top.
    if (!s_.foldList.contains(entity->id)) s_.foldList.prepend(entity->id);
    updateIndex(QString());
  }
  change.notes << entity;
  apply(change);
  services_.sync().updateExtraApi(entity->id, QStringLiteral("parent"), entity->parent);
  return true;
}

void NoteMachine::updateIndex(const QString &parentId) {
  QTimer::singleShot(delays().renumber, this, [this, parentId] {
    QStringList ids;
    if (parentId.isEmpty()) ids = s_.foldList;
    else if (EntityPtr p = s_.entityMap.value(parentId)) ids = p->children;
    StoreChange change{.place = StoreChange::Rows::keep};
    for (int i = 0; i < ids.size(); ++i) {
      EntityPtr e = s_.entityMap.value(ids[i]);
      const QString pos = QString::number(i);
      if (e && e->askParentId != pos) renumber(e, pos, change);
    }
    if (!change.notes.isEmpty()) apply(change);
  });
}

void NoteMachine::renumber(const EntityPtr &e, const QString &place, StoreChange &change, bool keepTime) {
  // A guide note nobody edited stays so: its time is kept and the account's
  // copy is not told of the place.
  const bool stock = guides().isStock(*e);
  e->update({.askParentId = place, .updateTime = stock || keepTime ? std::optional<qint64>(e->updateTime) : std::nullopt});
  markEntity(e->id);
  // Only the order changed: a loaded note is written from memory, a summary
  // record's place and time into its stored file's summary keys; the files
  // and the index agree (apply takes a record named twice once).
  change.notes << e;
  if (!stock) services_.sync().updateExtraApi(e->id, QStringLiteral("askParentId"), place);
}

void NoteMachine::placeSiblingsInOrder() {
  // Nothing a user sees changes: the places go into the index at its next
  // write (a note file with the same time gives way to it); no note file is
  // read and written again for them.
  StoreChange change{.place = StoreChange::Rows::keep, .index = StoreChange::Index::keep, .writeFiles = false};
  auto place = [&](const QStringList &ids) {
    qint64 last = -1;
    for (const QString &id : ids) {
      const EntityPtr e = s_.entityMap.value(id);
      if (!e) continue;
      bool ok = false;
      const qint64 v = e->askParentId.toLongLong(&ok);
      if (ok && v > last) {
        last = v;
        continue;
      }
      // Nothing the user did: the note keeps its time (and its row its place
      // in the list); the service's answer to the send gives it a new one.
      renumber(e, QString::number(++last), change, true);
    }
  };
  place(s_.foldList);
  for (const QString &id : std::as_const(s_.allNoteList))
    if (const EntityPtr p = s_.entityMap.value(id); p && p->children.size() > 0) place(p->children);
  if (!change.notes.isEmpty()) apply(change);
}

QString NoteMachine::lastPlace(const QStringList &ids) const {
  qint64 highest = -1;
  for (qsizetype i = 0; i + 1 < ids.size(); ++i)
    if (const ConstEntityPtr e = s_.entityMap.value(ids[i])) {
      bool ok = false;
      const qint64 v = e->askParentId.toLongLong(&ok);
      if (ok) highest = std::max(highest, v);
    }
  return QString::number(std::max<qint64>(ids.size(), highest + 1));
}

QStringList &NoteMachine::sortFolder(QStringList &ids) const {
  std::vector<std::pair<qint64, QString>> keyed;
  keyed.reserve(ids.size());
  for (int i = 0; i < ids.size(); ++i) {
    qint64 key = i;
    if (ConstEntityPtr e = s_.entityMap.value(ids[i])) {
      bool ok = false;
      const qint64 v = e->askParentId.toLongLong(&ok);
      key = ok ? v : ids.size() + i;
    }
    keyed.emplace_back(key, ids[i]);
  }
  // Equal places go by id: the order is the same whatever order the notes came in.
  std::sort(keyed.begin(), keyed.end());
  for (int i = 0; i < ids.size(); ++i) ids[i] = keyed[size_t(i)].second;
  return ids;
}

void NoteMachine::deleteEntity(const ConstEntityPtr &deleted, bool deleteChildren) {
  markLists();
  const EntityPtr entity = held(deleted);
  if (!entity) return;
  StoreChange change = treeChange();
  QSet<QString> dropped;
  deleteOne(entity, deleteChildren, change, dropped);
  // The tags no live note carries any more leave the tag list.
  for (const QString &id : s_.allNoteList) {
    if (dropped.isEmpty()) break;
    if (EntityPtr e = s_.entityMap.value(id))
      for (const QString &tag : e->tags) dropped.remove(tag);
  }
  s_.tagList.removeIf([&](const QString &tag) { return dropped.contains(tag); });
  // The list first: a deleted open note gives way to the first listed.
  QStringList placed = change.rows;
  for (const EntityPtr &e : std::as_const(change.notes)) placed << e->id;
  search_->place(placed);
  if (change.rows.contains(s_.curEntityId)) openFirstListed();
  change.place = StoreChange::Rows::keep;
  apply(change);
  for (const QString &id : std::as_const(change.rows)) services_.sync().deleteDocApi(id, true);
}

void NoteMachine::deleteOne(const EntityPtr &entity, bool deleteChildren, StoreChange &change, QSet<QString> &tags) {
  const QString id = entity->id;
  if (entity->status == 1 && change.notes.contains(entity)) return;  // a damaged tree with a cycle
  const QStringList kids = entity->children;
  if (!entity->parent.isEmpty()) {
    if (EntityPtr p = s_.entityMap.value(entity->parent)) {
      QStringList rest = p->children;
      rest.removeAll(id);
      p->update({.children = rest});
      if (!change.notes.contains(p)) change.notes << p;
    }
  }
  // A note whose parent the store lacks is on the top level too.
  s_.foldList.removeAll(id);
  if (!s_.recycleList.contains(id)) s_.recycleList.prepend(id);
  s_.allNoteList.removeAll(id);
  s_.favList.removeAll(id);
  for (const QString &tag : entity->tags) tags.insert(tag);
  entity->update({.tags = QStringList{}, .children = QStringList{}, .parent = QString(), .status = 1});
  change.notes.removeAll(entity);
  change.notes << entity;
  if (deleteChildren)
    for (const QString &kid : kids)
      if (EntityPtr e = s_.entityMap.value(kid)) deleteOne(e, true, change, tags);
  // After its subtree: the service hears of the children first.
  change.rows << id;
}

void NoteMachine::deleteChildrenEntity(const QStringList &ids) {
  for (const QString &id : ids) {
    if (EntityPtr e = s_.entityMap.value(id)) deleteEntity(e, true);
  }
}

void NoteMachine::recycleEntity(const QString &id) {
  markLists();
  EntityPtr e = s_.entityMap.value(id);
  if (!e) return;
  for (const QString &tag : e->tags) addOnce(s_.tagList, tag);
  // Last on the top level, with a place after every note there.
  s_.foldList.removeAll(id);
  s_.foldList.append(id);
  addOnce(s_.allNoteList, id);
  s_.recycleList.removeAll(id);
  e->parent.clear();
  e->update({.askParentId = lastPlace(s_.foldList), .status = 0});
  // The list of every note shows it again, made anew.
  s_.curFoldType = QStringLiteral("ALL");
  search_->showList(s_.allNoteList);
  apply({.notes = {e}, .place = StoreChange::Rows::keep, .lists = true});
  services_.sync().deleteDocApi(id, false);
}

void NoteMachine::deleteEntityForever(const QString &id, bool needApi, bool needRefresh) {
  markLists();
  // The open note itself: it is let go before anything else, so that opening
  // another note never puts its record back or writes its file again.
  const bool wasOpen = !id.isEmpty() && s_.curEntityId == id;
  if (wasOpen) {
    s_.curEntityId.clear();
    s_.currentEntity.reset();
  }
  s_.recycleList.removeAll(id);
  s_.favList.removeAll(id);
  if (needRefresh) {
    addOnce(s_.deletedList, id);
    search_->showList(s_.recycleList);
    if (wasOpen && !search_->rows().isEmpty()) openEntity(search_->rows().first().id);
    apply({.removed = {id}, .place = StoreChange::Rows::keep, .lists = true});
  } else if (EntityPtr e = s_.entityMap.value(id)) {
    s_.entityMap.remove(id);
    s_.totalCount = s_.entityMap.size();
    removeEntityFile(e);
  }
  if (needApi) services_.sync().deleteForeverDocApi({id});
}

void NoteMachine::clearRecycle() {
  markLists();
  const QStringList collected = std::exchange(s_.recycleList, {});
  StoreChange change{.place = StoreChange::Rows::keep, .lists = true};
  for (const QString &id : collected)
    if (s_.entityMap.contains(id)) {
      addOnce(s_.deletedList, id);
      change.removed << id;
    }
  services_.sync().deleteForeverDocApi(collected);
  search_->showList(s_.allNoteList);
  // The open note was in the bin: open the first note of the list instead, or none.
  if (!s_.curEntityId.isEmpty() && collected.contains(s_.curEntityId)) {
    openFirstListed();
    if (!s_.currentEntity) s_.curEntityId.clear();
  }
  apply(change);
}

void NoteMachine::dealWithStatus(int status, const QString &id, const QString &parent, bool wasLive) {
  markLists();
  if (status == 0) {
    if (!wasLive) addOnce(s_.allNoteList, id);
    s_.recycleList.removeAll(id);
    s_.deletedList.removeAll(id);
    if (parent.isEmpty()) addOnce(s_.foldList, id);
    return;
  }
  if (status == 1) {
    addOnce(s_.recycleList, id);
    s_.allNoteList.removeAll(id);
    s_.deletedList.removeAll(id);
  } else {
    addOnce(s_.deletedList, id);
    s_.allNoteList.removeAll(id);
    s_.recycleList.removeAll(id);
  }
  if (parent.isEmpty()) s_.foldList.removeAll(id);
  s_.favList.removeAll(id);
}

void NoteMachine::setToSecret(const ConstEntityPtr &locked, bool isSecret) {
  const EntityPtr entity = held(locked);
  QSet<QString> seen;
  StoreChange change{.lists = true, .index = StoreChange::Index::keep};
  std::function<bool(const EntityPtr &)> lock = [&](const EntityPtr &e) {
    if (seen.contains(e->id)) return true;  // a damaged tree with a cycle
    seen.insert(e->id);
    for (const QString &child : QStringList(e->children)) {
      EntityPtr c = s_.entityMap.value(child);
      if (!c || !lock(c)) return false;
    }
    e->update({.isSecret = isSecret});
    change.notes << e;
    return true;
  };
  if (!entity) return;
  lock(entity);
  // The rows show the new flag at once (a locked summary is masked).
  apply(change);
}

void NoteMachine::onToggleFold(const QString &id) {
  if (EntityPtr e = s_.entityMap.value(id)) {
    // Memory only: the tree's row of the note takes the new shape.
    e->isOpen = !e->isOpen;
    apply({.notes = {e},
           .place = StoreChange::Rows::keep,
           .lists = true,
           .index = StoreChange::Index::keep,
           .writeFiles = false});
  }
}

QList<QVariantMap> NoteMachine::getEntityPath() const {
  QList<QVariantMap> list;
  if (s_.curEntityId.isEmpty()) return list;
  ConstEntityPtr open = s_.currentEntity ? s_.currentEntity : s_.entityMap.value(s_.curEntityId);
  if (open) getPath(list, open);
  return list;
}

void NoteMachine::getPath(QList<QVariantMap> &list, const ConstEntityPtr &entity) const {
  QSet<QString> seen{entity->id};
  for (ConstEntityPtr cur = entity; cur && !cur->parent.isEmpty();) {
    ConstEntityPtr p = s_.entityMap.value(cur->parent);
    if (!p || seen.contains(p->id)) break;
    seen.insert(p->id);
    list.prepend({{QStringLiteral("title"), p->title}, {QStringLiteral("id"), p->id}});
    cur = p;
  }
}
