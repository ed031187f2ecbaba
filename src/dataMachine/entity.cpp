#include "dataMachine/entity.h"

#include "base/file.h"
#include "base/storage.h"

#include <QDateTime>
#include <QUuid>

namespace {
std::string s(const QString &q) { return q.toStdString(); }
QString q(const std::string &s) { return QString::fromStdString(s); }

QString nullToEmpty(const QString &t) { return t == QLatin1String("null") ? QString() : t; }

qint64 parseTime(const OJson &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string())
    throw EntityFormatError(std::string("\"") + key + "\" must be a text");
  bool ok = false;
  const qint64 v = q(it->get<std::string>()).toLongLong(&ok, 10);
  if (!ok) throw EntityFormatError(std::string("\"") + key + "\" is not a decimal integer");
  return v;
}

int readSize(const OJson &obj, const char *key, int def) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return def;
  if (!it->is_number_integer()) throw EntityFormatError(std::string("\"") + key + "\" must be an integer");
  return it->get<int>();
}

bool readFlag(const OJson &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) throw EntityFormatError(std::string("\"") + key + "\" must be a flag");
  return it->get<bool>();
}

// Present and not null.
const OJson *given(const OJson &obj, const char *key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

OJson decodeListText(const OJson &v, const char *key) {
  if (!v.is_string()) throw EntityFormatError(std::string("\"") + key + "\" must be a JSON text");
  OJson list = OJson::parse(v.get<std::string>(), nullptr, false);
  if (!list.is_array()) throw EntityFormatError(std::string("\"") + key + "\" must hold a JSON list");
  return list;
}

std::string paintText(const QStringList &paint) { return jsonutil::fromStringList(paint).dump(); }
}  // namespace

qint64 Entity::nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString Entity::textForm(const OJson &v) {
  if (v.is_string()) return q(v.get<std::string>());
  return jsonutil::dump(v);
}

Entity::Entity(const QString &version_, const NewArgs &a) {
  title = a.title;
  id = a.id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : a.id;
  version = version_;
  status = a.status;
  isSecret = a.isSecret;
  parent = a.parent;
  content = QStringLiteral("\n\n");
  createTime = updateTime = nowMs();
}

Entity Entity::fromJson(const OJson &obj, const QString &version_, const QString &id_, int status_) {
  if (!obj.is_object()) throw EntityFormatError("a note record must be an object");
  Entity e;
  e.version = version_;
  e.id = id_;
  e.status = status_;
  // An absent or null title or summary reads as "".
  if (const OJson *v = given(obj, "title")) e.title = textForm(*v);
  if (const OJson *v = given(obj, "summary")) e.summary = textForm(*v);
  e.createTime = parseTime(obj, "createTime");
  e.updateTime = parseTime(obj, "updateTime");
  e.width = readSize(obj, "width", kDefaultWidth);
  e.height = readSize(obj, "height", kDefaultHeight);
  e.isSecret = readFlag(obj, "isSecret");
  e.isShowBg = readFlag(obj, "isShowBg");
  auto textOf = [&](const char *key) {
    auto it = obj.find(key);
    return it == obj.end() ? QString() : nullToEmpty(textForm(*it));
  };
  e.parent = textOf("parent");
  e.askParentId = textOf("askParentId");
  e.bgFilePath = textOf("bgFilePath");
  e.flowChartContent = textOf("flowChartContent");
  e.mindMapContent = textOf("mindMapContent");
  if (const OJson *v = given(obj, "content")) e.content = textForm(*v);
  if (const OJson *v = given(obj, "tags")) {
    if (!v->is_array()) throw EntityFormatError("\"tags\" must be a list");
    for (const auto &t : *v) {
      if (!t.is_string()) throw EntityFormatError("\"tags\" must hold texts");
      e.tags << q(t.get<std::string>());
    }
  }
  if (const OJson *v = given(obj, "messages")) e.messages = decodeListText(*v, "messages");
  if (const OJson *v = given(obj, "mode")) {
    if (!v->is_string()) throw EntityFormatError("\"mode\" must be a text");
    e.mode = q(v->get<std::string>());
  }
  if (const OJson *v = given(obj, "paint")) {
    for (const auto &item : decodeListText(*v, "paint")) e.paint << textForm(item);
  }
  if (const OJson *v = given(obj, "children")) {
    if (!v->is_array()) throw EntityFormatError("\"children\" must be a list");
    for (const auto &c : *v) e.children << textForm(c);
  }
  return e;
}

QString Entity::summaryOf(const QString &content) {
  QString flat = content;
  flat.remove(QLatin1Char('\n'));
  if (flat.size() <= kSummaryLength) return flat;
  int n = kSummaryLength;
  if (flat.at(n - 1).isHighSurrogate()) --n;
  return flat.left(n);
}

void Entity::update(const Update &u) {
  if (u.title) title = *u.title;
  if (u.summary) summary = *u.summary;
  if (u.mode) mode = *u.mode;
  if (u.content) {
    content = *u.content;
    summary = summaryOf(*u.content);
  }
  if (u.tags) tags = *u.tags;
  if (u.messages) messages = *u.messages;
  if (u.children) children = *u.children;
  if (u.paint) paint = *u.paint;
  if (u.parent) parent = *u.parent;
  if (u.askParentId) askParentId = *u.askParentId;
  if (u.bgFilePath) bgFilePath = *u.bgFilePath;
  if (u.mindMapContent) mindMapContent = *u.mindMapContent;
  if (u.flowChartContent) flowChartContent = *u.flowChartContent;
  if (u.height) height = *u.height == 0 ? kDefaultHeight : *u.height;
  if (u.status) status = *u.status;
  if (u.isSecret) isSecret = *u.isSecret;
  if (u.isShowBg) isShowBg = *u.isShowBg;
  if (u.width) width = *u.width == 0 ? kDefaultWidth : *u.width;
  if (u.createTime) createTime = *u.createTime;
  updateTime = u.updateTime ? *u.updateTime : nowMs();
}

