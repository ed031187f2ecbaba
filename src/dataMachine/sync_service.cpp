// The sync precondition, the full sync's web operations and the single-note
// exchange: the summary of every note, the batches of "/doc/list",
// "/doc/save" and the notes the service returns, handed to the store's merge.
// A batch's notes are read and encrypted, and its reply decoded, checked,
// decrypted and merged into file texts, on jobs (sync_batch.h); the window's
// thread hands the merged records to the store's merge. The run that strings the
// operations together is SyncRun.
#include "dataMachine/sync_service.h"
#include "dataMachine/unsent_merge.h"


#include "base/file.h"
#include "base/guarded.h"
#include "base/storage.h"
#include "dataMachine/cloud_files.h"
#include "base/job.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "dataMachine/sync_batch.h"
#include "web/web_client.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

// Answers whether cloud sync may run, asks the service what has changed and exchanges notes with
// it. A whole-batch and a single-note exchange share one path: a Batch is made, the upload is
// built on a job, then sendBatch, replyRead and mergeBatch each take it a step further, with
// another job between them. Since the user can edit, sign out or change the password during those
// jobs, the steps compare the present account, key or note times with what the Batch recorded.
// Unsent local changes are worked into the service's notes just before the store merges them.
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
using sync_batch::kDeletion;

// {"needSync": flag} of "/doc/check-user" and "/doc/check".
std::optional<bool> needSyncOf(const OJson &data) {
  if (!data.is_object()) return std::nullopt;
  const auto it = data.find("needSync");
  // Only a real boolean counts: {"needSync": 1} gives no value, which needSyncAnswer reports as a
  // service error and not as "no update needed".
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

}  // namespace

// The state of one exchange, shared by the callbacks that carry it from step to step. Account,
// cipher and done are set at the start, sendBatch fills sent, bases and serials from the upload,
// and replyRead fills tags, syncTime and notes. A later step must not read a field before the step
// that fills it has run.
struct SyncService::Batch {
  QString account;
  NoteCipher cipher;
  ResultDone done;
  // By note id, the time mergeBatch compares with the note's present updateTime to notice an edit
  // made meanwhile, or kDeletion for an id sent as deleted.
  QHash<QString, qint64> sent;
  QHash<QString, std::shared_ptr<const Entity>> bases;
  QHash<QString, quint64> serials;
  std::optional<QStringList> tags;
  std::optional<qint64> syncTime;
  QList<ServiceNote> notes;
  // The id of a single-note exchange ("/doc/save"); none for a batch.
  std::optional<QString> saved;
  // The exchange fetches the service's copy to merge unsent changes into;
  // the answer waits for what the service lacks of the merge to go up.
  bool fetch = false;
};

SyncService::SyncService(NoteServices &services) : QObject(&services), services_(services) {}

SyncService::~SyncService() = default;

const QString &SyncService::noSyncPassword() {
  static const QString text = QStringLiteral("请先在账号与同步页面设置同步密码，再使用云同步");
  return text;
}

// Looks only at local state and sends nothing. The first check that fails gives the text, so with
// the cloud switched off and no password set the user reads about the cloud switch. Callers that
// go through jobs ask again before sending, as the answer can change in between.
QVariantMap SyncService::verifyCloud() const {
  if (!services_.account().userInfo().value(QStringLiteral("cloud")).toBool())
    return syncError(QStringLiteral("云同步未开启"));
  if (!hasSyncPassword()) return syncError(noSyncPassword());
  if (isKeyRefused()) return syncError(keyRefusedText());
  if (!isKeyChecked()) return syncError(keyUncheckedText());
  // Nothing is read for the service, sent or merged while the data folder moves.
  if (file::isMovingStorage()) return syncError(QStringLiteral("数据文件夹正在移动，同步已暂停"));
  return {{kSyncStatus, QStringLiteral("OK")}, {kSyncMsg, QStringLiteral("验证通过")}};
}

