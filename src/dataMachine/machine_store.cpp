// Loading and saving the store: the index file, the guide notes of an empty
// store, note files that no list names, and reading one note's file.
#include "base/file.h"
#include "dataMachine/json_write.h"
#include "dataMachine/machine.h"
#include "utils/color_convert.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStore, "dataMachine.store", QtWarningMsg)

namespace {
std::string s(const QString &q) { return q.toStdString(); }
QString q(const std::string &s) { return QString::fromStdString(s); }

const QString kNoteOpenError = QStringLiteral("文件打开异常，请重试或联系客服处理");
const QString kIndexDamaged = QStringLiteral("索引文件无法读取，本次运行不会保存索引，请检查数据文件夹");

// The text form of a value parsed as a decimal integer.
std::optional<int> parseStatus(const OJson &v) {
  bool ok = false;
  const int i = Entity::textForm(v).toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return i;
}

QString themeModeText(ThemeMode m) {
  switch (m) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    default: return QStringLiteral("system");
  }
}
}  // namespace

QString NoteMachine::indexName() const {
  const QString phone = userInfo.value(QStringLiteral("phone")).toString();
  if (phone.isEmpty()) return QStringLiteral("db.json");
  return phone + QStringLiteral("-db.json");
}

void NoteMachine::markIndexDamaged(const QString &why) {
  qCWarning(lcStore) << "index file" << indexName() << "is damaged:" << why;
  if (indexError.isEmpty()) indexError = why;
  indexSaveBlocked = true;
  errorTxt = kIndexDamaged;
}

void NoteMachine::init() {
  isLoaded = false;
  indexSaveBlocked = false;
  indexError.clear();
  localPath = file::getLocalPath();
  getUserFromLocal();
  const QString name = indexName();
  const bool exists = file::checkFile(name);
  file::checkDir(QStringLiteral("entity"));
  file::checkDir(QStringLiteral("file"));

  std::optional<QByteArray> bytes;
  if (exists) {
    bytes = file::readFileAsBytesSync(file::localFile(name));
    if (!bytes) markIndexDamaged(QStringLiteral("cannot be read"));
  }
  if (!exists || (bytes && bytes->isEmpty())) {
    file::checkDir(QStringLiteral("entity"));
    file::checkDir(QStringLiteral("file"));
    isFirstLaunch = true;
  } else if (bytes) {
    readIndex(*bytes);
    if (entityMap.isEmpty() && !allNoteList.isEmpty()) {
      for (const QString &id : QStringList(allNoteList)) getEntityDetailById(id);
      save();
    }
  }
  // A damaged index keeps the store as read: no guide notes are made over it.
  if (allNoteList.isEmpty() && !indexSaveBlocked) createGuideNotes();
  checkEntityFold();
  updateSearchList(allNoteList);
  if (curEntityId.isEmpty() && !allNoteList.isEmpty()) curEntityId = allNoteList.first();
  currentEntity = getEntityDetailById(curEntityId);
  isLoaded = true;
  notify();
  QTimer::singleShot(delays().analysis, this, [this] { analysis(); });
}

