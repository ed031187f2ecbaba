// The sync password's digest, the conversions of note text for the web
// service and the retry of paragraphs that could not be decrypted.
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "web/encrypt_data.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCrypt, "dataMachine.crypt", QtWarningMsg)

QString NoteMachine::syncKey() const { return EncryptData::isMd5Hex(s_.md5key) ? s_.md5key : QString(); }

NoteCipher NoteMachine::cipher() const { return NoteCipher(syncKey(), s_.deployment.counterBlock()); }

bool NoteMachine::verifyMd5key(const QString &text) const {
  const QString key = syncKey();
  return !key.isEmpty() && EncryptData::generateMD5(text) == key;
}

bool NoteMachine::setMd5key(const QString &password) {
  const QString digest = EncryptData::generateMD5(password);
  if (digest == s_.md5key) return false;
  s_.md5key = digest;
  save();
  notify();
  return true;
}

QString NoteMachine::secretSummary(const QString &summary) const { return cipher().secretSummary(summary); }

ParagraphItems NoteMachine::convertContent(const std::optional<QString> &content) const {
  return cipher().convertContent(content);
}

QString NoteMachine::convertContentToSting(const ParagraphItems &items) const {
  return cipher().convertContentToSting(items);
}

QString NoteMachine::convertToSting(const QString &text) const { return cipher().convertToSting(text); }

void NoteMachine::checkAllNoteDecrypt(RetryDone done) {
  if (done) retry_.waiting.append(std::move(done));
  retry_.ids = s_.allNoteList;
  retry_.next = 0;
  if (retry_.active) return;
  retry_.active = true;
  QTimer::singleShot(0, this, [this] { guarded(lcCrypt, "decryption retry", [this] { retryDecryptSlice(); }); });
}

void NoteMachine::retryDecryptSlice() {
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
  bool wrote = false;
  // At least one note per turn, then as many as fit in the slice.
  while (retry_.next < retry_.ids.size()) {
    const QString id = retry_.ids[retry_.next++];
    if (retryDecryptNote(id, c)) {
      wrote = true;
      if (!retry_.rewritten.contains(id)) retry_.rewritten << id;
    }
    if (slice.elapsed() >= delays().decryptSlice) break;
  }
  if (wrote) notifyRecords();
  if (retry_.next < retry_.ids.size()) {
    guard.armed = false;
    QTimer::singleShot(0, this, [this] { guarded(lcCrypt, "decryption retry", [this] { retryDecryptSlice(); }); });
    return;
  }
  RetryRun run = std::exchange(retry_, RetryRun{});
  guard.armed = false;
  if (!run.rewritten.isEmpty()) {
    sortSearchList();
    markLists();
    save();
  }
  if (!s_.allNoteList.isEmpty()) {
    const QString target = s_.curEntityId == s_.allNoteList.first() ? s_.allNoteList.last() : s_.allNoteList.first();
    switchEntityOnly(target);
    s_.changeCurRefresh = true;
  }
  notify();
  for (const RetryDone &done : std::as_const(run.waiting)) done(run.rewritten);
}

bool NoteMachine::retryDecryptNote(const QString &id, const NoteCipher &c) {
  EntityPtr e = s_.entityMap.value(id);
  // Gone or no longer live since the walk started.
  if (!e || e->status != 0) return false;
  const bool wasLoaded = e->isContentLoaded();
  if (!wasLoaded) {
    // Read without touching the store; only a note with a marker is taken in.
    NoteFileRead read = readNoteFile(id);
    if (read.outcome != NoteFileRead::Outcome::read || !read.entity->content ||
        !read.entity->content->contains(NoteCipher::failMarker()))
      return false;
    if (!offerNoteFile(std::move(read))) return false;
    e = s_.entityMap.value(id);
    if (!e || !e->isContentLoaded()) return false;
  }
  const std::optional<QString> fresh = e->content ? c.retryMarked(*e->content) : std::nullopt;
  bool written = false;
  if (fresh) {
    e->update({.content = *fresh});
    written = writeEntity(e);
    refreshSearchEntry(*e);
  }
  // Only the open note keeps its layers in memory.
  if (!wasLoaded && id != s_.curEntityId && !unsaved_.contains(id)) e->clearContent();
  return written;
}