bool SyncService::canSync() const { return syncOk(verifyCloud()); }

// Goes through a zero timer so that a refusal, like a web reply, reaches the caller after its own
// call has returned; code that runs after the call can rely on done not having run yet. The timer
// is bound to this service, so the answer is dropped if the service is destroyed first.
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

// Identifies the sign-in, not just the user: a new token for the same phone makes a different key,
// and an exchange begun under the old one stops. The newline keeps the two parts apart, as "12"
// with "3" and "1" with "23" would otherwise join to the same text.
QString SyncService::accountKey() const {
  return services_.account().userInfo().value(QStringLiteral("phone")).toString() + QLatin1Char('\n') +
         services_.account().getToken();
}

void SyncService::setIsUpdating(bool flag) {
  if (isUpdating_ == flag) return;
  isUpdating_ = flag;
  emit statusChanged();
}

void SyncService::checkUpdateApi(ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  services_.web().post(QStringLiteral("/doc/check-user"), OJson{{"updateTime", store().state().lastUpdateTime}}, this,
             needSyncAnswer(std::move(done)));
}

// A stock guide is reported with time 0 whatever its own updateTime, so a local time of, say, 5000
// cannot make it look newer than the service's copy.
qint64 SyncService::reportedTime(const Entity &e) const { return store().guides().isStock(e) ? 0 : e.updateTime; }

// Builds one entry per id with its status: 0 for the note list, 1 for the recycle list, 2 for the
// deleted list. The lists are not compared with each other, so an id standing in two of them would
// be sent twice.
OJson SyncService::checkAllBody() const {
  OJson docs = OJson::array();
  docs.get_ref<OJson::array_t &>().reserve(
      size_t(store().state().allNoteList.size() + store().state().recycleList.size() + store().state().deletedList.size()));
  auto summary = [&](const QString &id, int status) {
    OJson item = OJson::object();
    item["docId"] = jsonutil::toStd(id);
    // An id that is listed but has no entity in memory still goes out, with a null time, so the
    // service hears of it.
    if (ConstEntityPtr e = store().state().entityMap.value(id)) item["updateTime"] = reportedTime(*e);
    else item["updateTime"] = nullptr;
    item["status"] = status;
    docs.push_back(std::move(item));
  };
  for (const QString &id : store().state().allNoteList) summary(id, 0);
  for (const QString &id : store().state().recycleList) summary(id, 1);
  for (const QString &id : store().state().deletedList)
    docs.push_back(OJson{{"docId", jsonutil::toStd(id)}, {"updateTime", 0}, {"status", 2}});
  return OJson{{"docs", std::move(docs)}};
}

