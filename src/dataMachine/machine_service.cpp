// What the sync service asks of the store: the notes the web service
// returned merged (records, tree, favourites and tags in memory, then one
// apply), notes read for a moment and let go again, the sync password's
// digest and the open note after a rewrite. The service reads and decrypts
// the replies; these are where they change the store.
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMerge, "dataMachine.merge", QtWarningMsg)

ServiceMerged NoteMachine::mergeServiceNotes(const ServiceMerge &merge) {
  if (merge.tags && !merge.tags->isEmpty()) {
    s_.tagList.clear();
    dealWithTag(*merge.tags);
  }
  ServiceMerged out;
  StoreChange change;
  QStringList noteTags;
  const QString openBefore = s_.curEntityId;
  for (const ServiceNote &n : merge.notes)
    if (mergeServiceNote(n, change, noteTags, out.isCurrent)) ++out.count;
  dealWithTag(noteTags);
  if (merge.syncTime) s_.lastUpdateTime = *merge.syncTime;
  out.openRemoved = !openBefore.isEmpty() && !s_.entityMap.contains(openBefore);
  if (out.openRemoved) replaceRemovedOpenNote();
  change.lists = true;
  // The sibling lists a merged note is in go by the places now known: a
  // parent merged before its children listed them in the reply's order.
  QList<EntityPtr> parents;
  for (const EntityPtr &e : std::as_const(change.notes)) {
    const EntityPtr p = e->parent.isEmpty() ? nullptr : s_.entityMap.value(e->parent);
    if (p && p->children.size() > 1 && !parents.contains(p)) parents << p;
  }
  for (const EntityPtr &p : std::as_const(parents)) {
    QStringList sorted = p->children;
    if (sortFolder(sorted) == p->children) continue;
    p->children = sorted;
    if (!change.notes.contains(p)) change.notes << p;
  }
  if (merge.batch) {
    // The top level is put in order only when a merged note is on it.
    for (const EntityPtr &e : std::as_const(change.notes))
      if (e->parent.isEmpty()) {
        sortFolder(s_.foldList);
        break;
      }
    change.place = StoreChange::Rows::placeLater;
    change.index = StoreChange::Index::batch;
  } else {
    change.index = StoreChange::Index::write;
  }
  apply(change);
  // Read only for the merge: the notes give their layers up again.
  if (merge.batch)
    for (const EntityPtr &e : std::as_const(change.notes)) unloadNote(e);
  return out;
}

Entity::Update NoteMachine::serviceUpdate(const ServiceNote &n) const {
  const QString &id = n.id;
  // A note cannot be its own parent.
  const QString parentId = n.update.parent.value_or(QString()) == id ? QString() : n.update.parent.value_or(QString());
  Entity::Update u = n.update;
  if (n.update.children) {
    // Neither the note nor one of its ancestors can be its child.
    QSet<QString> ancestors{id};
    for (QString up = parentId; !up.isEmpty() && !ancestors.contains(up);) {
      ancestors.insert(up);
      const ConstEntityPtr p = s_.entityMap.value(up);
      up = p ? p->parent : QString();
    }
    QStringList children;
    for (const QString &child : *n.update.children)
      if (!ancestors.contains(child) && !children.contains(child)) children << child;
    if (!children.isEmpty()) sortFolder(children);
    u.children = children;
  }
  u.parent = parentId;
  return u;
}

