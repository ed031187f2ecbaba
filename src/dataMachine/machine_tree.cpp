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
  if (EntityPtr e = entityMap.value(id)) return e;
  return getEntityDetailById(id);
}

EntityPtr NoteMachine::addEntity(int level, const AddArgs &args) {
  markLists();
  EntityPtr parent;
  if (!args.parentId.isEmpty()) {
    parent = findEntity(args.parentId);
    if (!parent) return nullptr;
  }
  auto e = std::make_shared<Entity>(
      version, Entity::NewArgs{.isSecret = parent && parent->isSecret, .parent = args.parentId, .title = args.title});
  if (!args.tag.isEmpty()) e->tags = {args.tag};
  if (level == -1 || !parent) {
    // A note without a parent always lives at the top level.
    e->parent.clear();
    foldList.append(e->id);
    e->askParentId = QString::number(foldList.size());
  } else {
    parent->children.append(e->id);
    e->askParentId = QString::number(parent->children.size());
    parent->update({});
    writeEntity(parent);
    entityMap.insert(parent->id, parent);
  }
  allNoteList.append(e->id);
  writeEntity(e);
  entityMap.insert(e->id, e);
  switchEntity(e->id);
  save();
  const QString id = e->id;
  QTimer::singleShot(delays().newNoteUpload, this, [this, id] { getDockNewApi(id); });
  return e;
}

bool NoteMachine::isInSubtree(const QString &id, const QString &ancestor) const {
  QSet<QString> seen;
  for (QString cur = id; !cur.isEmpty() && !seen.contains(cur);) {
    if (cur == ancestor) return true;
    seen.insert(cur);
    EntityPtr e = entityMap.value(cur);
    if (!e) break;
    cur = e->parent;
  }
  return false;
}

bool NoteMachine::moveEntity(const EntityPtr &entity, const EntityPtr &to, bool isChild) {
  markLists();
  if (!entity) return false;
  if (to && isInSubtree(to->id, entity->id)) {
    qCWarning(lcTree) << "refused to move a note into its own subtree";
    return false;
  }
  if (to && !entity->parent.isEmpty() && to->id == entity->parent) {
    to->children.removeAll(entity->id);
    to->children.prepend(entity->id);
    to->update({});
    writeEntity(to);
    save();
    notify();
    updateIndex(to->id);
    return true;
  }
  // Unlink.
  if (entity->parent.isEmpty()) {
    foldList.removeAll(entity->id);
  } else if (EntityPtr oldParent = findEntity(entity->parent)) {
    oldParent->children.removeAll(entity->id);
    oldParent->update({});
    writeEntity(oldParent);
  }
  entity->parent.clear();
  // Link.
  bool linked = true;
  if (!to) {
    if (!foldList.contains(entity->id)) foldList.prepend(entity->id);
    updateIndex(QString());
  } else if (isChild) {
    addOnce(to->children, entity->id);
    to->update({});
    writeEntity(to);
    updateIndex(to->id);
    entity->parent = to->id;
  } else if (to->parent.isEmpty()) {
    insertAfter(foldList, to->id, entity->id);
    updateIndex(QString());
  } else if (EntityPtr toParent = findEntity(to->parent)) {
    insertAfter(toParent->children, to->id, entity->id);
    toParent->update({});
    entity->parent = toParent->id;
    writeEntity(toParent);
    updateIndex(toParent->id);
  } else {
    linked = false;
  }
  if (!linked) {
    // The target's parent cannot be read: keep the note in the tree at the top.
    if (!foldList.contains(entity->id)) foldList.prepend(entity->id);
    updateIndex(QString());
  }
  writeEntity(entity);
  updateExtraApi(entity->id, QStringLiteral("parent"), entity->parent);
  save();
  notify();
  return true;
}

