// Tags, favourites, the stored view switches, flags and the import of one file.
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcImport, "dataMachine.import", QtWarningMsg)

void NoteMachine::addTag(const QString &tag) {
  markLists();
  if (!tagList.contains(tag)) tagList.append(tag);
  notify();
}

void NoteMachine::removeTag(const QString &tag) {
  markLists();
  if (!tagList.contains(tag)) return;
  bool carried = false;
  for (const QString &id : allNoteList) {
    EntityPtr e = entityMap.value(id);
    if (e && e->tags.contains(tag)) {
      carried = true;
      break;
    }
  }
  if (!carried) tagList.removeAll(tag);
  notify();
}

void NoteMachine::removeCurTag(const QString &tag) {
  markLists();
  for (const QString &id : QStringList(allNoteList)) {
    EntityPtr e = entityMap.value(id);
    if (!e || !e->tags.contains(tag)) continue;
    QStringList tags = e->tags;
    tags.removeOne(tag);
    e->update({.tags = tags});
    writeEntity(e);
    docTagApi(id, tag, 2);
  }
  tagList.removeAll(tag);
  notify();
}

void NoteMachine::setCurTag(const QString &tag) {
  curTag = tag;
  search(tag, true);
}

void NoteMachine::dealWithTag(const std::optional<QStringList> &tags) {
  markLists();
  if (!tags) return;
  for (const QString &t : *tags)
    if (!tagList.contains(t)) tagList.append(t);
}

void NoteMachine::toggleFav(const QString &id) {
  markLists();
  const bool wasFav = favList.contains(id);
  if (wasFav) favList.removeAll(id);
  else favList.prepend(id);
  favDocApi(id, !wasFav);
  if (curFoldType == QLatin1String("FAVOURITE")) updateSearchList(favList);
  notify();
  save();
}

void NoteMachine::switchMenu(std::optional<bool> isShow) {
  showMenu = isShow ? *isShow : !showMenu;
  notify();
  save();
}

void NoteMachine::switchBar(std::optional<int> value) {
  bar = value ? *value : (bar == 2 ? 1 : 2);
  notify();
  save();
}

void NoteMachine::switchToolMenu() {
  toolMenu = !toolMenu;
  notify();
  save();
}

void NoteMachine::setIsFirstLaunch() {
  isFirstLaunch = false;
  save();
}

void NoteMachine::setErrorTxt() {
  if (!errorTxt.isEmpty()) errorTxt.clear();
}

void NoteMachine::setMainPage(const QString &name) {
  if (mainPage != name) mainPage = name;
}

void NoteMachine::setChangeCurRefresh() { changeCurRefresh = false; }

int NoteMachine::isHeightNeedUpdate(const Entity &entity, const QString &content) {
  QString text = content;
  text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
  const int need = int(text.split(QLatin1Char('\n')).size()) * 40;
  if (entity.height < Entity::kDefaultHeight && need < Entity::kDefaultHeight) return Entity::kDefaultHeight;
  if (entity.height < need + 100) return need + 100;
  return 0;
}

QString NoteMachine::importFile(const QString &path, const QString &parentId) {
  try {
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString title = name.section(QLatin1Char('.'), 0, 0);
    const std::optional<QByteArray> bytes = file::readFileAsBytesSync(path);
    if (path.isEmpty() || !bytes) return QString();
    QString text = QString::fromUtf8(*bytes);
    text.remove(QChar(0x200B));
    text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\n\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n\n"));

    // The parent is found before anything is written, so a failed import leaves nothing listed.
    EntityPtr parent;
    if (!parentId.isEmpty()) {
      parent = findEntity(parentId);
      if (!parent) return QString();
    }
    auto e = std::make_shared<Entity>(version, Entity::NewArgs{.parent = parentId});
    const QString content = text + *e->content;
    e->update({.title = title, .content = content});
    if (const int h = isHeightNeedUpdate(*e, content)) e->update({.height = h, .updateTime = e->updateTime});
    e->save();
    if (parent) {
      parent->children.append(e->id);
      parent->update({});
      try {
        parent->save();
      } catch (...) {
        parent->children.removeAll(e->id);
        e->remove();
        throw;
      }
    }
    if (!allNoteList.contains(e->id)) allNoteList.append(e->id);
    entityMap.insert(e->id, e);
    totalCount = entityMap.size();
    if (!parent && !foldList.contains(e->id)) foldList.append(e->id);
    return e->id;
  } catch (const std::exception &ex) {
    qCWarning(lcImport) << "import failed:" << ex.what();
    return QString();
  }
}