bool NoteMachine::mergeServiceNote(const ServiceNote &n, StoreChange &change, QStringList &tags, bool &isCurrent) {
  const QString &id = n.id;
  // A note file another account's index lists is that account's.
  if (isOtherAccountsNote(id)) {
    qCWarning(lcMerge) << "note" << id << "skipped: another account's index in this data folder lists it";
    return false;
  }
  const Entity::Update u = serviceUpdate(n);
  const QString parentId = u.parent.value_or(QString());
  const EntityPtr had = s_.entityMap.value(id);
  const bool wasLive = had && had->status == 0;
  if (n.status == 2) {
    if (s_.entityMap.contains(id)) deleteEntityForever(id, false, false);
    // An earlier version of it in the same reply is not written back.
    change.notes.removeIf([&](const EntityPtr &e) { return e->id == id; });
    change.rows << id;
  } else if (n.status == 0 || n.status == 1) {
    // The merge made off the window's thread, while the note is as it was read.
    const PreparedMerge *prepared = n.prepared.get();
    if (prepared && (prepared->serial != files_->noteWriteSerial(id) || prepared->children != u.children)) {
      qCInfo(lcMerge) << "note" << id << "changed while its merge was made: merged again";
      prepared = nullptr;
    }
    Entity next;
    if (prepared) {
      next = prepared->merged;
    } else {
      const EntityPtr e = detail(id);
      if (e) next = *e;
      else
        next = Entity(n.update.createTime.value_or(0) < sync_records::kVersionedSince ? QString() : QStringLiteral("2.7.0"),
                      Entity::NewArgs{.id = id, .parent = parentId});
      next.update(u);
    }
    // A note whose file could never be read back is not taken; the local copy stays.
    if (prepared ? prepared->tooLarge : next.fileSize() > files_->noteFileLimit()) {
      qCWarning(lcMerge) << "note" << id << "skipped: its file would be larger than the read limit";
      reportFailure(QStringLiteral("同步跳过笔记%1：它的文件将超过 %2 MB，无法再读取；本机的笔记保持不变")
                        .arg(next.label())
                        .arg(files_->noteFileLimit() >> 20));
      return false;
    }
    if (n.status == 0) {
      if (n.isFav.value_or(false)) {
        if (!s_.favList.contains(id)) s_.favList.append(id);
      } else {
        s_.favList.removeAll(id);
      }
    }
    // Holders of the record see the merged one.
    EntityPtr e = s_.entityMap.value(id);
    if (e) {
      next.isOpen = e->isOpen;
      *e = std::move(next);
    } else {
      e = std::make_shared<Entity>(std::move(next));
    }
    if (n.status == 0 && n.update.tags) tags += e->tags;
    change.notes << e;
    if (prepared) change.fileBytes.insert(id, prepared->bytes);
    s_.entityMap.insert(id, e);
    if (id == s_.curEntityId) {
      s_.currentEntity = e;
      isCurrent = true;
    }
  }
  dealWithStatus(n.status, id, parentId, wasLive);
  return true;
}

void NoteMachine::replaceRemovedOpenNote() {
  s_.curEntityId.clear();
  s_.currentEntity.reset();
  for (const QString &id : std::as_const(s_.allNoteList)) {
    if (!s_.entityMap.contains(id)) continue;
    switchEntityOnly(id);
    return;
  }
}

void NoteMachine::unloadNote(const ConstEntityPtr &note) {
  const EntityPtr e = held(note);
  if (e && e->id != s_.curEntityId && !files_->isUnsaved(e->id)) e->clearContent();
}

ConstEntityPtr NoteMachine::adoptStoredRead(NoteFileRead read) {
  const EntityPtr known = s_.entityMap.value(read.id);
  if (known && known->isContentLoaded()) return known;
  if (!known || files_->isUnremoved(read.id) || read.serial != files_->noteWriteSerial(read.id)) return nullptr;
  return adoptNoteFile(std::move(read), false);
}

ExchangeSource NoteMachine::exchangeSource(const QString &id) const {
  ExchangeSource out{.id = id, .serial = files_->noteWriteSerial(id)};
  const ConstEntityPtr e = s_.entityMap.value(id);
  if (e && e->isContentLoaded()) {
    out.record = *e;
    out.loaded = true;
    return out;
  }
  // Deleted for ever, though its file could not be removed yet.
  if (files_->isUnremoved(id)) {
    out.gone = true;
    return out;
  }
  if (e) {
    out.record = *e;
    out.unsaved = files_->isUnsaved(id);
  }
  out.files = files_->snapshot();
  return out;
}

bool NoteMachine::setSyncDigest(const QString &digest) {
  if (digest == s_.md5key) return false;
  s_.md5key = digest;
  // A new key is not checked yet.
  s_.keyState.clear();
  apply({.place = StoreChange::Rows::keep});
  return true;
}

void NoteMachine::setSyncKeyState(const QString &state, const QStringList &resend) {
  if (state == s_.keyState && resend == s_.resendList) return;
  s_.keyState = state;
  s_.resendList = resend;
  save(QString(), false);
}

void NoteMachine::reopenAfterRewrite(bool rewritten) {
  if (rewritten) {
    search_->sort();
    markLists();
    save();
  }
  if (!s_.allNoteList.isEmpty()) {
    const QString target = s_.curEntityId == s_.allNoteList.first() ? s_.allNoteList.last() : s_.allNoteList.first();
    switchEntityOnly(target);
    s_.changeCurRefresh = true;
  }
  notify();
}
