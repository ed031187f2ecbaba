/*
 * Turns notes in memory into the JSON sent to the service, and the service's JSON into a structure
 * with checked types. On the way up the cipher is applied while the record is built, so no
 * separate encryption step is needed before sending. On the way back small field readers share one
 * convention, and readReturned joins their results, so one bad field refuses the whole note. The
 * form of the ids and the meaning of the status are not judged there; callers use idsAreValid and
 * knownStatus for that. Nothing is kept between calls.
 */
#include "dataMachine/sync_records.h"

#include "base/file.h"

namespace sync_records {
namespace {
using jsonutil::toStd;

// Starts as an array so that an empty list is written as [] and not as null.
OJson stringList(const QStringList &l) {
  OJson out = OJson::array();
  for (const QString &s : l) out.push_back(toStd(s));
  return out;
}

// Field readers: nullopt when absent; false when present with the wrong type.
template <class T> using Field = std::optional<T>;

// Expects an object, which readReturned makes sure of first. A JSON null counts as present with
// the wrong type; only readSize lets it pass.
bool readText(const OJson &j, const char *key, Field<QString> &out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  out = jsonutil::fromStd(it->get<std::string>());
  return true;
}

bool readText(const OJson &j, const char *key, Field<QByteArray> &out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  // The bytes are copied as they came, without a detour through QString.
  out = QByteArray::fromStdString(it->get_ref<const std::string &>());
  return true;
}

std::string utf8(const QByteArray &text) { return text.toStdString(); }

bool readFlag(const OJson &j, const char *key, Field<bool> &out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool readInteger(const OJson &j, const char *key, Field<qint64> &out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number_integer()) return false;
  // An unsigned value above the signed range would turn negative in the conversion:
  // 9223372036854775808 would be read as the lowest qint64.
  if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) return false;
  out = it->get<qint64>();
  return true;
}

bool readTexts(const OJson &j, const char *key, Field<QStringList> &out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array()) return false;
  QStringList list;
  list.reserve(qsizetype(it->size()));
  for (const OJson &v : *it) {
    if (!v.is_string()) return false;
    list << jsonutil::fromStd(v.get<std::string>());
  }
  // Assigned only after every item passed, so a wrong item leaves no partial list in the field.
  out = std::move(list);
  return true;
}

// "height"/"width": a decimal text; "", "null" or no number leaves the value.
bool readSize(const OJson &j, const char *key, Field<int> &out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (it->is_number_integer()) {
    // A value beyond qint64 wraps to a negative one and is dropped by the range test:
    // 18446744073709551615 becomes -1. An unusable size leaves the field absent and does not
    // refuse the note.
    const qint64 v = it->get<qint64>();
    if (v >= 0 && v <= std::numeric_limits<int>::max()) out = int(v);
    return true;
  }
  if (!it->is_string()) return false;
  bool ok = false;
  // " 120 " gives 120, while "12.5" and "-5" are ignored. A JSON number 12.5 is neither integer
  // nor text and does refuse the note.
  const int v = jsonutil::fromStd(it->get<std::string>()).trimmed().toInt(&ok);
  if (ok && v >= 0) out = v;
  return true;
}
}  // namespace

OJson uploadRecord(const Entity &e, bool isFav, const NoteCipher &cipher, Form form) {
  const bool list = form == Form::list;
  OJson r = OJson::object();
  r["docId"] = toStd(e.id);
  r["status"] = e.status;
  r["parentId"] = toStd(e.parent);
  r["isFav"] = isFav;
  r["title"] = toStd(e.title);
  r["isSecret"] = e.isSecret;
  r["askParentId"] = toStd(e.askParentId);
  r["bgFilePath"] = toStd(e.bgFilePath);
  // The two forms differ in the order of these fields, and a key takes its place when it is first
  // assigned, so the assignments cannot be merged.
  if (list) {
    r["flowChartContent"] = utf8(e.flowChartContent);
    r["mindMapContent"] = utf8(e.mindMapContent);
  } else {
    r["mindMapContent"] = utf8(e.mindMapContent);
    r["flowChartContent"] = utf8(e.flowChartContent);
  }
  r["summary"] = toStd(cipher.secretSummary(e.summary));
  r["contents"] = paragraph_items::toJson(cipher.convertContent(e.content));
  // convertPaint is static and gets no key, which is why strokes go up unencrypted.
  r["paints"] = paragraph_items::toJson(NoteCipher::convertPaint(e.paint));
  if (list) {
    // A height of 600 is sent as "600" in the list form and as 600 in the save form.
    r["height"] = toStd(QString::number(e.height));
    r["width"] = toStd(QString::number(e.width));
  } else {
    r["height"] = e.height;
    r["width"] = e.width;
  }
  r["createTime"] = e.createTime;
  r["updateTime"] = e.updateTime;
  r["tags"] = stringList(e.tags);
  return r;
}

