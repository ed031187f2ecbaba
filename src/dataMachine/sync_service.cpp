// The sync precondition, the full sync's web operations and the single-note
// exchange: the summary of every note, the batches of "/doc/list",
// "/doc/save" and the notes the service returns, handed to the store's merge.
// A reply is read whole before anything of it is merged; ids that cannot name
// a note, and notes that were not sent, are skipped. The run that strings the
// operations together is SyncRun.
#include "dataMachine/sync_service.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/cloud_files.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSync, "dataMachine.sync", QtWarningMsg)

namespace {
const QString kSyncStatus = QStringLiteral("status");
const QString kSyncMsg = QStringLiteral("msg");
QVariantMap syncError(const QString &msg) { return {{kSyncStatus, QStringLiteral("ERROR")}, {kSyncMsg, msg}}; }
bool syncOk(const QVariantMap &m) { return m.value(kSyncStatus) == QLatin1String("OK"); }
const QString &accountChangedText() {
  static const QString text = QStringLiteral("账号已变更，同步已停止");
  return text;
}
// The updateTime a deletion record stands for (no local version to keep).
constexpr qint64 kDeletion = -1;

// {"needSync": flag} of "/doc/check-user" and "/doc/check".
std::optional<bool> needSyncOf(const OJson &data) {
  if (!data.is_object()) return std::nullopt;
  const auto it = data.find("needSync");
  if (it == data.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The answer of "/doc/check-user" and "/doc/check": {"status": "OK", "isNeedUpdate"}.
WebClient::Done needSyncAnswer(SyncService::ResultDone done) {
  return [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done(syncError(r.failure->message));
    const std::optional<bool> need = needSyncOf(r.data);
    if (!need) return done(syncError(SyncService::syncServiceError()));
    done({{kSyncStatus, QStringLiteral("OK")}, {QStringLiteral("isNeedUpdate"), *need}});
  };
}

// One returned note as the store merges it: its texts decrypted.
ServiceNote serviceNote(const sync_records::ReturnedNote &n, const NoteCipher &cipher) {
  ServiceNote out{.id = n.docId, .status = n.status, .isFav = n.isFav};
  if (n.status == 2) return out;
  Entity::Update &u = out.update;
  if (n.status == 0) u.tags = n.tags;
  u.children = n.childs;
  u.title = n.title;
  u.status = n.status;
  u.isSecret = n.isSecret;
  u.askParentId = n.askParentId;
  u.bgFilePath = n.bgFilePath;
  u.mindMapContent = n.mindMapContent;
  u.flowChartContent = n.flowChartContent;
  if (n.contents) u.content = cipher.convertContentToString(*n.contents);
  else if (n.summary) u.summary = cipher.convertToString(*n.summary);
  if (n.paints) u.paint = NoteCipher::convertPaintToData(*n.paints);
  u.parent = n.parentId;
  u.height = n.height;
  u.width = n.width;
  u.createTime = n.createTime;
  u.updateTime = n.syncTime.value_or(Entity::nowMs());
  return out;
}
}  // namespace

SyncService::SyncService(NoteMachine &store) : QObject(&store), store_(store) {}

SyncService::~SyncService() = default;

const QString &SyncService::noSyncPassword() {
  static const QString text = QStringLiteral("请先在账号与同步页面设置同步密码，再使用云同步");
  return text;
}

QVariantMap SyncService::verifyCloud() const {
  if (!store_.account().userInfo().value(QStringLiteral("cloud")).toBool())
    return syncError(QStringLiteral("云同步未开启"));
  if (!hasSyncPassword()) return syncError(noSyncPassword());
  if (isKeyRefused()) return syncError(keyRefusedText());
  return {{kSyncStatus, QStringLiteral("OK")}, {kSyncMsg, QStringLiteral("验证通过")}};
}

bool SyncService::canSync() const { return syncOk(verifyCloud()); }

void SyncService::answerLater(ResultDone done, QVariantMap result) {
  if (!done) return;
  QTimer::singleShot(0, this, [done = std::move(done), result = std::move(result)] {
    guarded(lcSync, "web answer", [&] { done(result); });
  });
}

const QString &SyncService::syncServiceError() {
  static const QString text = QStringLiteral("服务异常");
  return text;
}

QString SyncService::accountKey() const {
  return store_.account().userInfo().value(QStringLiteral("phone")).toString() + QLatin1Char('\n') +
         store_.account().getToken();
}

void SyncService::setIsUpdating(bool flag) {
  if (isUpdating_ == flag) return;
  isUpdating_ = flag;
  emit statusChanged();
}

void SyncService::checkUpdateApi(ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  store_.webClient().post(QStringLiteral("/doc/check-user"), OJson{{"updateTime", store_.lastUpdateTime()}}, this,
             needSyncAnswer(std::move(done)));
}

qint64 SyncService::reportedTime(const Entity &e) const { return store_.isStockGuide(e) ? 0 : e.updateTime; }

OJson SyncService::checkAllBody() const {
  OJson docs = OJson::array();
  docs.get_ref<OJson::array_t &>().reserve(
      size_t(store_.allNoteList().size() + store_.recycleList().size() + store_.deletedList().size()));
  auto summary = [&](const QString &id, int status) {
    OJson item = OJson::object();
    item["docId"] = jsonutil::toStd(id);
    if (EntityPtr e = store_.entityMap().value(id)) item["updateTime"] = reportedTime(*e);
    else item["updateTime"] = nullptr;
    item["status"] = status;
    docs.push_back(std::move(item));
  };
  for (const QString &id : store_.allNoteList()) summary(id, 0);
  for (const QString &id : store_.recycleList()) summary(id, 1);
  for (const QString &id : store_.deletedList())
    docs.push_back(OJson{{"docId", jsonutil::toStd(id)}, {"updateTime", 0}, {"status", 2}});
  return OJson{{"docs", std::move(docs)}};
}

void SyncService::checkNotesUpdateApi(ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  store_.webClient().post(QStringLiteral("/doc/check-all"), checkAllBody(), this, [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done(syncError(r.failure->message));
    if (!r.data.is_array()) return done(syncError(syncServiceError()));
    QStringList ids;
    QSet<QString> seen;
    int position = 0;
    for (const OJson &item : r.data) {
      const auto id = item.is_object() ? item.find("id") : item.end();
      if (!item.is_object() || id == item.end() || !id->is_string()) {
        qCWarning(lcSync) << "check-all item" << position << "has no text id";
        return done(syncError(syncServiceError()));
      }
      const QString text = jsonutil::fromStd(id->get<std::string>());
      if (!file::isSafeId(text)) qCWarning(lcSync) << "check-all item" << position << "skipped: not a note id";
      else if (!seen.contains(text)) {
        seen.insert(text);
        ids << text;
      }
      ++position;
    }
    done({{kSyncStatus, QStringLiteral("OK")}, {QStringLiteral("docs"), ids}});
  });
}

void SyncService::getNotesNewApi(const QStringList &ids, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  const NoteCipher c = cipher();
  OJson docs = OJson::array();
  // What each sent note's record said: its updateTime, or kDeletion.
  QHash<QString, qint64> sent;
  for (const QString &id : ids) {
    if (!file::isSafeId(id) || sent.contains(id)) continue;
    if (store_.deletedList().contains(id)) {
      docs.push_back(sync_records::deletionRecord(id, true));
      sent.insert(id, kDeletion);
      continue;
    }
    if (id == store_.curEntityId()) emit aboutToExchange(id);
    const EntityPtr held = store_.entityMap().value(id);
    const bool wasLoaded = held && held->isContentLoaded();
    EntityPtr e = store_.getEntityDetailById(id);
    if (!e || e->status == 2) {
      docs.push_back(sync_records::deletionRecord(id, e != nullptr));
      sent.insert(id, kDeletion);
      continue;
    }
    docs.push_back(sync_records::uploadRecord(*e, store_.favList().contains(id), c, sync_records::Form::list));
    docs.back()["updateTime"] = reportedTime(*e);
    sent.insert(id, e->updateTime);
    // Read only for the record: the note gives its layers up again.
    if (!wasLoaded) store_.unloadNote(e);
  }
  store_.webClient().post(QStringLiteral("/doc/list"), OJson{{"docs", std::move(docs)}}, this,
             [this, sent, account = accountKey(), done = std::move(done)](const WebResult &r) {
               auto answer = [&](const QVariantMap &m) {
                 if (done) done(m);
               };
               // A failure while merging still answers: the run waiting for it ends.
               try {
                 if (!r.ok()) return answer(syncError(r.failure->message));
                 if (accountKey() != account) return answer(syncError(accountChangedText()));
                 const QVariantMap bad = syncError(syncServiceError());
                 if (!r.data.is_object()) return answer(bad);
                 // The whole reply first: merged whole or not at all.
                 std::optional<QStringList> tags;
                 std::optional<qint64> syncTime;
                 QList<sync_records::ReturnedNote> notes;
                 if (const auto it = r.data.find("tags"); it != r.data.end()) {
                   if (!it->is_array()) return answer(bad);
                   QStringList list;
                   for (const OJson &t : *it) {
                     if (!t.is_string()) return answer(bad);
                     list << jsonutil::fromStd(t.get<std::string>());
                   }
                   tags = list;
                 }
                 if (const auto it = r.data.find("syncTime"); it != r.data.end()) {
                   if (!it->is_number_integer()) return answer(bad);
                   syncTime = it->get<qint64>();
                 }
                 if (const auto it = r.data.find("docs"); it != r.data.end()) {
                   if (!it->is_array()) return answer(bad);
                   int position = 0;
                   for (const OJson &item : *it) {
                     QString why;
                     std::optional<sync_records::ReturnedNote> n = sync_records::readReturned(item, &why);
                     if (!n) {
                       qCWarning(lcSync).noquote() << "returned note" << position << "is malformed:" << why;
                       return answer(bad);
                     }
                     if (!sync_records::idsAreValid(*n))
                       qCWarning(lcSync) << "returned note" << position << "skipped: an id that cannot name a note";
                     else if (!sent.contains(n->docId))
                       qCWarning(lcSync) << "returned note" << position << "skipped: not sent in this batch";
                     else
                       notes << std::move(*n);
                     ++position;
                   }
                 }
                 ServiceMerge merge{.tags = tags, .syncTime = syncTime, .batch = true};
                 const NoteCipher key = cipher();
                 for (const sync_records::ReturnedNote &n : std::as_const(notes)) {
                   if (n.docId == store_.curEntityId()) emit aboutToExchange(n.docId);
                   const qint64 was = sent.value(n.docId);
                   if (EntityPtr e = store_.entityMap().value(n.docId); was != kDeletion && e && e->updateTime != was) {
                     qCInfo(lcSync) << "note" << n.docId << "was edited during the exchange: kept";
                     continue;
                   }
                   merge.notes << serviceNote(n, key);
                 }
                 const int failed = undecrypted(merge.notes);
                 const ServiceMerged merged = store_.mergeServiceNotes(merge);
                 if (merged.isCurrent || merged.openRemoved) emit openNoteMerged(store_.curEntityId());
                 if (failed > 0) {
                   refuseKey(failed);
                   return answer(syncError(keyRefusedText()));
                 }
                 answer({{kSyncStatus, QStringLiteral("OK")},
                         {QStringLiteral("isCurrentUpdate"), merged.isCurrent},
                         {QStringLiteral("merged"), merged.count}});
               } catch (const std::exception &e) {
                 qCWarning(lcSync) << "the batch failed while merging:" << e.what();
                 answer(syncError(syncServiceError()));
               }
             });
}

void SyncService::checkDockApi(const QString &id, qint64 updateTime, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  if (EntityPtr e = store_.entityMap().value(id); e && e->updateTime == updateTime) updateTime = reportedTime(*e);
  store_.webClient().post(QStringLiteral("/doc/check"), OJson{{"docId", jsonutil::toStd(id)}, {"updateTime", updateTime}}, this,
             needSyncAnswer(std::move(done)));
}

void SyncService::getDockNewApi(const QString &id, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  if (!file::isSafeId(id)) return answerLater(std::move(done), syncError(syncServiceError()));
  if (id == store_.curEntityId()) emit aboutToExchange(id);
  EntityPtr e = store_.getEntityDetailById(id);
  OJson record;
  qint64 sentTime = kDeletion;
  if (!e || e->status == 2) {
    record = sync_records::deletionRecord(id, e != nullptr);
  } else {
    record = sync_records::uploadRecord(*e, store_.favList().contains(id), cipher(), sync_records::Form::save);
    record["updateTime"] = reportedTime(*e);
    sentTime = e->updateTime;
  }
  store_.webClient().post(QStringLiteral("/doc/save"), record, this,
             [this, id, sentTime, account = accountKey(), done = std::move(done)](const WebResult &r) {
               auto answer = [&](const QVariantMap &m) {
                 if (done) done(m);
               };
               try {
                 if (!r.ok()) return answer(syncError(r.failure->message));
                 if (accountKey() != account) return answer(syncError(accountChangedText()));
                 QString why;
                 const std::optional<sync_records::ReturnedNote> n = sync_records::readReturned(r.data, &why);
                 if (!n) {
                   qCWarning(lcSync).noquote() << "the saved note is malformed:" << why;
                   return answer(syncError(syncServiceError()));
                 }
                 if (!sync_records::idsAreValid(*n) || n->docId != id) {
                   qCWarning(lcSync) << "the saved note skipped: another or an invalid id";
                   return answer(syncError(syncServiceError()));
                 }
                 if (id == store_.curEntityId()) emit aboutToExchange(id);
                 if (EntityPtr now = store_.entityMap().value(id); sentTime != kDeletion && now && now->updateTime != sentTime) {
                   qCInfo(lcSync) << "note" << id << "was edited during the exchange: kept";
                   return answer({{kSyncStatus, QStringLiteral("OK")}});
                 }
                 const QList<ServiceNote> notes{serviceNote(*n, cipher())};
                 const ServiceMerged merged = store_.mergeServiceNotes({.notes = notes});
                 if (merged.isCurrent || merged.openRemoved) emit openNoteMerged(store_.curEntityId());
                 if (const int failed = undecrypted(notes); failed > 0) {
                   refuseKey(failed);
                   return answer(syncError(keyRefusedText()));
                 }
                 answer({{kSyncStatus, QStringLiteral("OK")}});
               } catch (const std::exception &e) {
                 qCWarning(lcSync) << "the saved note failed while merging:" << e.what();
                 answer(syncError(syncServiceError()));
               }
             });
}
