// The sync password's digest and its check against the account's notes, the
// key refused after downloads that did not decrypt, the conversions of note
// text for the web service and the retry of paragraphs that could not be
// decrypted.
#include "dataMachine/sync_service.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/sync_batch.h"
#include "dataMachine/sync_records.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "web/encrypt_data.h"
#include "web/web_client.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCrypt, "dataMachine.crypt", QtWarningMsg)

QString SyncService::syncKey() const {
  // A stored digest that is not MD5 hex counts as no key at all, so the callers only have to test
  // for an empty string and no malformed key reaches the cipher.
  const QString &key = store().state().md5key;
  return EncryptData::isMd5Hex(key) ? key : QString();
}

// Built anew from the stored key on each call, so a cipher held across a password change keeps
// working with the old key.
NoteCipher SyncService::cipher() const { return NoteCipher(syncKey(), services_.deployment().counterBlock()); }

bool SyncService::verifyMd5key(const QString &text) const {
  const QString key = syncKey();
  // The empty test comes first so that without a usable stored digest nothing matches, whatever
  // text is given.
  return !key.isEmpty() && EncryptData::generateMD5(text) == key;
}

// Stores the digest, marks it checked and sends again what went up under a refused key. The result
// tells whether the digest changed, but the state and the resend list are handled even when it did
// not.
bool SyncService::setMd5key(const QString &password) {
  // Read before the key state is overwritten below; afterwards the refusal could no longer be seen
  // and statusChanged would not be emitted.
  const bool wasRefused = isKeyRefused();
  const bool changed = store().setSyncDigest(EncryptData::generateMD5(password));
  // Its callers checked it against the account's notes first.
  store().setSyncKeyState(QStringLiteral("checked"), store().state().resendList);
  // These ids belong to the key used until now. Left in place, a later refusal would put them on
  // the resend list again.
  sentUnderKey_.clear();
  resendNotes();
  if (wasRefused) emit statusChanged();
  return changed;
}

// A "refused" state left in the store has no effect without a password, since there is then no key
// to refuse.
bool SyncService::isKeyRefused() const { return hasSyncPassword() && store().state().keyState == QLatin1String("refused"); }

bool SyncService::isKeyChecked() const { return store().state().keyState == QLatin1String("checked"); }

// Gives each listed note a new updateTime through an ordinary store change. Ids that are gone from
// the store or have status 2 are dropped from the list without being touched.
void SyncService::resendNotes() {
  const QStringList ids = store().state().resendList;
  if (ids.isEmpty()) return;
  QList<NoteUpdate> notes;
  // The time grows by one for each note, so no two share it: three notes starting at 1000 get
  // 1000, 1001 and 1002.
  qint64 now = Entity::nowMs();
  for (const QString &id : ids)
    if (ConstEntityPtr e = store().getEntityById(id); e && e->status != 2) notes.append({id, {.updateTime = now++}});
  qCInfo(lcCrypt) << notes.size() << "notes sent under a refused key go again under the right one";
  // Empties the list and keeps the key state. This also happens when no listed note is left to
  // send, so stale ids do not stay behind.
  store().setSyncKeyState(store().state().keyState, {});
  if (!notes.isEmpty()) store().apply({.updates = notes, .place = StoreChange::Rows::place});
}

const QString &SyncService::wrongSyncPassword() {
  // The text doubles as the mark of this outcome: checkStoredKey compares a result's msg with it
  // to tell a wrong key from a check that could not be made.
  static const QString text =
      QStringLiteral("同步密码错误：账号中已同步的笔记无法用这个密码解密，请输入其他设备上设置的同步密码");
  return text;
}

const QString &SyncService::keyUncheckedText() {
  // checkStoredKey starts a probe only when verifyCloud answers with exactly this text, so both
  // must take it from here.
  static const QString text = QStringLiteral("正在核对本机的同步密码与账号中的笔记，核对后再同步");
  return text;
}

const QString &SyncService::keyRefusedText() {
  // SyncRun::end compares its message with this text to decide whether the account page opens.
  static const QString text = QStringLiteral(
      "同步已暂停：下载的笔记无法用本机的同步密码解密，请在账号与同步页面输入其他设备上设置的同步密码");
  return text;
}

int SyncService::undecrypted(const QList<ServiceNote> &notes) {
  int n = 0;
  for (const ServiceNote &s : notes) n += s.undecrypted;
  return n;
}