void NoteMachine::readIndex(const QByteArray &bytes) {
  // Decoded with the hashed-key JSON type: the ordered one inserts in linear
  // time per key, which is quadratic over thousands of summary records. The
  // records are then kept in key order.
  using Json = nlohmann::json;
  const Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (!root.is_object()) {
    markIndexDamaged(QStringLiteral("not a JSON object"));
    return;
  }
  entityMap.clear();
  if (auto it = root.find("entityVos"); it != root.end() && !it->is_null()) {
    if (!it->is_object()) {
      markIndexDamaged(QStringLiteral("\"entityVos\" is not an object"));
    } else {
      for (auto rec = it->begin(); rec != it->end(); ++rec) {
        if (!rec.value().is_object()) {
          markIndexDamaged(QStringLiteral("a summary record is not an object"));
          continue;
        }
        const OJson obj = rec.value();
        const QString id = obj.contains("id") ? Entity::textForm(obj["id"]) : QStringLiteral("null");
        const auto status = parseStatus(obj.contains("status") ? obj["status"] : OJson());
        if (!status) {
          markIndexDamaged(QStringLiteral("summary record %1 has no integer status").arg(id));
          continue;
        }
        auto v = obj.find("version");
        const QString version = (v == obj.end() || v->is_null()) ? QString() : Entity::textForm(*v);
        if (id.isEmpty() || (*status != 0 && *status != 1)) continue;
        if (!file::isSafeId(id)) {
          qCWarning(lcStore) << "skipping a summary record with an unusable id";
          continue;
        }
        try {
          auto e = std::make_shared<Entity>(Entity::fromJson(obj, version, id, *status));
          entityMap.insert(id, e);
          entityMap.insert(q(rec.key()), e);
        } catch (const std::exception &ex) {
          markIndexDamaged(QStringLiteral("summary record %1: %2").arg(id, QString::fromUtf8(ex.what())));
        }
      }
    }
  }
  totalCount = entityMap.size();

  auto wrongKind = [this](const char *key) {
    markIndexDamaged(QStringLiteral("\"%1\" holds a value of the wrong kind").arg(QLatin1String(key)));
  };
  auto readList = [&](const char *key, QStringList &list) {
    auto it = root.find(key);
    if (it == root.end() || it->is_null()) return;
    if (!it->is_array()) return wrongKind(key);
    const bool skipNull = std::string_view(key) == "deletedList";
    list.clear();
    for (const auto &item : *it) {
      if (skipNull && item.is_null()) continue;
      list << (item.is_string() ? q(item.get<std::string>()) : Entity::textForm(OJson(item)));
    }
  };
  readList("foldList", foldList);
  readList("recycleList", recycleList);
  readList("favList", favList);
  readList("allNoteList", allNoteList);
  readList("deletedList", deletedList);
  readList("tagList", tagList);

  auto text = [&](const char *key, auto &&apply) {
    auto it = root.find(key);
    if (it == root.end()) return;
    if (!it->is_string()) return wrongKind(key);
    apply(q(it->template get<std::string>()));
  };
  auto flag = [&](const char *key, bool &field) {
    auto it = root.find(key);
    if (it == root.end()) return;
    if (!it->is_boolean()) return wrongKind(key);
    field = it->template get<bool>();
  };
  // Only the id here: the open note is read after the records are complete, so
  // an index whose records were lost is still rebuilt from the note files.
  text("curEntity", [&](const QString &v) { curEntityId = v; });
  text("md5key", [&](const QString &v) { md5key = v; });
  if (!root.contains("isFirstLaunch")) isFirstLaunch = true;
  flag("isFirstLaunch", isFirstLaunch);
  text("themeColor", [&](const QString &v) { themeColor = color_convert::stringToColor(v); });
  text("themeColorDark", [&](const QString &v) { themeColorDark = color_convert::stringToColor(v); });
  text("themeMode", [&](const QString &v) {
    themeMode = v == QLatin1String("light") ? ThemeMode::light
                : v == QLatin1String("dark") ? ThemeMode::dark
                                             : ThemeMode::system;
  });
  text("theme", [&](const QString &v) { theme = v; });
  if (auto it = root.find("fontSize"); it != root.end()) {
    if (it->is_number_float()) fontSize = it->get<double>();
    else wrongKind("fontSize");
  }
  text("fontFamily", [&](const QString &v) { fontFamily = v; });
  if (auto it = root.find("lastUpdateTime"); it != root.end()) {
    if (it->is_number_integer()) lastUpdateTime = it->get<qint64>();
    else wrongKind("lastUpdateTime");
  }
  if (auto it = root.find("bar"); it != root.end()) {
    if (it->is_number_integer()) bar = it->get<int>();
    else wrongKind("bar");
  }
  flag("showMenu", showMenu);
  flag("toolMenu", toolMenu);
}

