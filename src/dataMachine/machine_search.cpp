// Opening notes and the list filters.
#include "dataMachine/machine.h"

#include <QTimer>

void NoteMachine::openEntity(const QString &id) {
  if (!s_.curEntityId.isEmpty()) {
    EntityPtr open = s_.currentEntity ? editable(s_.currentEntity) : s_.entityMap.value(s_.curEntityId);
    // A note whose file could not be written keeps its layers in memory; so
    // does the open note opened again (every write goes through it), rather
    // than its file being read once more on this thread.
    const bool again = open && open->id == id && open->isContentLoaded();
    if (open && !again && !files_->isUnsaved(open->id)) {
      open->clearContent();
      s_.entityMap.insert(s_.curEntityId, open);
    }
  }
  s_.curEntityId = id;
  s_.currentEntity = detail(id, true);
  if (s_.currentEntity && services_.sync().canSync())
    services_.sync().entityFileSync(s_.currentEntity);
}

void NoteMachine::switchEntity(const QString &id) {
  openEntity(id);
  setCurFoldType(QStringLiteral("ALL"));
  search_->showList(s_.allNoteList);
  s_.curTag.clear();
  s_.totalCount = s_.entityMap.size();
  save(QString(), false);
}

void NoteMachine::switchEntityOnly(const std::optional<QString> &id) {
  QString target;
  if (id) target = *id;
  else if (!s_.allNoteList.isEmpty()) target = s_.allNoteList.first();
  // With no live note there is nothing to open; the open note stays.
  else return;
  openEntity(target);
  s_.totalCount = s_.entityMap.size();
  save(QString(), false);
}

void NoteMachine::setCurFoldType(const QString &type) {
  if (type == s_.curFoldType) return;
  s_.curFoldType = type;
  pending_.lists = true;
  if (type == QLatin1String("ALL")) search_->showList(s_.allNoteList);
  else if (type == QLatin1String("RECYCLE")) search_->showList(s_.recycleList);
  else if (type == QLatin1String("FAVOURITE")) search_->showList(s_.favList);
  notify();
}

QString NoteMachine::curFoldText() const {
  if (s_.curFoldType == QLatin1String("TAG") && !s_.curTag.isEmpty()) return QStringLiteral("#") + s_.curTag;
  if (s_.curFoldType == QLatin1String("FAVOURITE")) return QStringLiteral("收藏");
  if (s_.curFoldType == QLatin1String("RECYCLE")) return QStringLiteral("回收站");
  return QStringLiteral("所有笔记");
}

void NoteMachine::dropMissingLater(const QString &id) {
  QTimer::singleShot(delays().searchCleanup, this, [this, id] {
    s_.allNoteList.removeAll(id);
    s_.entityMap.remove(id);
    search_->noteChanged(id);
  });
}

void NoteMachine::openFirstListed() {
  const QString first = search_->rows().isEmpty() ? QString() : search_->rows().first().id;
  s_.curEntityId = first;
  s_.currentEntity = detail(first);
}