// Moves the ids sent under the current key, and those passed in, to the stored resend list, then
// marks the key refused. With a list of a, b, remembered ids b, c and d passed in, the list
// becomes a, b followed by c and d in no fixed order.
void SyncService::refuseKey(int paragraphs, const QStringList &sent) {
  if (paragraphs > 0)
    qCWarning(lcCrypt) << paragraphs << "downloaded paragraphs did not decrypt: nothing is uploaded until the sync password is set again";
  QStringList resend = store().state().resendList;
  QSet<QString> listed(resend.cbegin(), resend.cend());
  for (const QString &id : sent) sentUnderKey_.insert(id);
  for (const QString &id : std::as_const(sentUnderKey_))
    if (!listed.contains(id)) {
      listed.insert(id);
      resend << id;
    }
  sentUnderKey_.clear();
  // Taken before the state changes, so that repeated refusals extend the list but emit
  // statusChanged only once.
  const bool was = isKeyRefused();
  store().setSyncKeyState(QStringLiteral("refused"), resend);
  if (!was) emit statusChanged();
}

namespace {
// Notes per request, and in all, asked for to find an encrypted text: a few
// at a time.
constexpr int kProbeBatch = 3;
constexpr int kProbeNotes = 30;
// Enough paragraphs to tell a wrong key: each opens by chance far less than once in 10^4.
constexpr int kProbeTries = 8;

// A password check in progress: the key to try and the account's ids still to ask for.
struct PasswordProbe {
  QString key;
  QStringList ids;
  // Index of the first id not yet asked for. It moves on while a request is built, not when its
  // reply arrives.
  qsizetype next = 0;
  SyncService::ResultDone done;
};

// An empty message means success, so an error must always carry a text.
QVariantMap cryptResult(const QString &msg = QString()) {
  if (msg.isEmpty()) return {{QStringLiteral("status"), QStringLiteral("OK")}};
  return {{QStringLiteral("status"), QStringLiteral("ERROR")}, {QStringLiteral("msg"), msg}};
}

QString cannotCheck(const QString &why) { return QStringLiteral("无法核对同步密码（%1），请稍后再试").arg(why); }

// Whether the key opens the encrypted texts of returned notes, tried as
// each note of the reply ends (off the window's thread) and let go: none
// when they hold no encrypted text.
class ProbeReader : public reply_stream::Decoder {
public:
  ProbeReader(QString key, QByteArray block, qint64 maxText)
      : json_(maxText), key_(std::move(key)), block_(std::move(block)) {
    json_.tree().detach({"data", "docs"}, [this](OJson &&note) {
      docs_ = true;
      // One opened text settles the answer, so later notes are passed over without decrypting.
      if (!opens_ && note.is_object()) tryNote(note);
      return true;
    });
  }
  bool take(std::string_view piece) override { return json_.take(piece); }
  void end() override { json_.end(); }
  // After the decoder took everything.
  WebResult result(const WebClient::RawReply &exchange) { return json_.result(exchange); }
  // Whether the reply listed its notes (an empty list is never handed out).
  bool listed(const OJson &data) const {
    const auto docs = data.is_object() ? data.find("docs") : data.end();
    return docs_ || (docs != data.end() && docs->is_array());
  }
  // True as soon as one text opened, false when texts were tried and none did, and no value when
  // there was nothing to try. Only the last makes probeNext ask for more notes.
  std::optional<bool> opens() const {
    if (opens_) return true;
    if (tried_ > 0) return false;
    return std::nullopt;
  }

private:
  // Tests one text. Plain text and the cipher's space text are not counted as tries, because they
  // say nothing about the key.
  bool attempt(const OJson &text) {
    if (!text.is_string()) return false;
    const QString t = jsonutil::fromStd(text.get<std::string>());
    if (t == NoteCipher::space() || !EncryptData::isCipherText(t)) return false;
    // Counted before decrypting, so that a failure, which leaves through the exception, counts
    // too.
    ++tried_;
    try {
      EncryptData::decryptAES(t, key_, block_);
      return true;
    } catch (const CryptoError &) {
      return false;
    }
  }
  // The summary is tried only when the note has no "contents" array. An array without encrypted
  // text does not fall back to it.
  void tryNote(const OJson &note) {
    if (tried_ >= kProbeTries) return;
    const auto contents = note.find("contents");
    if (contents != note.end() && contents->is_array()) {
      for (const OJson &item : *contents) {
        // Checked again for each paragraph, since a single note can use up the tries: of 20
        // encrypted paragraphs that do not open, only 8 are attempted.
        if (tried_ >= kProbeTries) return;
        if (item.is_object() && item.contains("content") && attempt(item["content"])) {
          opens_ = true;
          return;
        }
      }
    } else if (const auto summary = note.find("summary"); summary != note.end() && attempt(*summary)) {
      opens_ = true;
    }
  }

