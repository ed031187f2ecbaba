// The full sync's web operations and the single-note exchange: the summary
// of every note, the batches of "/doc/list", "/doc/save" and the merge of the
// notes the service returns. A reply is read whole before anything of it is
// merged; ids that cannot name a note, and notes that were not sent, are
// skipped. The run that strings the operations together is SyncRun.
#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "web/web_client.h"

#include <QLoggingCategory>

// Carries note changes between the local store and the web service. Each web operation first runs
// verifyCloud and, when that is not OK, hands its map to answerLater instead of posting; otherwise
// the reply becomes a map with "status" for the caller's callback. The two exchanges,
// getNotesNewApi and getDockNewApi, keep the updateTime of what they sent and the account they
// sent it for. When the reply arrives they check both, so that neither a local edit nor another
// account's store is overwritten. mergeReturned then changes the records and lists in memory and
// gathers a StoreChange, which the exchange passes to apply once.
Q_LOGGING_CATEGORY(lcSync, "dataMachine.sync", QtWarningMsg)

namespace {
const QString kSyncStatus = QStringLiteral("status");
const QString kSyncMsg = QStringLiteral("msg");
QVariantMap syncError(const QString &msg) { return {{kSyncStatus, QStringLiteral("ERROR")}, {kSyncMsg, msg}}; }
// A map without "status" counts as not OK, because the missing value does not equal the text.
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
  // A flag of another type, such as 1 or "true", is refused, so needSyncAnswer reports a service
  // error instead of taking it for a yes or no.
  if (it == data.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// The answer of "/doc/check-user" and "/doc/check": {"status": "OK", "isNeedUpdate"}.
WebClient::Done needSyncAnswer(NoteMachine::ResultDone done) {
  // Shared by checkUpdateApi and checkDockApi: the service's "needSync" comes out as
  // "isNeedUpdate", and an empty callback is simply dropped.
  return [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done(syncError(r.failure->message));
    const std::optional<bool> need = needSyncOf(r.data);
    if (!need) return done(syncError(NoteMachine::syncServiceError()));
    done({{kSyncStatus, QStringLiteral("OK")}, {QStringLiteral("isNeedUpdate"), *need}});
  };
}

}  // namespace

const QString &NoteMachine::syncServiceError() {
  static const QString text = QStringLiteral("服务异常");
  return text;
}

// Compared at sending and at the reply, so a new token for the same phone also counts as a changed
// account. The line break keeps the two parts apart: phone "12" with token "3" differs from "1"
// with "23".
QString NoteMachine::accountKey() const {
  return s_.userInfo.value(QStringLiteral("phone")).toString() + QLatin1Char('\n') + tokens_->token();
}

void NoteMachine::setIsUpdating(bool flag) {
  // Listeners are notified on a real change only; setting the same value again is silent.
  if (s_.isUpdating == flag) return;
  s_.isUpdating = flag;
  notify();
}

void NoteMachine::checkUpdateApi(ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  web_->post(QStringLiteral("/doc/check-user"), OJson{{"updateTime", s_.lastUpdateTime}}, this,
             needSyncAnswer(std::move(done)));
}

// Status is 0 for a live note, 1 for one in the recycle list and 2 for a deleted one. A listed id
// that has no record still goes out, with a null updateTime, while a deleted id is sent with 0.
OJson NoteMachine::checkAllBody() const {
  OJson docs = OJson::array();
  // Reserving needs the array inside the JSON value; get_ref throws on another type, so docs must
  // already be an array here.
  docs.get_ref<OJson::array_t &>().reserve(
      size_t(s_.allNoteList.size() + s_.recycleList.size() + s_.deletedList.size()));
  auto summary = [&](const QString &id, int status) {
    OJson item = OJson::object();
    item["docId"] = jsonutil::toStd(id);
    if (EntityPtr e = s_.entityMap.value(id)) item["updateTime"] = e->updateTime;
    else item["updateTime"] = nullptr;
    item["status"] = status;
    docs.push_back(std::move(item));
  };
  for (const QString &id : s_.allNoteList) summary(id, 0);
  for (const QString &id : s_.recycleList) summary(id, 1);
  for (const QString &id : s_.deletedList)
    docs.push_back(OJson{{"docId", jsonutil::toStd(id)}, {"updateTime", 0}, {"status", 2}});
  return OJson{{"docs", std::move(docs)}};
}

// Answers "docs" with the ids in the order they first appear: "a", "b", "a" gives "a", "b". An
// item without a text id fails the whole answer, whereas a text that is no note id drops only that
// item.
void NoteMachine::checkNotesUpdateApi(ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  web_->post(QStringLiteral("/doc/check-all"), checkAllBody(), this, [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done(syncError(r.failure->message));
    if (!r.data.is_array()) return done(syncError(syncServiceError()));
    QStringList ids;
    QSet<QString> seen;
    int position = 0;
    for (const OJson &item : r.data) {
      // For an item that is no object the iterator is just end(); the test below asks is_object
      // first, so id is dereferenced only when it points to a value.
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
      // Skipped items and duplicates are counted too, so the position in a warning is the item's
      // place in the reply.
      ++position;
    }
    done({{kSyncStatus, QStringLiteral("OK")}, {QStringLiteral("docs"), ids}});
  });
}

// Builds one record for each distinct valid id, then merges the reply in three stages: read all of
// it, change the store in memory, apply once. The ids in `sent` serve both to drop duplicates here
// and to refuse unrequested notes later.
void NoteMachine::getNotesNewApi(const QStringList &ids, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  const NoteCipher c = cipher();
  OJson docs = OJson::array();
  // What each sent note's record said: its updateTime, or kDeletion.
  QHash<QString, qint64> sent;
  for (const QString &id : ids) {
    if (!file::isSafeId(id) || sent.contains(id)) continue;
    // Looked up before getEntityDetailById, so a note listed as deleted goes out as a deletion
    // even if a record of it is still held.
    if (s_.deletedList.contains(id)) {
      docs.push_back(sync_records::deletionRecord(id, true));
      sent.insert(id, kDeletion);
      continue;
    }
    // Emitted before the record is read, so a change made by a directly connected slot is part of
    // both the upload and the remembered updateTime.
    if (id == s_.curEntityId) emit aboutToExchange(id);
    const EntityPtr held = s_.entityMap.value(id);
    // Must be taken before getEntityDetailById, which may load the content; afterwards it could
    // not be told whether the layers were there already.
    const bool wasLoaded = held && held->isContentLoaded();
    EntityPtr e = getEntityDetailById(id);
    if (!e || e->status == 2) {
      docs.push_back(sync_records::deletionRecord(id, e != nullptr));
      sent.insert(id, kDeletion);
      continue;
    }
    docs.push_back(sync_records::uploadRecord(*e, s_.favList.contains(id), c, sync_records::Form::list));
    sent.insert(id, e->updateTime);
    // Read only for the record: the note gives its layers up again.
    if (!wasLoaded && id != s_.curEntityId && !unsaved_.contains(id)) e->clearContent();
  }
  // The account and the sent times are captured by value at sending, so the reply is compared with
  // that moment and not with the present state.
  web_->post(QStringLiteral("/doc/list"), OJson{{"docs", std::move(docs)}}, this,
             [this, sent, account = accountKey(), done = std::move(done)](const WebResult &r) {
               auto answer = [&](const QVariantMap &m) {
                 if (done) done(m);
               };
               // A failure while merging still answers: the run waiting for it ends.
               try {
                 if (!r.ok()) return answer(syncError(r.failure->message));
                 // Checked before any data is read: a reply to the earlier account must not reach
                 // the store of the one now signed in.
                 if (accountKey() != account) return answer(syncError(accountChangedText()));
                 const QVariantMap bad = syncError(syncServiceError());
                 if (!r.data.is_object()) return answer(bad);
                 // The whole reply first: merged whole or not at all.
                 std::optional<QStringList> tags;
                 std::optional<qint64> syncTime;
                 QList<sync_records::ReturnedNote> notes;
                 // Each of the three keys may be missing, which leaves its part of the store
                 // alone; a key of the wrong type refuses the reply before anything has changed.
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
                     // These notes are left out one by one, while a malformed note above refuses
                     // the whole reply.
                     if (!sync_records::idsAreValid(*n))
                       qCWarning(lcSync) << "returned note" << position << "skipped: an id that cannot name a note";
                     else if (!sent.contains(n->docId))
                       qCWarning(lcSync) << "returned note" << position << "skipped: not sent in this batch";
                     else
                       notes << std::move(*n);
                     ++position;
                   }
                 }
                 // A non-empty list replaces the local one: local x, y and reply y, z leave y, z.
                 // An empty or missing list keeps the local tags.
                 if (tags && !tags->isEmpty()) {
                   s_.tagList.clear();
                   dealWithTag(*tags);
                 }
                 bool isCurrent = false;
                 int merged = 0;
                 StoreChange change;
                 QStringList noteTags;
                 // Kept from before the merge, because the later test is about the note that was
                 // open then, whatever merging does to curEntityId.
                 const QString openBefore = s_.curEntityId;
                 for (const sync_records::ReturnedNote &n : std::as_const(notes)) {
                   // Comes before the updateTime test, so an edit that a directly connected slot
                   // stores now is still noticed by it.
                   if (n.docId == s_.curEntityId) emit aboutToExchange(n.docId);
                   const qint64 was = sent.value(n.docId);
                   // A note sent at updateTime 100 that now has 140 keeps its local version and is
                   // not counted as merged. One sent as a deletion, or whose record is gone by
                   // now, has no local edit to protect and is merged.
                   if (EntityPtr e = s_.entityMap.value(n.docId); was != kDeletion && e && e->updateTime != was) {
                     qCInfo(lcSync) << "note" << n.docId << "was edited during the exchange: kept";
                     continue;
                   }
                   if (mergeReturned(n, change, noteTags, isCurrent)) ++merged;
                 }
                 // Runs after the reply's list was taken over and appends only what is missing, so
                 // tags carried by merged notes are listed even if that list lacks them.
                 dealWithTag(noteTags);
                 if (syncTime) s_.lastUpdateTime = *syncTime;
                 const bool openRemoved = !openBefore.isEmpty() && !s_.entityMap.contains(openBefore);
                 // Done before apply, so the store is written and shown with the new open note
                 // already chosen.
                 if (openRemoved) replaceRemovedOpenNote();
                 // The top level is put in order only when a merged note is on it.
                 for (const EntityPtr &e : std::as_const(change.notes))
                   if (e->parent.isEmpty()) {
                     // One sort covers the whole top level, so the first parentless note is
                     // enough.
                     sortFolder(s_.foldList);
                     break;
                   }
                 change.place = StoreChange::Rows::place;
                 change.lists = true;
                 change.index = StoreChange::Index::batch;
                 apply(change);
                 // Read only for the merge: the notes give their layers up again.
                 for (const EntityPtr &e : std::as_const(change.notes))
                   if (e->id != s_.curEntityId && !unsaved_.contains(e->id)) e->clearContent();
                 // Sent after apply, and also when the open note was removed; isCurrentUpdate
                 // below is true only if the open note itself was merged.
                 if (isCurrent || openRemoved) emit openNoteMerged(s_.curEntityId);
                 answer({{kSyncStatus, QStringLiteral("OK")},
                         {QStringLiteral("isCurrentUpdate"), isCurrent},
                         {QStringLiteral("merged"), merged}});
               } catch (const std::exception &e) {
                 qCWarning(lcSync) << "the batch failed while merging:" << e.what();
                 answer(syncError(syncServiceError()));
               }
             });
}