void NoteMachine::createGuideNotes() {
  localPath = file::getLocalPath();
  const QString guide1 = guideIds.first();
  // A guide whose note file already exists is adopted as stored, never overwritten.
  auto adopt = [this](const QString &id) -> bool {
    if (!file::checkFile(Entity::filePathFor(id))) return false;
    const QString keepError = errorTxt;
    EntityPtr e = getEntityDetailById(id);
    errorTxt = keepError;
    if (e) dealWithStatus(e->status, id, e->parent);
    // A file that cannot be read stays untouched; the guide is left out.
    return true;
  };
  auto file = [this](const QString &id) {
    recycleList.removeAll(id);
    deletedList.removeAll(id);
    if (!allNoteList.contains(id)) allNoteList.append(id);
  };

  EntityPtr first;
  const bool firstAdopted = adopt(guide1);
  if (firstAdopted) first = entityMap.value(guide1);
  else first = std::make_shared<Entity>(version, Entity::NewArgs{.id = guide1, .title = guideTitles[0]});
  bool firstChanged = false;
  for (int i = 1; i < 6; ++i) {
    const QString &id = guideIds[i];
    if (adopt(id)) continue;
    auto e = std::make_shared<Entity>(version, Entity::NewArgs{.id = id, .parent = guide1, .title = guideTitles[i]});
    e->update({.content = guideContents[i], .height = 2000});
    file(id);
    if (first && !first->children.contains(id)) {
      first->children.prepend(id);
      firstChanged = true;
    }
    entityMap.insert(id, e);
    e->save();
  }
  if (!firstAdopted) {
    first->update({.content = guideContents[0], .height = 2000});
    first->isOpen = true;
    if (!foldList.contains(guide1)) foldList.append(guide1);
    file(guide1);
    entityMap.insert(guide1, first);
    first->save();
  } else if (first && firstChanged) {
    first->save();
  }
  curTag.clear();
  curEntityId = guide1;
  totalCount = entityMap.size();
  save();
}

void NoteMachine::checkEntityFold() {
  const QStringList paths = file::readDirList(QStringLiteral("entity"));
  if (paths.isEmpty()) return;
  QSet<QString> listed(allNoteList.cbegin(), allNoteList.cend());
  bool changed = false;
  const QString keepError = errorTxt;
  for (const QString &path : paths) {
    const QString name = path.section(QLatin1Char('/'), -1);
    if (!name.endsWith(QLatin1String(".json"))) continue;
    const QString id = name.section(QLatin1Char('.'), 0, 0);
    if (listed.contains(id) || !file::isSafeId(id)) continue;
    EntityPtr e = getEntityDetailById(id);
    if (!e) continue;
    if (e->status == 0) {
      allNoteList.append(id);
      listed.insert(id);
      if (e->parent.isEmpty() && !foldList.contains(id)) foldList.append(id);
      changed = true;
    } else if (e->status == 1 && !recycleList.contains(id)) {
      recycleList.append(id);
      changed = true;
    }
  }
  // Stray files in the folder are not the open note's error.
  errorTxt = keepError;
  totalCount = allNoteList.size();
  if (changed) save();
}

EntityPtr NoteMachine::getEntityById(const QString &id) const { return entityMap.value(id); }

EntityPtr NoteMachine::getEntityDetailById(const QString &id, bool isSwitch) {
  if (id.isEmpty()) return nullptr;
  if (EntityPtr e = entityMap.value(id); e && e->isContentLoaded()) {
    if (isSwitch) e->isOpen = true;
    return e;
  }
  const QString path = Entity::filePathFor(id);
  const QString text = path.isEmpty() ? file::kReadError : file::readFile(path);
  if (text == file::kReadError) {
    EntityPtr known = entityMap.value(id);
    errorTxt = (known && (known->status == 0 || known->status == 1))
                   ? kNoteOpenError + QStringLiteral(" entityVos has this entity")
                   : kNoteOpenError;
    return nullptr;
  }
  try {
    const OJson obj = OJson::parse(s(text));
    if (!obj.is_object()) return nullptr;
    const QString fid = obj.contains("id") ? Entity::textForm(obj["id"]) : QStringLiteral("null");
    const auto status = parseStatus(obj.contains("status") ? obj["status"] : OJson());
    if (fid.isEmpty() || !status || (*status != 0 && *status != 1) || !file::isSafeId(fid)) return nullptr;
    auto v = obj.find("version");
    const QString version = (v == obj.end() || v->is_null()) ? QString() : Entity::textForm(*v);
    Entity read = Entity::fromJson(obj, version, fid, *status);
    // A summary record is filled in place, so holders of it see the full record;
    // its expanded state in the tree is kept.
    if (EntityPtr known = entityMap.value(fid)) {
      read.isOpen = known->isOpen || isSwitch;
      *known = std::move(read);
      return known;
    }
    auto e = std::make_shared<Entity>(std::move(read));
    if (isSwitch) e->isOpen = true;
    entityMap.insert(fid, e);
    return e;
  } catch (const std::exception &ex) {
    qCWarning(lcStore) << "note file" << path << "cannot be read:" << ex.what();
    return nullptr;
  }
}