// Turns the reply into a list of ids in the service's order, each kept once: a, b, a gives a, b.
// An item without a text id fails the whole answer, while an id that isSafeId rejects is logged
// and left out alone.
void SyncService::checkNotesUpdateApi(ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  services_.web().post(QStringLiteral("/doc/check-all"), checkAllBody(), this, [done = std::move(done)](const WebResult &r) {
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
  // The notes as the store holds them now; read and encrypted on a job.
  QList<sync_batch::Item> items;
  QSet<QString> seen;
  for (const QString &id : ids) {
    if (!file::isSafeId(id) || seen.contains(id)) continue;
    seen.insert(id);
    // Tested before the note is looked up: an id on the deleted list goes up as a deletion only,
    // with no source to read.
    if (store().state().deletedList.contains(id)) {
      items << sync_batch::Item{.id = id, .deleted = true};
      continue;
    }
    // Must come before the entity and the exchange source are fetched, so that what a directly
    // connected handler stores for the open note is part of the upload.
    if (id == store().state().curEntityId) emit aboutToExchange(id);
    const ConstEntityPtr held = store().state().entityMap.value(id);
    // Changes still unsent (made during this run) are merged into the
    // service's copy (keepUnsent), never sent as a newer whole note.
    items << sync_batch::Item{.id = id,
                              .isFav = store().state().favList.contains(id),
                              .serviceWins = (held && store().guides().isStock(*held)) || !store().unsent(id).is_null(),
                              .source = store().exchangeSource(id)};
  }
  auto batch = std::make_shared<Batch>(Batch{.account = accountKey(), .cipher = cipher(), .done = std::move(done)});
  jobs::start<sync_batch::Upload>(
      {.pool = jobs::Pool::sync, .context = this},
      [items = std::move(items), cipher = batch->cipher](jobs::Job &) { return sync_batch::buildUpload(items, cipher); },
      [this, batch](sync_batch::Upload upload) { batchStep(batch, "batch upload", [&] { sendBatch(batch, std::move(upload)); }); });
}

// Each callback of an exchange wraps its work in this, because an exception there would otherwise
// leave the caller waiting for good. If the step had already answered before it threw, the second
// answer does nothing, since answerBatch has emptied done.
void SyncService::batchStep(const std::shared_ptr<Batch> &batch, const char *what, const std::function<void()> &step) {
  // A failure at any step still answers: the run waiting for it ends.
  try {
    step();
  } catch (const std::exception &e) {
    qCWarning(lcSync) << what << "failed:" << e.what();
    answerBatch(batch, syncError(syncServiceError()));
  }
}

void SyncService::answerBatch(const std::shared_ptr<Batch> &batch, const QVariantMap &result) {
  // The callback is taken out of the batch before it is called, so it runs at most once, even if
  // it leads back here or a later step fails.
  if (ResultDone done = std::exchange(batch->done, {})) guarded(lcSync, "batch answer", [&] { done(result); });
}

void SyncService::sendBatch(const std::shared_ptr<Batch> &batch, sync_batch::Upload upload) {
  // The upload was built for the account recorded at the start; posting it after another sign-in
  // would put one account's notes into another.
  if (accountKey() != batch->account) return answerBatch(batch, syncError(accountChangedText()));
  if (upload.error) {
    qCWarning(lcSync).noquote() << "the batch could not be made:" << *upload.error;
    return answerBatch(batch, syncError(syncServiceError()));
  }
  // The key was refused (or another set) while the notes were read: nothing goes up.
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerBatch(batch, v);
  // verifyCloud alone is not enough: a new password that has been checked passes it, yet the notes
  // in this upload were encrypted with the former key.
  if (batch->cipher.key() != syncKey()) return answerBatch(batch, syncError(QStringLiteral("同步密码已更改，同步已停止")));
  batch->sent = std::move(upload.sent);
  batch->bases = std::move(upload.bases);
  batch->serials = std::move(upload.serials);
  for (auto it = batch->sent.cbegin(); it != batch->sent.cend(); ++it)
    if (it.value() != sync_batch::kDeletion) noteSent(it.key());
  // Read as it arrives: each returned note checked and decrypted on a job as it ends.
  const sync_batch::Limits defaults;
  // Either limit can be overridden alone, and zero or less means the default: a pair of 0 and 5000
  // keeps the default reply size and caps the text at 5000 bytes.
  const qint64 replyBytes = replyLimits_.first > 0 ? replyLimits_.first : defaults.replyBytes;
  const qint64 textBytes = replyLimits_.second > 0 ? replyLimits_.second : defaults.textBytes;
  auto reader = batch->saved ? std::make_shared<sync_batch::ReplyReader>(*batch->saved, batch->cipher, textBytes)
                             : std::make_shared<sync_batch::ReplyReader>(batch->sent, batch->cipher, textBytes);
  services_.web().postStreamed(
      batch->saved ? QStringLiteral("/doc/save") : QStringLiteral("/doc/list"), std::move(upload.body), this, reader,
      jobs::Pool::sync,
      [this, batch, reader](WebClient::RawReply raw) {
        // The reader took in the reply as it streamed; asking for its result on a second job keeps
        // that work off the window's thread. Both lambdas hold the reader, which keeps it alive
        // until then.
        jobs::start<sync_batch::Reply>(
            {.pool = jobs::Pool::sync, .context = this},
            [reader, raw = std::move(raw)](jobs::Job &) { return reader->result(raw); },
            [this, batch](sync_batch::Reply reply) {
              batchStep(batch, "batch reply", [&] { replyRead(batch, std::move(reply)); });
            });
      },
      replyBytes);
}

void SyncService::replyRead(const std::shared_ptr<Batch> &batch, sync_batch::Reply reply) {
  if (reply.failure) return answerBatch(batch, syncError(reply.failure->message));
  if (accountKey() != batch->account) return answerBatch(batch, syncError(accountChangedText()));
  if (reply.malformed) return answerBatch(batch, syncError(syncServiceError()));
  if (!reply.cutTitles.isEmpty())
    store().reportNotice(QStringLiteral("同步的%1篇笔记标题超过 %2 个字符，已截断保存").arg(reply.cutTitles.size()).arg(Entity::kMaxTitleLength));
  // The merges of live and recycled notes are made on a job, over the tree as it is now.
  QList<sync_batch::MergeInput> inputs;
  // Runs before the notes are moved into the batch below and copies each one it needs. Notes with
  // status 2 are deletions with nothing to merge, so mergeBatch takes them as they came. An id
  // without a base or serial gets a null pointer or 0.
  for (ServiceNote &n : reply.notes) {
    if (n.status == 2) continue;
    inputs << sync_batch::MergeInput{.note = n, .update = store().serviceUpdate(n), .base = batch->bases.value(n.id),
                                     .serial = batch->serials.value(n.id)};
  }
  batch->tags = std::move(reply.tags);
  batch->syncTime = reply.syncTime;
  batch->notes = std::move(reply.notes);
  jobs::start<QList<ServiceNote>>(
      {.pool = jobs::Pool::sync, .context = this},
      [inputs = std::move(inputs), limit = store().files().noteFileLimit()](jobs::Job &) {
        return sync_batch::prepareMerges(inputs, limit);
      },
      [this, batch](QList<ServiceNote> prepared) {
        batchStep(batch, "batch merge", [&] { mergeBatch(batch, std::move(prepared)); });
      });
}

// Follows the order of the reply and swaps in the prepared version of a note where there is one.
// If any note could not be decrypted, the unsent records stay untouched, the store still receives
// the merge, and then the key is refused and the answer is an error.
void SyncService::mergeBatch(const std::shared_ptr<Batch> &batch, QList<ServiceNote> prepared) {
  if (accountKey() != batch->account) return answerBatch(batch, syncError(accountChangedText()));
  QHash<QString, ServiceNote> byId;
  for (ServiceNote &n : prepared) byId.insert(n.id, std::move(n));
  ServiceMerge merge{.tags = batch->tags, .syncTime = batch->syncTime, .batch = !batch->saved};
  for (const ServiceNote &n : std::as_const(batch->notes)) {
    // Emitted before the times are compared, so that an edit the handler stores at once changes
    // updateTime and is noticed below.
    if (n.id == store().state().curEntityId) emit aboutToExchange(n.id);
    const qint64 was = batch->sent.value(n.id);
    // A note sent with time 1000 that now has 1500 was edited meanwhile, and the service's copy is
    // left out so it cannot replace the edit. A returned id that was not sent compares as 0. Ids
    // sent as deletions skip the test.
    if (ConstEntityPtr e = store().state().entityMap.value(n.id); was != sync_batch::kDeletion && e && e->updateTime != was) {
      qCInfo(lcSync) << "note" << n.id << "was edited during the exchange: kept";
      continue;
    }
    merge.notes << (n.status == 2 ? n : byId.value(n.id, n));
  }
  const int failed = undecrypted(merge.notes);
  QStringList kept;
  // Has to precede the store's merge: keepUnsent reads the local note as it was and rewrites the
  // update that the merge then applies.
  if (failed == 0)
    for (ServiceNote &n : merge.notes)
      if (keepUnsent(n)) kept << n.id;
  const ServiceMerged merged = store().mergeServiceNotes(merge);
  // What the service lacks of them goes up now; a failure keeps the record.
  if (!kept.isEmpty() && !batch->fetch) sendRecords(kept, nullptr);
  if (merged.isCurrent || merged.openRemoved) emit openNoteMerged(store().state().curEntityId);
  if (failed > 0) {
    QStringList sent;
    for (auto it = batch->sent.cbegin(); it != batch->sent.cend(); ++it)
      if (it.value() != sync_batch::kDeletion) sent << it.key();
    refuseKey(failed, sent);
    return answerBatch(batch, syncError(keyRefusedText()));
  }
  // sendRecords checks each record against the note in the store, so it can only run after the
  // merge; before it, merged lines would be dropped as no longer standing. With nothing kept it
  // answers OK at once.
  if (batch->fetch) return sendRecords(kept, [this, batch](const QVariantMap &sent) { answerBatch(batch, sent); });
  if (batch->saved) return answerBatch(batch, {{kSyncStatus, QStringLiteral("OK")}});
  answerBatch(batch, {{kSyncStatus, QStringLiteral("OK")},
                      {QStringLiteral("isCurrentUpdate"), merged.isCurrent},
                      {QStringLiteral("merged"), merged.count}});
}

// Puts the local unsent changes into the service's update and replaces the stored record with what
// the service still lacks. Returns true if something is left to send. A deletion, a note without a
// record or one whose content is not loaded is left as it is, with its record.
bool SyncService::keepUnsent(ServiceNote &note) {
  const OJson record = store().unsent(note.id);
  if (note.status == 2 || !record.is_object()) return false;
  const ConstEntityPtr local = store().getEntityDetailById(note.id);
  if (!local || !local->isContentLoaded()) return false;
  Entity::Update &u = note.update;
  OJson now = OJson::object();
  const QString sep = QStringLiteral("\n\n");
  auto lines = [&](const char *key, const QStringList &mine, std::optional<QStringList> theirs) -> std::optional<QStringList> {
    const auto it = record.find(key);
    if (it == record.end()) return theirs;
    // The service's copy came without them: the local ones stand, still unsent.
    if (!theirs) {
      now[key] = *it;
      return theirs;
    }
    const unsent_merge::Lines m = unsent_merge::merge(*theirs, mine, *it);
    if (m.keptBeside > 0)
      qCInfo(lcSync) << "note" << note.id << ":" << m.keptBeside << key << "changed on both sides, the local ones kept beside";
    // The record is made anew by comparing the merged lines with the service's, as the old one
    // describes the note before the merge. Lines the service already has thus need no sending.
    if (OJson r = unsent_merge::recordsFrom(m.lines, *theirs); !r.empty()) now[key] = std::move(r);
    return m.lines;
  };
  // Paragraphs are separated by a blank line, and split and join must use the same separator to
  // restore the text: "a\n\nb" becomes a and b and back again. Empty content gives one empty
  // paragraph, not none.
  if (const auto c = lines("contents", local->content.value_or(QString()).split(sep),
                           u.content ? std::optional(u.content->split(sep)) : std::nullopt))
    u.content = c->join(sep);
  u.paint = lines("paints", local->paint, u.paint);
  // A title or diagram changed here stays, and goes up after the merge.
  if (const auto t = record.find("title"); t != record.end() && t->is_string() &&
                                           jsonutil::fromStd(t->get<std::string>()) == local->title) {
    // With "B" recorded and still the local title, a service title "A" is replaced by "B" and the
    // record kept; if the service has "B" too, the record is dropped. If the local title is no
    // longer the recorded one, the service's title stands.
    if (u.title != local->title) now["title"] = *t;
    u.title = local->title;
  }
  if (const auto layers = record.find("layers"); layers != record.end() && layers->is_array()) {
    OJson names = OJson::array();
    for (const OJson &name : *layers) {
      // Any name but "FLOW" selects the mind map here, so the name test below must come before the
      // write. A diagram absent from the service's copy differs even from an empty local one and
      // is therefore sent.
      std::optional<QByteArray> &theirs = name == "FLOW" ? u.flowChartContent : u.mindMapContent;
      const QByteArray &mine = name == "FLOW" ? local->flowChartContent : local->mindMapContent;
      if ((name != "FLOW" && name != "MIND") || theirs == mine) continue;
      theirs = mine;
      names.push_back(name);
    }
    if (!names.empty()) now["layers"] = std::move(names);
  }
  // The merge is made from the update.
  note.prepared.reset();
  store().setUnsent(note.id, now);
  return !now.empty();
}

void SyncService::checkNoteVersion(const QString &id, qint64 updateTime, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  // A caller passing the time of the note in memory gets it swapped for the reported one, so a
  // stock guide is asked about with 0. Any other time goes out as given.
  if (ConstEntityPtr e = store().state().entityMap.value(id); e && e->updateTime == updateTime) updateTime = reportedTime(*e);
  services_.web().post(QStringLiteral("/doc/check"), OJson{{"docId", jsonutil::toStd(id)}, {"updateTime", updateTime}}, this,
             needSyncAnswer(std::move(done)));
}

void SyncService::getDockNewApi(const QString &id, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  if (!file::isSafeId(id)) return answerLater(std::move(done), syncError(syncServiceError()));
  // A note with changes stored but not sent is merged with the service's
  // copy, whatever the times say, so neither side's changes are replaced.
  if (!store().unsent(id).is_null()) {
    // Taken before sendUnsent, which makes the same test to choose its path. If true, that call
    // already exchanges the note and its result is the answer; if false, it only clears the record
    // and the plain exchange must still follow.
    const bool merges = mergesUnsent(id);
    QPointer<SyncService> self(this);
    return sendUnsent({id}, [self, id, merges, done = std::move(done)](const QVariantMap &sent) mutable {
      if (!syncOk(sent)) qCInfo(lcSync) << "unsent changes of note" << id << "not taken:" << sent.value("msg").toString();
      // A note that is gone had its record cleared and is exchanged as it stands.
      if (merges || !self) {
        if (done) done(sent);
        return;
      }
      self->exchangeNote(id, false, std::move(done));
    });
  }
  exchangeNote(id, false, std::move(done));
}

// Does not check the sync precondition itself; sendBatch does so before anything goes up. With
// fetch set, the service's copy wins whatever the times say, so unsent changes can be merged into
// it, and the answer waits until they have been sent.
void SyncService::exchangeNote(const QString &id, bool fetch, ResultDone done) {
  if (id == store().state().curEntityId) emit aboutToExchange(id);
  // Read and encrypted on a job, as a batch's notes; the reply merged likewise.
  const ConstEntityPtr held = store().state().entityMap.value(id);
  const QList<sync_batch::Item> items{{.id = id,
                                       .isFav = store().state().favList.contains(id),
                                       .serviceWins = fetch || (held && store().guides().isStock(*held)),
                                       .source = store().exchangeSource(id)}};
  // Setting saved is what makes this a single-note exchange: sendBatch then posts to "/doc/save"
  // with a reader for this id, and mergeBatch tells the store that it is no batch.
  auto batch = std::make_shared<Batch>(
      Batch{.account = accountKey(), .cipher = cipher(), .done = std::move(done), .saved = id, .fetch = fetch});
  jobs::start<sync_batch::Upload>(
      {.pool = jobs::Pool::sync, .context = this},
      [items, cipher = batch->cipher](jobs::Job &) { return sync_batch::buildUpload(items, cipher, sync_records::Form::save); },
      [this, batch](sync_batch::Upload upload) { batchStep(batch, "note upload", [&] { sendBatch(batch, std::move(upload)); }); });
}

NoteMachine &SyncService::store() const { return services_.store(); }