// The password probe also uses this record, with isExit false, to ask for notes, so a change here
// alters that request too.
OJson deletionRecord(const QString &id, bool isExit) {
  return OJson{{"docId", toStd(id)}, {"isExit", isExit ? 1 : 0}, {"updateTime", 0}, {"status", 2}};
}

std::optional<ReturnedNote> readReturned(const OJson &j, QString *error) {
  auto fail = [&](const QString &why) -> std::optional<ReturnedNote> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!j.is_object()) return fail(QStringLiteral("not an object"));
  ReturnedNote n;
  Field<QString> docId, parentId;
  Field<qint64> status;
  if (!readText(j, "docId", docId) || !docId) return fail(QStringLiteral("no text \"docId\""));
  if (!readInteger(j, "status", status) || !status) return fail(QStringLiteral("no integer \"status\""));
  // Checked while still 64 bits wide: narrowed first, 4294967296 would become 0 and pass for a
  // live note.
  if (*status < std::numeric_limits<int>::min() || *status > std::numeric_limits<int>::max())
    return fail(QStringLiteral("status %1").arg(*status));
  if (!readText(j, "parentId", parentId) || !parentId) return fail(QStringLiteral("no text \"parentId\""));
  n.docId = *docId;
  n.status = int(*status);
  // The top level is "0" on the wire and empty here, so idsAreValid can let an empty parent
  // through.
  n.parentId = *parentId == QLatin1String("0") ? QString() : *parentId;
  // Reading stops at the first wrong type, and the error does not name the field.
  bool ok = readTexts(j, "childs", n.childs) && readTexts(j, "tags", n.tags) && readFlag(j, "isFav", n.isFav) &&
            readFlag(j, "isSecret", n.isSecret) && readText(j, "title", n.title) &&
            readText(j, "askParentId", n.askParentId) && readText(j, "bgFilePath", n.bgFilePath) &&
            readText(j, "mindMapContent", n.mindMapContent) && readText(j, "flowChartContent", n.flowChartContent) &&
            readText(j, "summary", n.summary) && readSize(j, "height", n.height) && readSize(j, "width", n.width) &&
            readInteger(j, "syncTime", n.syncTime) && readInteger(j, "createTime", n.createTime);
  if (!ok) return fail(QStringLiteral("a field of the wrong type"));
  QString why;
  if (const auto it = j.find("contents"); it != j.end()) {
    n.contents = paragraph_items::readContents(*it, &why);
    // No value here means unreadable contents, not absent ones, so the note is refused; otherwise
    // a merge would take the field as not sent.
    if (!n.contents) return fail(QStringLiteral("contents: ") + why);
  }
  if (const auto it = j.find("paints"); it != j.end()) {
    n.paints = paragraph_items::readPaints(*it, &why);
    if (!n.paints) return fail(QStringLiteral("paints: ") + why);
  }
  return n;
}

// A missing child list passes, but one bad id in a present list rejects the note.
bool idsAreValid(const ReturnedNote &note) {
  if (!file::isSafeId(note.docId)) return false;
  if (!note.parentId.isEmpty() && !file::isSafeId(note.parentId)) return false;
  if (note.childs)
    for (const QString &c : *note.childs)
      if (!file::isSafeId(c)) return false;
  return true;
}

}  // namespace sync_records