// Changes records and lists in memory only: the caller must pass the collected tags to dealWithTag
// and the change to apply. Returns false only for a note refused for its size; a deletion returns
// true and so counts as merged.
bool NoteMachine::mergeReturned(const sync_records::ReturnedNote &n, StoreChange &change, QStringList &tags,
                                bool &isCurrent) {
  const QString &id = n.docId;
  // A note cannot be its own parent.
  const QString parentId = n.parentId == id ? QString() : n.parentId;
  if (n.status == 2) {
    if (s_.entityMap.contains(id)) deleteEntityForever(id, false, false);
    // An earlier version of it in the same reply is not written back.
    change.notes.removeIf([&](const EntityPtr &e) { return e->id == id; });
    change.rows << id;
  } else if (n.status == 0 || n.status == 1) {
    // The detailed record is needed because the update may replace only some layers, and the size
    // test below must count those that stay.
    EntityPtr e = getEntityDetailById(id);
    if (!e) {
      // A missing createTime counts as 0 when the version of a new record is chosen.
      const qint64 created = n.createTime.value_or(0);
      e = std::make_shared<Entity>(created < sync_records::kVersionedSince ? QString() : QStringLiteral("2.7.0"),
                                   Entity::NewArgs{.id = id, .parent = parentId});
    }
    Entity::Update u;
    // For a recycled note the tags stay unset in the update; its favourite mark is left alone
    // further down as well.
    if (n.status == 0) u.tags = n.tags;
    if (n.childs) {
      // Neither the note nor one of its ancestors can be its child.
      QSet<QString> ancestors{id};
      // Climbs until the top, a parent without a record, or an id already met, so a loop among
      // stored parents cannot hang it. For note C under B under A the set is C, B, A, and the
      // children A, D, D are reduced to D.
      for (QString up = parentId; !up.isEmpty() && !ancestors.contains(up);) {
        ancestors.insert(up);
        const EntityPtr p = s_.entityMap.value(up);
        up = p ? p->parent : QString();
      }
      QStringList children;
      for (const QString &child : *n.childs)
        if (!ancestors.contains(child) && !children.contains(child)) children << child;
      if (!children.isEmpty()) sortFolder(children);
      // Set even when empty: a reply with an empty list takes the children away, while one without
      // the list leaves this field unset.
      u.children = children;
    }
    u.title = n.title;
    u.status = n.status;
    u.isSecret = n.isSecret;
    u.askParentId = n.askParentId;
    u.bgFilePath = n.bgFilePath;
    u.mindMapContent = n.mindMapContent;
    u.flowChartContent = n.flowChartContent;
    // The full contents win; the summary is used only when the reply has no contents.
    if (n.contents) u.content = convertContentToSting(*n.contents);
    else if (n.summary) u.summary = convertToSting(*n.summary);
    if (n.paints) u.paint = NoteCipher::convertPaintToData(*n.paints);
    u.parent = parentId;
    u.height = n.height;
    u.width = n.width;
    u.createTime = n.createTime;
    // Taking the service's time makes it the updateTime that later summaries and uploads send;
    // without one the present time is used.
    u.updateTime = n.syncTime.value_or(Entity::nowMs());
    // A note whose file could never be read back is not taken; the local copy stays.
    Entity next = *e;
    // The update is tried on a copy, so a refusal leaves the shared record as it was.
    next.update(u);
    if (next.fileSize() > file::kMaxNoteFileBytes) {
      qCWarning(lcSync) << "note" << id << "skipped: its file would be larger than the read limit";
      // The shift by 20 turns bytes into MB: 10485760 becomes 10.
      reportFailure(QStringLiteral("同步跳过笔记%1：它的文件将超过 %2 MB，无法再读取；本机的笔记保持不变")
                        .arg(next.label())
                        .arg(file::kMaxNoteFileBytes >> 20));
      // Leaves before the favourites, the map, the change and dealWithStatus are touched; a record
      // newly made for this note is dropped.
      return false;
    }
    if (n.status == 0) {
      // A missing flag counts as not a favourite and removes the id; the test before appending
      // keeps it listed once.
      if (n.isFav.value_or(false)) {
        if (!s_.favList.contains(id)) s_.favList.append(id);
      } else {
        s_.favList.removeAll(id);
      }
    }
    e->update(u);
    // Read after the update, so the collected tags are those the record now has.
    if (n.status == 0 && n.tags) tags += e->tags;
    change.notes << e;
    s_.entityMap.insert(id, e);
    if (id == s_.curEntityId) {
      // The record may be newly made or another object than the one held, so the open note is
      // pointed at the merged one.
      s_.currentEntity = e;
      isCurrent = true;
    }
  }
  // Runs last, when the map already holds the merged record or has lost the deleted one.
  dealWithStatus(n.status, id, parentId);
  return true;
}

