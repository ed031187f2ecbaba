// The one way a change reaches the store: memory, then files, then one
// notify; and the index held over a sync run.
#include "dataMachine/machine.h"

bool NoteMachine::apply(const StoreChange &change) {
  // The records the change keeps or changes, each once, in order.
  QList<EntityPtr> notes;
  notes.reserve(change.notes.size() + change.updates.size());
  QSet<const Entity *> listed;
  QStringList ids;
  ids.reserve(change.notes.size() + change.updates.size() + change.rows.size());
  auto take = [&](const EntityPtr &e) {
    if (listed.contains(e.get())) return;
    listed.insert(e.get());
    notes << e;
    ids << e->id;
  };
  for (const EntityPtr &e : change.notes) {
    if (!e) continue;
    s_.entityMap.insert(e->id, e);
    take(e);
  }
  bool ok = true;
  for (const NoteUpdate &u : change.updates) {
    const EntityPtr e = s_.entityMap.value(u.id);
    if (!e) {
      ok = false;
      continue;
    }
    e->update(u.update);
    take(e);
  }
  ids += change.rows;
  QList<EntityPtr> removed;
  for (const QString &id : change.removed) {
    if (EntityPtr e = s_.entityMap.value(id)) {
      s_.entityMap.remove(id);
      removed << e;
    }
    ids << id;
  }
  s_.totalCount = s_.entityMap.size();
  for (const QString &id : std::as_const(ids)) markEntity(id);
  if (change.lists) markLists();
  if (change.place == StoreChange::Rows::place) {
    if (!ids.isEmpty()) search_->place(ids);
  } else if (change.place == StoreChange::Rows::placeLater) {
    search_->placeLater(ids);
  } else if (change.place == StoreChange::Rows::refresh) {
    for (const EntityPtr &e : std::as_const(notes)) search_->refreshRow(*e);
  }
  if (change.writeFiles)
    for (const EntityPtr &e : std::as_const(notes)) {
      const auto built = change.fileBytes.constFind(e->id);
      ok = writeEntity(e, change.edit, built == change.fileBytes.cend() ? nullptr : &*built) && ok;
    }
  for (const EntityPtr &e : removed) removeEntityFile(e);
  switch (change.index) {
    case StoreChange::Index::keep: break;
    case StoreChange::Index::write: ok = save(QString(), false) && ok; break;
    // Failures of an index that only edits changed are told as a note's are.
    case StoreChange::Index::stamp: ok = (change.edit ? markIndex(Report::oncePerNote) : save()) && ok; break;
    case StoreChange::Index::batch: ok = saveBatchIndex() && ok; break;
  }
  if (change.lists) notify();
  else notifyRecords();
  return ok;
}

bool NoteMachine::saveBatchIndex() {
  // While held, the timer's write waits for the last release.
  return index_.holds == 0 ? save(QString(), false) : markIndex(Report::always);
}

void NoteMachine::holdIndex() {
  if (index_.holds++ == 0) index_.heldName = indexName();
}

bool NoteMachine::releaseIndex() {
  if (index_.holds > 0 && --index_.holds > 0) return true;
  // Another account's store since the hold: the switch saved the held one.
  if (!index_.dirty || s_.indexSaveBlocked || indexName() != index_.heldName) return true;
  return writeIndex(indexName());
}