  reply_stream::JsonReply json_;
  QString key_;
  QByteArray block_;
  bool docs_ = false;
  bool opens_ = false;
  int tried_ = 0;
};

// Asks for one batch and calls itself again while the replies hold no encrypted text. Running out
// of ids, or reaching the limit, answers OK: nothing contradicted the key.
void probeNext(SyncService &sync, std::shared_ptr<PasswordProbe> probe) {
  if (probe->next >= std::min<qsizetype>(probe->ids.size(), kProbeNotes)) return probe->done(cryptResult());
  OJson docs = OJson::array();
  // Seven ids make requests of 3, 3 and 1; if none of them holds encrypted text, a fourth call
  // finds no id left and ends the probe.
  for (; probe->next < probe->ids.size() && docs.size() < size_t(kProbeBatch); ++probe->next)
    docs.push_back(sync_records::deletionRecord(probe->ids[probe->next], false));
  const sync_batch::Limits limits;
  // Each request gets its own reader, so its count of tries starts at zero. The callbacks share
  // ownership and keep it alive until the answer is read.
  auto reader = std::make_shared<ProbeReader>(probe->key, NoteServices::of(sync.store()).deployment().counterBlock(), limits.textBytes);
  NoteServices::of(sync.store()).web().postStreamed(
      QStringLiteral("/doc/list"), QByteArray::fromStdString(OJson{{"docs", std::move(docs)}}.dump()), &sync, reader,
      jobs::Pool::sync,
      [&sync, probe, reader](WebClient::RawReply raw) {
        jobs::start<WebResult>(
            {.pool = jobs::Pool::sync, .context = &sync}, [reader, raw = std::move(raw)](jobs::Job &) { return reader->result(raw); },
            [&sync, probe, reader](WebResult r) {
              // A failed request or a reply without a note list is reported as a check that could
              // not be made, never as a wrong password, so that a network fault does not get the
              // key refused.
              if (!r.ok()) return probe->done(cryptResult(cannotCheck(r.failure->message)));
              if (!reader->listed(r.data)) return probe->done(cryptResult(cannotCheck(SyncService::syncServiceError())));
              const std::optional<bool> opens = reader->opens();
              if (!opens) return probeNext(sync, probe);
              probe->done(cryptResult(*opens ? QString() : SyncService::wrongSyncPassword()));
            });
      },
      limits.replyBytes);
}
}  // namespace

// Only asks: neither the digest nor the key state is stored here. Storing is left to setMd5key.
void SyncService::checkSyncPassword(const QString &password, ResultDone done) {
  probeKey(EncryptData::generateMD5(password), std::move(done));
}

void SyncService::checkStoredKey(ResultDone done) {
  const QVariantMap v = verifyCloud();
  // Any other answer of verifyCloud is already final and is handed on without a probe.
  if (v.value(QStringLiteral("msg")) != keyUncheckedText()) return answerLater(std::move(done), v);
  if (done) keyCheckWaiters_.append(std::move(done));
  // Callers arriving during a probe only join the waiting list and share its answer, so one probe
  // runs at a time.
  if (std::exchange(checkingKey_, true)) return;
  const QString key = syncKey();
  probeKey(key, [this, key](const QVariantMap &r) {
    // Cleared before the waiting callbacks run, so that one of them can start a new check.
    checkingKey_ = false;
    QVariantMap answer = r;
    // Only for the key still in use: a password set meanwhile was checked itself.
    if (key == syncKey() && !isKeyChecked() && !isKeyRefused()) {
      if (r.value(QStringLiteral("status")) == QLatin1String("OK")) {
        store().setSyncKeyState(QStringLiteral("checked"), store().state().resendList);
      } else if (r.value(QStringLiteral("msg")) == wrongSyncPassword()) {
        qCWarning(lcCrypt) << "the stored sync password opens none of the account's notes: nothing is uploaded under it";
        // Zero paragraphs because nothing was downloaded here; the warning above takes the place
        // of refuseKey's own.
        refuseKey(0);
        answer = cryptResult(keyRefusedText());
      }
    } else {
      // The key or its state changed during the probe, so the result is about a past situation and
      // the current one is asked for instead.
      answer = verifyCloud();
    }
    // The list is emptied before the calls, so a callback that checks again joins a fresh list and
    // not the one being walked.
    for (const ResultDone &waiting : std::exchange(keyCheckWaiters_, {}))
      if (waiting) guarded(lcCrypt, "sync key check", [&] { waiting(answer); });
  });
}