OJson Entity::toJson() const {
  OJson j = OJson::object();
  j["id"] = s(id);
  j["version"] = s(version);
  j["status"] = status;
  j["title"] = s(title);
  j["mode"] = s(mode);
  j["summary"] = s(summary);
  j["content"] = content ? OJson(s(*content)) : OJson(nullptr);
  j["paint"] = paintText(paint);
  j["height"] = height == 0 ? kDefaultHeight : height;
  j["isSecret"] = isSecret;
  j["isShowBg"] = isShowBg;
  j["width"] = width == 0 ? kDefaultWidth : width;
  j["createTime"] = std::to_string(createTime);
  j["updateTime"] = std::to_string(updateTime);
  j["tags"] = jsonutil::fromStringList(tags);
  j["messages"] = messages.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  j["children"] = jsonutil::fromStringList(children);
  j["parent"] = s(parent);
  j["askParentId"] = s(askParentId);
  j["bgFilePath"] = s(bgFilePath);
  j["mindMapContent"] = s(mindMapContent);
  j["flowChartContent"] = s(flowChartContent);
  return j;
}

OJson Entity::toSubJson() const {
  OJson j = OJson::object();
  j["id"] = s(id);
  j["version"] = s(version);
  j["status"] = status;
  j["title"] = s(title);
  j["summary"] = s(summary);
  j["isSecret"] = isSecret;
  j["isShowBg"] = isShowBg;
  j["tags"] = jsonutil::fromStringList(tags);
  j["parent"] = s(parent);
  j["askParentId"] = s(askParentId);
  j["children"] = jsonutil::fromStringList(children);
  j["createTime"] = std::to_string(createTime);
  j["updateTime"] = std::to_string(updateTime);
  return j;
}

bool Entity::subCacheMatches() const {
  const SubCache &c = subCache_;
  return c.valid && c.status == status && c.isSecret == isSecret && c.isShowBg == isShowBg &&
         c.createTime == createTime && c.updateTime == updateTime && c.id == id && c.version == version &&
         c.title == title && c.summary == summary && c.parent == parent && c.askParentId == askParentId &&
         c.tags == tags && c.children == children;
}

const std::string &Entity::subJsonText() const {
  if (!subCacheMatches()) {
    SubCache &c = subCache_;
    c.id = id;
    c.version = version;
    c.title = title;
    c.summary = summary;
    c.parent = parent;
    c.askParentId = askParentId;
    c.tags = tags;
    c.children = children;
    c.status = status;
    c.isSecret = isSecret;
    c.isShowBg = isShowBg;
    c.createTime = createTime;
    c.updateTime = updateTime;
    c.text = toSubJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    c.valid = true;
  }
  return subCache_.text;
}

QString Entity::filePathFor(const QString &id) {
  if (!file::isSafeId(id)) return QString();
  const QString rel = QStringLiteral("entity/") + id + QStringLiteral(".json");
  if (!file::isInside(file::localPath() + "/entity", file::localFile(rel))) return QString();
  return rel;
}

QString Entity::filePath() const { return filePathFor(id); }

bool Entity::save() {
  const QString path = filePath();
  if (path.isEmpty()) return false;
  if (width == 0) width = kDefaultWidth;
  if (content) {
    file::writeFile(path, jsonutil::dump(toJson()));
    return true;
  }
  const QString stored = file::readFile(path);
  if (stored == file::kReadError) return false;
  OJson obj = OJson::parse(stored.toStdString(), nullptr, false);
  if (!obj.is_object()) throw EntityFormatError("the note file " + path.toStdString() + " cannot be decoded");
  obj["status"] = status;
  obj["title"] = s(title);
  obj["summary"] = s(summary);
  obj["isSecret"] = isSecret;
  obj["isShowBg"] = isShowBg;
  obj["tags"] = jsonutil::fromStringList(tags);
  obj["parent"] = s(parent);
  obj["children"] = jsonutil::fromStringList(children);
  obj["askParentId"] = s(askParentId);
  obj["createTime"] = std::to_string(createTime);
  obj["updateTime"] = std::to_string(updateTime);
  file::writeFile(path, jsonutil::dump(obj));
  return true;
}

bool Entity::remove() const {
  const QString path = filePath();
  if (path.isEmpty()) return false;
  return file::removeFile(path);
}

void Entity::clearContent() {
  content.reset();
  mindMapContent.clear();
  flowChartContent.clear();
  paint.clear();
}

bool Entity::saveAsFile(const QString &name, const QString &extension) const {
  try {
    const QString base = name.isEmpty() ? title + QLatin1Char('-') + id : name;
    const QString text = QStringLiteral("# ") + title + QStringLiteral("\n\n") + content.value_or(QString());
    QString proposed = base + QLatin1Char('.') + extension;
    proposed.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    return !file::exportEntityOnPc(text, proposed).isEmpty();
  } catch (const std::exception &) {
    return false;
  }
}