void NoteMachine::updateIndex(const QString &parentId) {
  QTimer::singleShot(delays().renumber, this, [this, parentId] {
    QStringList ids;
    if (parentId.isEmpty()) ids = foldList;
    else if (EntityPtr p = entityMap.value(parentId)) ids = p->children;
    bool renumbered = false;
    for (int i = 0; i < ids.size(); ++i) {
      EntityPtr e = entityMap.value(ids[i]);
      const QString pos = QString::number(i);
      if (!e || e->askParentId == pos) continue;
      e->update({.askParentId = pos});
      markEntity(e->id);
      renumbered = true;
      // Only the order changed: a loaded note is written from memory; a
      // summary record's new place goes into the index alone, and its note
      // file catches up when it is next read or written.
      if (e->isContentLoaded()) writeEntity(e);
      updateExtraApi(e->id, QStringLiteral("askParentId"), pos);
    }
    if (renumbered) save();
  });
}

QStringList &NoteMachine::sortFolder(QStringList &ids) const {
  std::vector<std::pair<qint64, QString>> keyed;
  keyed.reserve(ids.size());
  for (int i = 0; i < ids.size(); ++i) {
    qint64 key = i;
    if (EntityPtr e = entityMap.value(ids[i])) {
      bool ok = false;
      const qint64 v = e->askParentId.toLongLong(&ok);
      key = ok ? v : ids.size() + i;
    }
    keyed.emplace_back(key, ids[i]);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (int i = 0; i < ids.size(); ++i) ids[i] = keyed[size_t(i)].second;
  return ids;
}

void NoteMachine::deleteEntity(const EntityPtr &entity, bool deleteChildren) {
  markLists();
  if (!entity) return;
  const QString id = entity->id;
  const QStringList tags = entity->tags;
  const QStringList kids = entity->children;
  if (!entity->parent.isEmpty()) {
    if (EntityPtr p = entityMap.value(entity->parent)) {
      QStringList rest = p->children;
      rest.removeAll(id);
      p->update({.children = rest});
      writeEntity(p);
    }
  } else {
    foldList.removeAll(id);
  }
  if (!recycleList.contains(id)) recycleList.prepend(id);
  allNoteList.removeAll(id);
  for (const QString &tag : tags) removeTag(tag);
  favList.removeAll(id);
  entity->update({.tags = QStringList{}, .children = QStringList{}, .parent = QString(), .status = 1});
  writeEntity(entity);
  if (deleteChildren && !kids.isEmpty()) deleteChildrenEntity(kids);
  updateSearchList(allNoteList);
  if (curEntityId == id) {
    curEntityId = searchList.isEmpty() ? QString() : searchList.first().value(QStringLiteral("id")).toString();
    currentEntity = getEntityDetailById(curEntityId);
  }
  save();
  deleteDocApi(id, true);
}

void NoteMachine::deleteChildrenEntity(const QStringList &ids) {
  for (const QString &id : ids) {
    if (EntityPtr e = entityMap.value(id)) deleteEntity(e, true);
  }
}

void NoteMachine::recycleEntity(const QString &id) {
  markLists();
  EntityPtr e = entityMap.value(id);
  if (!e) return;
  for (const QString &tag : e->tags) addOnce(tagList, tag);
  addOnce(foldList, id);
  addOnce(allNoteList, id);
  recycleList.removeAll(id);
  e->parent.clear();
  e->update({.status = 0});
  writeEntity(e);
  save();
  setCurFoldType(QStringLiteral("ALL"));
  updateSearchList(allNoteList);
  notify();
  deleteDocApi(id, false);
}

void NoteMachine::deleteEntityForever(const QString &id, bool needApi, bool needRefresh) {
  markLists();
  // The open note itself: it is let go before anything else, so that opening
  // another note never puts its record back or writes its file again.
  const bool wasOpen = !id.isEmpty() && curEntityId == id;
  if (wasOpen) {
    curEntityId.clear();
    currentEntity.reset();
  }
  recycleList.removeAll(id);
  EntityPtr e = entityMap.value(id);
  entityMap.remove(id);
  favList.removeAll(id);
  totalCount = entityMap.size();
  if (e) removeEntityFile(e);
  if (needRefresh) {
    addOnce(deletedList, id);
    updateSearchList(recycleList);
    if (wasOpen && !searchList.isEmpty()) openEntity(searchList.first().value(QStringLiteral("id")).toString());
    save();
    notify();
  }
  if (needApi) deleteForeverDocApi({id});
}

void NoteMachine::clearRecycle() {
  markLists();
  QStringList collected;
  for (const QString &id : QStringList(recycleList)) {
    collected << id;
    if (EntityPtr e = entityMap.value(id)) {
      entityMap.remove(id);
      totalCount = entityMap.size();
      addOnce(deletedList, id);
      removeEntityFile(e);
    }
  }
  deleteForeverDocApi(collected);
  recycleList.clear();
  updateSearchList(allNoteList);
  // The open note was in the bin: open the first note of the list instead, or none.
  if (!curEntityId.isEmpty() && collected.contains(curEntityId)) {
    curEntityId = searchList.isEmpty() ? QString() : searchList.first().value(QStringLiteral("id")).toString();
    currentEntity = getEntityDetailById(curEntityId);
    if (!currentEntity) curEntityId.clear();
  }
  save();
  notify();
}

void NoteMachine::dealWithStatus(int status, const QString &id, const QString &parent) {
  markLists();
  if (status == 0) {
    addOnce(allNoteList, id);
    recycleList.removeAll(id);
    deletedList.removeAll(id);
    if (parent.isEmpty()) addOnce(foldList, id);
    return;
  }
  if (status == 1) {
    addOnce(recycleList, id);
    allNoteList.removeAll(id);
    deletedList.removeAll(id);
  } else {
    addOnce(deletedList, id);
    allNoteList.removeAll(id);
    recycleList.removeAll(id);
  }
  if (parent.isEmpty()) foldList.removeAll(id);
  favList.removeAll(id);
}

void NoteMachine::setToSecret(const EntityPtr &entity, bool isSecret) {
  QSet<QString> seen;
  std::function<bool(const EntityPtr &)> lock = [&](const EntityPtr &e) {
    if (seen.contains(e->id)) return true;  // a damaged tree with a cycle
    seen.insert(e->id);
    for (const QString &child : QStringList(e->children)) {
      EntityPtr c = entityMap.value(child);
      if (!c || !lock(c)) return false;
    }
    e->update({.isSecret = isSecret});
    writeEntity(e);
    markEntity(e->id);
    return true;
  };
  if (!entity) return;
  lock(entity);
  // The list shows the new flag at once (a locked summary is masked).
  for (QVariantMap &row : searchList)
    if (seen.contains(row.value(QStringLiteral("id")).toString())) row.insert(QStringLiteral("isSecret"), isSecret);
  markLists();
  notify();
}

void NoteMachine::onToggleFold(const QString &id) {
  if (EntityPtr e = entityMap.value(id)) {
    e->isOpen = !e->isOpen;
    markEntity(id);
    markLists();
    notify();
  }
}

QList<QVariantMap> NoteMachine::getEntityPath() const {
  QList<QVariantMap> list;
  if (curEntityId.isEmpty()) return list;
  EntityPtr open = currentEntity ? currentEntity : entityMap.value(curEntityId);
  if (open) getPath(list, open);
  return list;
}

void NoteMachine::getPath(QList<QVariantMap> &list, const EntityPtr &entity) const {
  QSet<QString> seen{entity->id};
  for (EntityPtr cur = entity; cur && !cur->parent.isEmpty();) {
    EntityPtr p = entityMap.value(cur->parent);
    if (!p || seen.contains(p->id)) break;
    seen.insert(p->id);
    list.prepend({{QStringLiteral("title"), p->title}, {QStringLiteral("id"), p->id}});
    cur = p;
  }
}
