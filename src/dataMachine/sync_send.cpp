// Change sends: the reports of one note's change to the web service after the
// caller saved it locally. Each is one request; nothing is queued or retried,
// and a reply touches only the updateTime and file of its own note.
#include "dataMachine/sync_service.h"

#include "dataMachine/machine.h"
#include "dataMachine/json_write.h"
#include "dataMachine/note_services.h"
#include "web/web_client.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

#include <limits>
#include <tuple>

Q_LOGGING_CATEGORY(lcSend, "dataMachine.send", QtWarningMsg)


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
  if (!store().getEntityById(id)) return;  // gone from memory: the time is dropped
  // The note file alone: the row and the index follow with the next change.
  store().apply({.updates = {{id, {.updateTime = syncTime.get<qint64>()}}},
                 .place = StoreChange::Rows::keep,
                 .index = StoreChange::Index::keep});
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
  services_.web().post(QStringLiteral("/doc/line/save"), body, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::updateExtraApi(const QString &id, const QString &name, const QVariant &value, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  // A diagram's text comes in UTF-8 and goes into the body as it is (escapes aside).
  const bool utf8 = value.typeId() == QMetaType::QByteArray;
  auto body = [id, key = sendKeyOf(name), value, utf8, time = QDateTime::currentMSecsSinceEpoch()] {
    OJson b = {{"docId", jsonutil::toStd(id)}, {"status", 0}, {"updateTime", time}};
    if (key.isEmpty()) b["width"] = nullptr;
    else if (!utf8) b[jsonutil::toStd(key)] = sendValueOf(key, value);
    QByteArray text = QByteArray::fromStdString(b.dump());
    if (utf8 && !key.isEmpty()) {
      const QByteArray v = value.toByteArray();
      text.chop(1);
      text += ",\"" + key.toUtf8() + "\":";
      jsonwrite::appendUtf8String(text, std::string_view(v.constData(), size_t(v.size())));
      text += '}';
    }
    return text;
  };
  auto send = [this, id, done = std::move(done)](QByteArray payload) {
    services_.web().postRaw(QStringLiteral("/doc/extra-save"), std::move(payload), this, [this, id, done](WebClient::RawReply raw) {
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
  if ((value.typeId() == QMetaType::QString && value.toString().size() >= kLargeSendChars) ||
      (utf8 && value.toByteArray().size() >= kLargeSendChars)) {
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
  services_.web().post(QStringLiteral("/doc/recycle/save"), body, this, [this, id, done = std::move(done)](const WebResult &r) {
    if (r.ok()) takeSyncTime(id, sendSyncTimeOf(r.data));
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::favDocApi(const QString &id, bool isFav, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  const OJson body = {{"docId", jsonutil::toStd(id)}, {"status", isFav ? 1 : 2}};
  services_.web().post(QStringLiteral("/doc/like/save"), body, this, [this, id, done = std::move(done)](const WebResult &r) {
    if (r.ok()) takeSyncTime(id, sendSyncTimeOf(r.data));
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::deleteForeverDocApi(const QStringList &ids, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  OJson list = OJson::array();
  for (const QString &id : ids) list.push_back(jsonutil::toStd(id));
  services_.web().post(QStringLiteral("/doc/delete"), OJson{{"docIds", list}}, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

void SyncService::docTagApi(const QString &id, const QString &tagName, int status, ResultDone done) {
  if (QVariantMap v = verifyCloud(); v.value(kSendStatus) != QLatin1String("OK")) return answerLater(std::move(done), v);
  const OJson body = {{"docId", jsonutil::toStd(id)}, {"tagName", jsonutil::toStd(tagName)}, {"status", status}};
  services_.web().post(QStringLiteral("/tag/save"), body, this, [done = std::move(done)](const WebResult &r) {
    if (done) done(r.ok() ? sendOk() : sendError(r.failure->message));
  });
}

namespace {
// One send of a note's unsent record.
struct UnsentSend {
  enum class Kind { lines, extra } kind = Kind::lines;
  LineKind lines = LineKind::contents;
  LineChanges changes;
  QString name;
  QVariant value;
};

// The line records of a part still standing in the note: a text that is the
// entry at its index now, or a removal past the end. Others are logged and
// dropped; false when the part is damaged.
bool standingLines(const OJson &part, const QStringList &now, const char *what, const QString &id, LineChanges &out) {
  if (!part.is_array()) return false;
  for (const OJson &item : part) {
    // [index, text or null] with what the service held there after them.
    if (!item.is_array() || item.size() < 2 || item.size() > 3 || !item[0].is_number_integer() || item[0].get<qint64>() < 0 ||
        item[0].get<qint64>() > std::numeric_limits<int>::max() || !(item[1].is_string() || item[1].is_null()))
      return false;
    const int index = item[0].get<int>();
    if (item[1].is_null()) {
      if (index < now.size()) {
        qCWarning(lcSend) << "unsent removal of" << what << index << "of note" << id << "no longer stands; ignored";
        continue;
      }
      out.append({index, std::nullopt});
      continue;
    }
    const QString text = jsonutil::fromStd(item[1].get<std::string>());
    if (index >= now.size() || now[index] != text) {
      qCWarning(lcSend) << "unsent" << what << index << "of note" << id << "no longer stands; ignored";
      continue;
    }
    out.append({index, text});
  }
  return true;
}

// The sends of a note's unsent record, checked against the note as it is;
// none when the record is damaged.
std::optional<QList<UnsentSend>> unsentSends(const Entity &note, const OJson &record) {
  if (!record.is_object()) return std::nullopt;
  QList<UnsentSend> out;
  const QStringList paragraphs = note.content.value_or(QString()).split(QStringLiteral("\n\n"));
  for (const auto &[key, kind, now] : {std::tuple{"contents", LineKind::contents, &paragraphs},
                                       std::tuple{"paints", LineKind::paints, &note.paint}}) {
    const auto it = record.find(key);
    if (it == record.end()) continue;
    UnsentSend send{.lines = kind};
    if (!standingLines(*it, *now, key, note.id, send.changes)) return std::nullopt;
    if (!send.changes.isEmpty()) out << send;
  }
  if (const auto it = record.find("title"); it != record.end()) {
    if (!it->is_string()) return std::nullopt;
    if (jsonutil::fromStd(it->get<std::string>()) == note.title)
      out << UnsentSend{.kind = UnsentSend::Kind::extra, .name = QStringLiteral("title"), .value = note.title};
    else
      qCWarning(lcSend) << "unsent title of note" << note.id << "no longer stands; ignored";
  }
  if (const auto it = record.find("layers"); it != record.end()) {
    if (!it->is_array()) return std::nullopt;
    for (const OJson &layer : *it) {
      if (layer == "FLOW")
        out << UnsentSend{.kind = UnsentSend::Kind::extra, .name = QStringLiteral("flowChartContent"), .value = note.flowChartContent};
      else if (layer == "MIND")
        out << UnsentSend{.kind = UnsentSend::Kind::extra, .name = QStringLiteral("mindMapContent"), .value = note.mindMapContent};
      else
        qCWarning(lcSend) << "unsent record of note" << note.id << "names no layer:" << layer.dump().c_str();
    }
  }
  return out;
}
}  // namespace

void SyncService::sendUnsent(ResultDone done) { sendUnsent(store().unsentIds(), std::move(done)); }

void SyncService::sendUnsent(const QStringList &ids, ResultDone done) {
  struct Walk {
    QStringList ids;
    ResultDone done;
    std::function<void()> next;
  };
  auto walk = std::make_shared<Walk>(Walk{.ids = ids, .done = std::move(done)});
  QPointer<SyncService> self(this);
  walk->next = [self, weak = std::weak_ptr<Walk>(walk)] {
    const std::shared_ptr<Walk> w = weak.lock();
    if (!w || !self) return;
    auto answered = [w](const QVariantMap &result) {
      if (result.value(kSendStatus) == QLatin1String("OK")) return w->next();
      if (ResultDone answer = std::move(w->done)) answer(result);
    };
    while (!w->ids.isEmpty() && self->store().unsent(w->ids.first()).is_null()) w->ids.removeFirst();
    if (w->ids.isEmpty()) {
      if (ResultDone answer = std::move(w->done)) answer(sendOk());
      return;
    }
    const QString id = w->ids.takeFirst();
    // A note that is gone has its record checked, logged and cleared there.
    if (!self->mergesUnsent(id)) return self->sendRecords({id}, answered);
    // The service's copy first, whatever its time; the changes are merged
    // into it and what it lacks then goes up (mergeBatch).
    self->exchangeNote(id, true, answered);
  };
  // Each note's answer holds the walk until the next.
  walk->next();
}

bool SyncService::mergesUnsent(const QString &id) {
  const ConstEntityPtr note = store().getEntityDetailById(id);
  return note && note->isContentLoaded() && note->status == 0 && !store().state().deletedList.contains(id);
}

void SyncService::sendRecords(const QStringList &ids, ResultDone done) {
  struct Run {
    QStringList ids;
    QList<UnsentSend> sends;
    QString id;
    ResultDone done;
    std::function<void()> next;
  };
  auto run = std::make_shared<Run>(Run{.ids = ids, .done = std::move(done)});
  QPointer<SyncService> self(this);
  run->next = [self, weak = std::weak_ptr<Run>(run)] {
    const std::shared_ptr<Run> r = weak.lock();
    if (!r || !self) return;
    auto finish = [r](const QVariantMap &result) {
      ResultDone answer = std::move(r->done);
      if (answer) answer(result);
    };
    if (r->sends.isEmpty()) {
      // The note's record went up whole.
      if (!r->id.isEmpty()) self->store().setUnsent(std::exchange(r->id, QString()), nullptr);
      while (r->sends.isEmpty() && !r->ids.isEmpty()) {
        const QString id = r->ids.takeFirst();
        const ConstEntityPtr note = self->store().getEntityDetailById(id);
        if (!note || !note->isContentLoaded() || note->status != 0 || self->store().state().deletedList.contains(id)) {
          qCWarning(lcSend) << "unsent record names a note that is gone:" << id << "; ignored";
          self->store().setUnsent(id, nullptr);
          continue;
        }
        const std::optional<QList<UnsentSend>> sends = unsentSends(*note, self->store().unsent(id));
        if (!sends) qCWarning(lcSend) << "unsent record of note" << id << "is damaged; ignored";
        if (!sends || sends->isEmpty()) {
          self->store().setUnsent(id, nullptr);
          continue;
        }
        r->id = id;
        r->sends = *sends;
      }
      if (r->sends.isEmpty()) return finish(sendOk());
    }
    const UnsentSend send = r->sends.takeFirst();
    auto answered = [r, finish](const QVariantMap &result) {
      // A failure keeps the record: it goes before the next exchange.
      if (result.value(kSendStatus) != QLatin1String("OK")) return finish(result);
      if (r->next) r->next();
    };
    if (send.kind == UnsentSend::Kind::lines) self->updateDockLineApi(r->id, send.lines, send.changes, answered);
    else self->updateExtraApi(r->id, send.name, send.value, answered);
  };
  // Each send's answer holds the run until the next.
  run->next();
}