OJson NoteMachine::indexHead() const {
  OJson j = OJson::object();
  j["version"] = s(version);
  j["md5key"] = s(md5key);
  j["isFirstLaunch"] = isFirstLaunch;
  j["themeColor"] = s(color_convert::colorToString(themeColor));
  j["themeColorDark"] = s(color_convert::colorToString(themeColorDark));
  j["themeMode"] = s(themeModeText(themeMode));
  j["theme"] = s(theme);
  j["fontSize"] = fontSize;
  j["fontFamily"] = s(fontFamily);
  j["totalCount"] = totalCount;
  j["curEntity"] = s(curEntityId);
  j["lastUpdateTime"] = lastUpdateTime;
  j["foldList"] = jsonutil::fromStringList(foldList);
  j["recycleList"] = jsonutil::fromStringList(recycleList);
  j["favList"] = jsonutil::fromStringList(favList);
  j["allNoteList"] = jsonutil::fromStringList(allNoteList);
  j["deletedList"] = jsonutil::fromStringList(deletedList);
  j["tagList"] = jsonutil::fromStringList(tagList);
  j["bar"] = bar;
  j["showMenu"] = showMenu;
  j["toolMenu"] = toolMenu;
  return j;
}

OJson NoteMachine::toJson() const {
  OJson j = indexHead();
  OJson vos = OJson::object();
  for (const auto &[key, e] : entityMap.entries()) vos[s(key)] = e->toSubJson();
  j["entityVos"] = std::move(vos);
  return j;
}

std::string NoteMachine::indexText() const {
  // The text of toJson().dump(), written directly: each summary record comes
  // from its cache, so a save after a few changes costs little.
  using namespace jsonwrite;
  std::string out;
  out.reserve(size_t(entityMap.size()) * 512 + size_t(allNoteList.size() + foldList.size()) * 48 + 4096);
  auto key = [&out](const char *k) {
    out += '"';
    out += k;
    out += "\":";
  };
  auto flag = [&out](bool b) { out += b ? "true" : "false"; };
  out += '{';
  key("version"), appendString(out, version), out += ',';
  key("md5key"), appendString(out, md5key), out += ',';
  key("isFirstLaunch"), flag(isFirstLaunch), out += ',';
  key("themeColor"), appendString(out, color_convert::colorToString(themeColor)), out += ',';
  key("themeColorDark"), appendString(out, color_convert::colorToString(themeColorDark)), out += ',';
  key("themeMode"), appendString(out, themeModeText(themeMode)), out += ',';
  key("theme"), appendString(out, theme), out += ',';
  key("fontSize"), out += OJson(fontSize).dump(), out += ',';
  key("fontFamily"), appendString(out, fontFamily), out += ',';
  key("totalCount"), out += std::to_string(totalCount), out += ',';
  key("curEntity"), appendString(out, curEntityId), out += ',';
  key("lastUpdateTime"), out += std::to_string(lastUpdateTime), out += ',';
  key("foldList"), appendList(out, foldList), out += ',';
  key("recycleList"), appendList(out, recycleList), out += ',';
  key("favList"), appendList(out, favList), out += ',';
  key("allNoteList"), appendList(out, allNoteList), out += ',';
  key("deletedList"), appendList(out, deletedList), out += ',';
  key("tagList"), appendList(out, tagList), out += ',';
  key("bar"), out += std::to_string(bar), out += ',';
  key("showMenu"), flag(showMenu), out += ',';
  key("toolMenu"), flag(toolMenu), out += ',';
  key("entityVos"), out += '{';
  bool firstRecord = true;
  for (const auto &[k, e] : entityMap.entries()) {
    if (!firstRecord) out += ',';
    firstRecord = false;
    appendString(out, k);
    out += ':';
    out += e->subJsonText();
  }
  out += "}}";
  return out;
}

bool NoteMachine::save(const QString &path, bool shouldUpdate) {
  if (indexSaveBlocked) {
    qCWarning(lcStore) << "index save refused: the index file could not be read in this session";
    return false;
  }
  if (shouldUpdate) lastUpdateTime = Entity::nowMs();
  const std::string text = indexText();
  file::writeFileBytes(path.isEmpty() ? indexName() : path, QByteArray::fromStdString(text));
  return true;
}