void SyncService::probeKey(const QString &key, ResultDone done) {
  auto probe = std::make_shared<PasswordProbe>();
  probe->key = key;
  // Answered on the event loop, never at once.
  probe->done = [this, done = std::move(done)](const QVariantMap &result) { answerLater(done, result); };
  // Without a token there is no account to compare with, and the key passes.
  if (services_.account().getToken().isEmpty()) return probe->done(cryptResult());
  services_.web().post(QStringLiteral("/doc/check-all"), OJson{{"docs", OJson::array()}}, this,
                          [this, probe](const WebResult &r) {
    if (!r.ok()) return probe->done(cryptResult(cannotCheck(r.failure->message)));
    if (!r.data.is_array()) return probe->done(cryptResult(cannotCheck(syncServiceError())));
    for (const OJson &item : r.data) {
      const auto id = item.is_object() ? item.find("id") : item.end();
      // An entry without a text id is skipped and does not fail the check; unsafe and repeated ids
      // are dropped below.
      if (id == item.end() || !id->is_string()) continue;
      const QString text = jsonutil::fromStd(id->get<std::string>());
      if (file::isSafeId(text) && !probe->ids.contains(text)) probe->ids << text;
    }
    probeNext(*this, probe);
  });
}

QString SyncService::secretSummary(const QString &summary) const { return cipher().secretSummary(summary); }

ParagraphItems SyncService::convertContent(const std::optional<QString> &content) const {
  return cipher().convertContent(content);
}

QString SyncService::convertContentToString(const ParagraphItems &items) const {
  return cipher().convertContentToString(items);
}

QString SyncService::convertToString(const QString &text) const { return cipher().convertToString(text); }

// A call during a run restarts the walk from the current note list, while the callers already
// waiting and the ids already rewritten are kept. All of them are answered together at the end.
void SyncService::checkAllNoteDecrypt(RetryDone done) {
  if (done) retry_.waiting.append(std::move(done));
  retry_.ids = store().state().allNoteList;
  retry_.next = 0;
  // An active run already has its next slice queued; a second timer would walk the same state
  // twice.
  if (retry_.active) return;
  retry_.active = true;
  QTimer::singleShot(0, this, [this] { guarded(lcCrypt, "decryption retry", [this] { retryDecryptSlice(); }); });
}

void SyncService::retryDecryptSlice() {
  // Ends the run whatever happens below: a failure must not leave it active.
  struct EndOnThrow {
    RetryRun &run;
    bool armed = true;
    ~EndOnThrow() {
      // Resetting the run also drops its waiting callbacks, so after a failure they are not
      // called.
      if (armed) run = RetryRun{};
    }
  } guard{retry_};
  // Taken anew each turn, so a password set between two slices is used for the remaining notes.
  const NoteCipher c = cipher();
  QElapsedTimer slice;
  slice.start();
  // At least one note per turn, then as many as fit in the slice.
  while (retry_.next < retry_.ids.size()) {
    const QString id = retry_.ids[retry_.next++];
    // The contains test matters after a restart, when a note rewritten earlier can come up again.
    if (retryDecryptNote(id, c) && !retry_.rewritten.contains(id)) retry_.rewritten << id;
    if (slice.elapsed() >= NoteMachine::delays().decryptSlice) break;
  }
  if (retry_.next < retry_.ids.size()) {
    // The run has to survive until the next turn, so the guard must not reset it on return.
    guard.armed = false;
    QTimer::singleShot(0, this, [this] { guarded(lcCrypt, "decryption retry", [this] { retryDecryptSlice(); }); });
    return;
  }
  // Moved out before the callbacks, so that one calling checkAllNoteDecrypt finds no active run
  // and starts a new one. The guard is disarmed for the same reason: it would wipe that new run on
  // return.
  RetryRun run = std::exchange(retry_, RetryRun{});
  guard.armed = false;
  store().reopenAfterRewrite(!run.rewritten.isEmpty());
  for (const RetryDone &done : std::as_const(run.waiting)) done(run.rewritten);
}

// Returns true only when the store took new content. A note that was not loaded is brought in for
// this and unloaded again, also when no marked paragraph could be decrypted.
bool SyncService::retryDecryptNote(const QString &id, const NoteCipher &c) {
  ConstEntityPtr e = store().state().entityMap.value(id);
  // Gone or no longer live since the walk started.
  if (!e || e->status != 0) return false;
  const bool wasLoaded = e->isContentLoaded();
  if (!wasLoaded) {
    // Read without touching the store; only a note with a marker is taken in.
    NoteFileRead read = store().files().readNote(id);
    if (read.outcome != NoteFileRead::Outcome::read || !read.entity->content ||
        !read.entity->content->contains(NoteCipher::failMarker()))
      return false;
    if (!store().offerNoteFile(std::move(read))) return false;
    // Looked up again, because the pointer from before the offer may still be the entity without
    // content.
    e = store().state().entityMap.value(id);
    if (!e || !e->isContentLoaded()) return false;
  }
  const std::optional<QString> fresh = e->content ? c.retryMarked(*e->content) : std::nullopt;
  bool written = false;
  if (fresh) written = store().apply({.updates = {{id, {.content = *fresh}}}, .index = StoreChange::Index::keep});
  // Only the open note keeps its layers in memory.
  if (!wasLoaded) store().unloadNote(e);
  return written;
}
