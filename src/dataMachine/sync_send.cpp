// Change sends: the reports of one note's change to the web service after the
// caller saved it locally. Each is one request; nothing is queued or retried,
// and a reply touches only the updateTime and file of its own note.
#include "dataMachine/sync_service.h"

#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QDateTime>


namespace {
const QString kSendStatus = QStringLiteral("status");

QVariantMap sendOk() { return {{kSendStatus, QStringLiteral("OK")}}; }
QVariantMap sendError(const QString &msg) { return {{kSendStatus, QStringLiteral("ERROR")}, {QStringLiteral("msg"), msg}}; }

// The body key of an attribute name; "" for a name that is none of them.
QString sendKeyOf(const QString &name) {
  static const QStringList names{"title", "parent", "askParentId", "bgFilePath", "flowChartContent",
                                 "mindMapContent", "height", "width"};
  if (!names.contains(name)) return {};
  return name == QLatin1String("parent") ? QStringLiteral("parentId") : name;
}

OJson sendValueOf(const QString &key, const QVariant &value) {
  if (value.isNull() || !value.isValid()) return nullptr;
  if (key == QLatin1String("height") || key == QLatin1String("width")) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? OJson(n) : OJson(nullptr);
  }
  return jsonutil::toStd(value.toString());
}
}  // namespace


void SyncService::takeSyncTime(const QString &id, const OJson &syncTime) {
  if (!syncTime.is_number_integer()) return;
  EntityPtr e = store_.getEntityById(id);
  if (!e) return;  // gone from memory: the time is dropped
  e->update({.updateTime = syncTime.get<qint64>()});
  // The note file alone: the row and the index follow with the next change.
  store_.apply({.notes = {e}, .place = StoreChange::Rows::keep, .index = StoreChange::Index::keep});
}

void SyncService::updateDockLineApi(const QString &id, LineKind kind, const LineChanges &changes, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  OJson items = OJson::array();
  if (kind == LineKind::contents) {
    const NoteCipher c = cipher();
    for (const LineChange &ch : changes) {
      QString text;
      try {
        text = ch.content ? c.paragraphForUpload(*ch.content) : QString();
      } catch (const std::exception &) {
        return answerLater(std::move(done), sendError(noSyncPassword()));
      }
      items.push_back({{"index", ch.index}, {"content", jsonutil::toStd(text)}});
    }
  } else {
    for (const LineChange &ch : changes)
      items.push_back({{"index", ch.index}, {"content", ch.content ? OJson(jsonutil::toStd(*ch.content)) : OJson(nullptr)}});
  }
  OJson body = {{"docId", jsonutil::toStd(id)}};
  body[kind == LineKind::contents ? "contents" : "paints"] = std::move(items);
  if (kind == LineKind::contents) noteSent(id);
  store_.webClient().post(QStringLiteral("/doc/line/save"), body, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::updateExtraApi(const QString &id, const QString &name, const QVariant &value, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  auto body = [id, key = sendKeyOf(name), value, time = QDateTime::currentMSecsSinceEpoch()] {
    OJson b = {{"docId", jsonutil::toStd(id)}, {"status", 0}, {"updateTime", time}};
    if (key.isEmpty()) b["width"] = nullptr;
    else b[jsonutil::toStd(key)] = sendValueOf(key, value);
    return QByteArray::fromStdString(b.dump());
  };
  auto send = [this, id, done = std::move(done)](QByteArray payload) {
    store_.webClient().postRaw(QStringLiteral("/doc/extra-save"), std::move(payload), this, [this, id, done](WebClient::RawReply raw) {
      const WebResult r = WebClient::decode(raw);
      if (!r.ok()) {
        if (done) done(sendError(r.failure->message));
        return;
      }
      // {"docs": [{"syncTime": n}, ...]}; anything else leaves the note as it is.
      const OJson &data = r.data;
      if (data.is_object()) {
        const auto docs = data.find("docs");
        if (docs != data.end() && docs->is_array() && !docs->empty() && docs->front().is_object()) {
          const auto t = docs->front().find("syncTime");
          if (t != docs->front().end()) takeSyncTime(id, *t);
        }
      }
      if (done) done(sendOk());
    });
  };
  // The body of a large layer is built off the window's thread.
  if (value.typeId() == QMetaType::QString && value.toString().size() >= kLargeSendChars) {
    jobs::start<QByteArray>({.pool = jobs::Pool::sync, .context = this}, [body](jobs::Job &) { return body(); },
                            std::move(send));
    return;
  }
  send(body());
}

namespace {
// The result of a send whose reply may carry "syncTime" in its data.
OJson sendSyncTimeOf(const OJson &data) {
  if (!data.is_object()) return nullptr;
  const auto t = data.find("syncTime");
  return t == data.end() ? OJson(nullptr) : *t;
}
}  // namespace

void SyncService::deleteDocApi(const QString &id, bool inBin, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  const OJson body = {{"docId", jsonutil::toStd(id)}, {"status", inBin ? 1 : 2}};
  store_.webClient().post(QStringLiteral("/doc/recycle/save"), body, this, [this, id, done = std::move(done)](const WebResult &r) {
    if (r.ok()) takeSyncTime(id, sendSyncTimeOf(r.data));
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::favDocApi(const QString &id, bool isFav, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  const OJson body = {{"docId", jsonutil::toStd(id)}, {"status", isFav ? 1 : 2}};
  store_.webClient().post(QStringLiteral("/doc/like/save"), body, this, [this, id, done = std::move(done)](const WebResult &r) {
    if (r.ok()) takeSyncTime(id, sendSyncTimeOf(r.data));
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::deleteForeverDocApi(const QStringList &ids, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  OJson list = OJson::array();
  for (const QString &id : ids) list.push_back(jsonutil::toStd(id));
  store_.webClient().post(QStringLiteral("/doc/delete"), OJson{{"docIds", list}}, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::docTagApi(const QString &id, const QString &tagName, int status, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  const OJson body = {{"docId", jsonutil::toStd(id)}, {"tagName", jsonutil::toStd(tagName)}, {"status", status}};
  store_.webClient().post(QStringLiteral("/tag/save"), body, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}