// Opens the first live note that has a record. The old note is let go first, so if none is found
// no note is open.
void NoteMachine::replaceRemovedOpenNote() {
  s_.curEntityId.clear();
  s_.currentEntity.reset();
  for (const QString &id : std::as_const(s_.allNoteList)) {
    if (!s_.entityMap.contains(id)) continue;
    switchEntityOnly(id);
    return;
  }
}

void NoteMachine::checkDockApi(const QString &id, qint64 updateTime, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  web_->post(QStringLiteral("/doc/check"), OJson{{"docId", jsonutil::toStd(id)}, {"updateTime", updateTime}}, this,
             needSyncAnswer(std::move(done)));
}

// The exchange for a single note: same guards and merge as the batch, but an invalid id is
// answered with an error, not skipped, and the index is written with Index::write, not batch.
void NoteMachine::getDockNewApi(const QString &id, ResultDone done) {
  if (QVariantMap v = verifyCloud(); !syncOk(v)) return answerLater(std::move(done), v);
  if (!file::isSafeId(id)) return answerLater(std::move(done), syncError(syncServiceError()));
  if (id == s_.curEntityId) emit aboutToExchange(id);
  EntityPtr e = getEntityDetailById(id);
  OJson record;
  // Stays kDeletion unless a full record is sent, which later lets the reply be merged without
  // comparing times.
  qint64 sentTime = kDeletion;
  if (!e || e->status == 2) {
    record = sync_records::deletionRecord(id, e != nullptr);
  } else {
    record = sync_records::uploadRecord(*e, s_.favList.contains(id), cipher(), sync_records::Form::save);
    sentTime = e->updateTime;
  }
  web_->post(QStringLiteral("/doc/save"), record, this,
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
                 // Just one note was asked for, so a reply about another one is an error and
                 // nothing is merged.
                 if (!sync_records::idsAreValid(*n) || n->docId != id) {
                   qCWarning(lcSync) << "the saved note skipped: another or an invalid id";
                   return answer(syncError(syncServiceError()));
                 }
                 if (id == s_.curEntityId) emit aboutToExchange(id);
                 // Sent at 100 and now at 140 means it was edited meanwhile: the answer is OK, the
                 // returned version is left out and the local one stays.
                 if (EntityPtr now = s_.entityMap.value(id); sentTime != kDeletion && now && now->updateTime != sentTime) {
                   qCInfo(lcSync) << "note" << id << "was edited during the exchange: kept";
                   return answer({{kSyncStatus, QStringLiteral("OK")}});
                 }
                 const QString openBefore = s_.curEntityId;
                 bool isCurrent = false;
                 StoreChange change;
                 QStringList tags;
                 mergeReturned(*n, change, tags, isCurrent);
                 dealWithTag(tags);
                 // The note counts as removed once its record has left the map; another is then
                 // opened before apply runs.
                 const bool openRemoved = !openBefore.isEmpty() && !s_.entityMap.contains(openBefore);
                 if (openRemoved) replaceRemovedOpenNote();
                 change.lists = true;
                 change.index = StoreChange::Index::write;
                 apply(change);
                 if (isCurrent || openRemoved) emit openNoteMerged(s_.curEntityId);
                 answer({{kSyncStatus, QStringLiteral("OK")}});
               } catch (const std::exception &e) {
                 qCWarning(lcSync) << "the saved note failed while merging:" << e.what();
                 answer(syncError(syncServiceError()));
               }
             });
}
