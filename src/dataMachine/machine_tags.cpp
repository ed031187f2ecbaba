// Tags, favourites, flags and the import of one file.
#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_import.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcImport, "dataMachine.import", QtWarningMsg)

void NoteMachine::addTag(const QString &tag) {
  if (!s_.tagList.contains(tag)) s_.tagList.append(tag);
  apply({.place = StoreChange::Rows::keep, .lists = true, .index = StoreChange::Index::keep});
}

bool NoteMachine::tagNote(const ConstEntityPtr &note, const QString &tag) {
  if (!note) return false;
  if (!s_.tagList.contains(tag)) s_.tagList.append(tag);
  if (note->tags.contains(tag)) return apply({.place = StoreChange::Rows::keep, .lists = true});
  markLists();
  const bool ok = saveEditedEntity(note, {.tags = note->tags + QStringList{tag}}, NoteWrite::title);
  services_.sync().docTagApi(note->id, tag, 1);
  return save() && ok;
}

void NoteMachine::removeTag(const QString &tag) {
  markLists();
  if (!s_.tagList.contains(tag)) return;
  bool carried = false;
  for (const QString &id : s_.allNoteList) {
    EntityPtr e = s_.entityMap.value(id);
    if (e && e->tags.contains(tag)) {
      carried = true;
      break;
    }
  }
  if (!carried) s_.tagList.removeAll(tag);
  notify();
}

void NoteMachine::removeCurTag(const QString &tag) {
  // The index is written: the tag stays deleted after a restart.
  StoreChange change{.place = StoreChange::Rows::keep, .lists = true, .index = StoreChange::Index::write};
  for (const QString &id : s_.allNoteList) {
    const EntityPtr e = s_.entityMap.value(id);
    if (!e || !e->tags.contains(tag)) continue;
    QStringList tags = e->tags;
    tags.removeOne(tag);
    change.updates.append({id, {.tags = tags}});
  }
  s_.tagList.removeAll(tag);
  apply(change);
  for (const NoteUpdate &u : std::as_const(change.updates)) services_.sync().docTagApi(u.id, tag, 2);
}

bool NoteMachine::addCarriedTags(const QStringList &ids) {
  const qsizetype before = s_.tagList.size();
  QStringList carried;
  for (const QString &id : ids)
    if (const EntityPtr e = s_.entityMap.value(id); e && e->status == 0) carried += e->tags;
  dealWithTag(carried);
  return s_.tagList.size() != before;
}

void NoteMachine::setCurTag(const QString &tag) {
  s_.curTag = tag;
  search_->find(tag, true);
}

void NoteMachine::dealWithTag(const std::optional<QStringList> &tags) {
  markLists();
  if (!tags || tags->isEmpty()) return;
  // A few tags are looked up in the list; more go through a set of it.
  if (tags->size() < 8) {
    for (const QString &t : *tags)
      if (!s_.tagList.contains(t)) s_.tagList.append(t);
    return;
  }
  QSet<QString> known(s_.tagList.cbegin(), s_.tagList.cend());
  for (const QString &t : *tags)
    if (!known.contains(t)) {
      known.insert(t);
      s_.tagList.append(t);
    }
}

void NoteMachine::toggleFav(const QString &id) {
  markLists();
  const bool wasFav = s_.favList.contains(id);
  if (wasFav) s_.favList.removeAll(id);
  else s_.favList.prepend(id);
  services_.sync().favDocApi(id, !wasFav);
  if (s_.curFoldType == QLatin1String("FAVOURITE")) search_->showList(s_.favList);
  apply({.place = StoreChange::Rows::keep, .lists = true});
}

void NoteMachine::setIsFirstLaunch() {
  s_.isFirstLaunch = false;
  save();
}

void NoteMachine::setErrorTxt() {
  if (!s_.errorTxt.isEmpty()) s_.errorTxt.clear();
}

void NoteMachine::setMainPage(const QString &name) {
  if (s_.mainPage != name) s_.mainPage = name;
}

void NoteMachine::setChangeCurRefresh() { s_.changeCurRefresh = false; }

QString NoteMachine::addImportedNote(const QString &title, const QString &content, const QString &parentId) {
  // The parent is found before anything is written, so a failed import leaves nothing listed.
  EntityPtr parent;
  if (!parentId.isEmpty()) {
    parent = findEntity(parentId);
    if (!parent) return QString();
  }
  auto e = std::make_shared<Entity>(note_import::newNote(s_.version, parentId, title, content));
  if (e->filePath().isEmpty()) return QString();
  if (e->fileSize() > files_->noteFileLimit()) {
    qCWarning(lcImport) << "import refused: the note file would be larger than the read limit";
    reportFailure(QStringLiteral("导入失败：笔记“%1”将超过 %2 MB，无法再读取，未导入").arg(title.left(40)).arg(files_->noteFileLimit() >> 20));
    return QString();
  }
  // Written through the writer: the note first, then the parent that lists it.
  StoreChange change{.notes = {e}, .lists = true, .index = StoreChange::Index::keep};
  if (parent) {
    parent->children.append(e->id);
    parent->update({});
    change.notes << parent;
  }
  if (!s_.allNoteList.contains(e->id)) s_.allNoteList.append(e->id);
  if (!parent && !s_.foldList.contains(e->id)) s_.foldList.append(e->id);
  e->askParentId = lastPlace(parent ? parent->children : s_.foldList);
  apply(change);
  return e->id;
}

void NoteMachine::adoptImportedNotes(const QList<EntityPtr> &notes) {
  StoreChange change;
  std::optional<qint64> placed;
  for (const EntityPtr &e : notes) {
    if (!e || s_.entityMap.contains(e->id)) continue;
    if (e->parent.isEmpty()) {
      // Last on the top level, after every place there (the index keeps it).
      s_.foldList.append(e->id);
      placed = placed ? std::max<qint64>(s_.foldList.size(), *placed + 1) : lastPlace(s_.foldList).toLongLong();
      e->askParentId = QString::number(*placed);
    }
    // A new id (a record of its own) is in no list yet.
    s_.entityMap.insert(e->id, e);
    s_.allNoteList.append(e->id);
    change.notes << e;
  }
  if (change.notes.isEmpty()) return;
  // The files are written; the run writes the index once at its end.
  change.writeFiles = false;
  change.index = StoreChange::Index::keep;
  change.lists = true;
  // A list of the live notes shows them; another list stays as it is.
  if (search_->showsLive()) change.place = StoreChange::Rows::place;
  apply(change);
}

void NoteMachine::setLocalPath(const QString &path) {
  if (s_.localPath == path) return;
  s_.localPath = path;
  files_->setFolder(path);
  // A text search reading the old folder is made again on the new one.
  search_->restart();
  notify();
}
