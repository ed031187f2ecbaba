// The sync password's digest, the conversions of note text for the web
// service and the retry of paragraphs that could not be decrypted.
#include "dataMachine/sync_service.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "web/encrypt_data.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCrypt, "dataMachine.crypt", QtWarningMsg)

QString SyncService::syncKey() const {
  const QString &key = store_.md5key();
  return EncryptData::isMd5Hex(key) ? key : QString();
}

NoteCipher SyncService::cipher() const { return NoteCipher(syncKey(), store_.deployment().counterBlock()); }

bool SyncService::verifyMd5key(const QString &text) const {
  const QString key = syncKey();
  return !key.isEmpty() && EncryptData::generateMD5(text) == key;
}

bool SyncService::setMd5key(const QString &password) {
  return store_.setSyncDigest(EncryptData::generateMD5(password));
}

QString SyncService::secretSummary(const QString &summary) const { return cipher().secretSummary(summary); }

ParagraphItems SyncService::convertContent(const std::optional<QString> &content) const {
  return cipher().convertContent(content);
}

QString SyncService::convertContentToString(const ParagraphItems &items) const {
  return cipher().convertContentToString(items);
}

QString SyncService::convertToString(const QString &text) const { return cipher().convertToString(text); }

void SyncService::checkAllNoteDecrypt(RetryDone done) {
  if (done) retry_.waiting.append(std::move(done));
  retry_.ids = store_.allNoteList();
  retry_.next = 0;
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
      if (armed) run = RetryRun{};
    }
  } guard{retry_};
  const NoteCipher c = cipher();
  QElapsedTimer slice;
  slice.start();
  // At least one note per turn, then as many as fit in the slice.
  while (retry_.next < retry_.ids.size()) {
    const QString id = retry_.ids[retry_.next++];
    if (retryDecryptNote(id, c) && !retry_.rewritten.contains(id)) retry_.rewritten << id;
    if (slice.elapsed() >= NoteMachine::delays().decryptSlice) break;
  }
  if (retry_.next < retry_.ids.size()) {
    guard.armed = false;
    QTimer::singleShot(0, this, [this] { guarded(lcCrypt, "decryption retry", [this] { retryDecryptSlice(); }); });
    return;
  }
  RetryRun run = std::exchange(retry_, RetryRun{});
  guard.armed = false;
  store_.reopenAfterRewrite(!run.rewritten.isEmpty());
  for (const RetryDone &done : std::as_const(run.waiting)) done(run.rewritten);
}

bool SyncService::retryDecryptNote(const QString &id, const NoteCipher &c) {
  EntityPtr e = store_.entityMap().value(id);
  // Gone or no longer live since the walk started.
  if (!e || e->status != 0) return false;
  const bool wasLoaded = e->isContentLoaded();
  if (!wasLoaded) {
    // Read without touching the store; only a note with a marker is taken in.
    NoteFileRead read = NoteMachine::readNoteFile(id);
    if (read.outcome != NoteFileRead::Outcome::read || !read.entity->content ||
        !read.entity->content->contains(NoteCipher::failMarker()))
      return false;
    if (!store_.offerNoteFile(std::move(read))) return false;
    e = store_.entityMap().value(id);
    if (!e || !e->isContentLoaded()) return false;
  }
  const std::optional<QString> fresh = e->content ? c.retryMarked(*e->content) : std::nullopt;
  bool written = false;
  if (fresh) {
    e->update({.content = *fresh});
    written = store_.apply({.notes = {e}, .index = StoreChange::Index::keep});
  }
  // Only the open note keeps its layers in memory.
  if (!wasLoaded) store_.unloadNote(e);
  return written;
}
