// One "/doc/list" batch of the full sync, the parts that run on a job: the
// notes to send read and encrypted into the request's bytes; the reply
// decoded, checked and decrypted; the returned notes merged into the notes
// as they were sent, with their note files' bytes. None of it touches the
// store: the window's thread hands in what the store holds (ExchangeSource)
// and takes the results through NoteMachine::mergeServiceNotes.
#pragma once
#include "dataMachine/machine.h"
#include "dataMachine/sync_records.h"
#include "web/reply_stream.h"
#include "web/web_client.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace sync_batch {

// The updateTime a deletion record stands for (no local version to keep).
inline constexpr qint64 kDeletion = -1;

// A reply of "/doc/list" is read up to this size: the batch's notes, each
// up to the note file's read limit, as Base64 of their cipher texts (4/3 of
// the file) with room for the record around them.
inline constexpr qint64 kMaxReplyBytes = qint64(10) * (file::kMaxNoteFileBytes / 3 * 4 + (qint64(1) << 20));

// One note of the batch as the window's thread found it.
struct Item {
  QString id;
  bool deleted = false;  // in the deleted list: its file is not read
  bool isFav = false;
  // Sent with updateTime 0, so the service's copy comes back: a stock guide
  // note (SyncService::reportedTime), a note with unsent changes to merge.
  bool serviceWins = false;
  ExchangeSource source;
};

// The request and what it sent.
struct Upload {
  QByteArray body;
  // Per sent id: the record's updateTime, or kDeletion.
  QHash<QString, qint64> sent;
  // The full record each upload record was made of, and its write serial.
  QHash<QString, std::shared_ptr<const Entity>> bases;
  QHash<QString, quint64> serials;
  std::optional<QString> error;  // for the log: nothing was sent
};
// The body is {"docs": the records} for "/doc/list", the one record for
// "/doc/save" (which sends a deletion record only for a note it cannot read).
Upload buildUpload(const QList<Item> &items, const NoteCipher &cipher,
                   sync_records::Form form = sync_records::Form::list);

// A returned note as the store merges it: its texts decrypted, its title
// bounded (Entity::boundedTitle; cutTitle says whether it was cut).
ServiceNote serviceNote(const sync_records::ReturnedNote &n, const NoteCipher &cipher, bool *cutTitle = nullptr);

// The reply of one batch, checked and decrypted.
struct Reply {
  std::optional<RequestFailure> failure;  // the request failed
  bool malformed = false;                 // merged not at all
  std::optional<QStringList> tags;
  std::optional<qint64> syncTime;
  QList<ServiceNote> notes;
  QStringList cutTitles;  // ids of notes whose title was cut
};
// The limits a reply is read within: the whole reply, and every text in it
// (a title is cut to the title's limit instead). Tests set smaller ones.
struct Limits {
  qint64 replyBytes = kMaxReplyBytes;
  // A paragraph of a note at the note file's limit, as Base64 of its cipher text.
  qint64 textBytes = file::kMaxNoteFileBytes / 3 * 4 + (qint64(1) << 20);
};
// The UTF-8 bytes of a returned title kept while it arrives: more than
// Entity::kMaxTitleLength characters, so a longer title is still cut.
inline constexpr qint64 kTitleBytes = 4 * (qint64(Entity::kMaxTitleLength) + 1);

// The reply of "/doc/list" or "/doc/save" read as it arrives
// (web/reply_stream.h): each returned note of a batch is checked and
// decrypted as soon as it ended and only what the merge takes is kept; a
// title is cut while it comes. A text over the limit refuses the reply.
class ReplyReader : public reply_stream::Decoder {
public:
  // A batch: the ids sent, with their times. Notes not sent, with an id that
  // cannot name a note or of an unknown status are left out, and every
  // version of a note named more than once (logged).
  ReplyReader(QHash<QString, qint64> sent, NoteCipher cipher, qint64 maxText);
  // "/doc/save" of id: one returned note; another id, an id that cannot name
  // a note or an unknown status is malformed (logged).
  ReplyReader(QString savedId, NoteCipher cipher, qint64 maxText);
  bool take(std::string_view piece) override { return json_.take(piece); }
  void end() override { json_.end(); }
  // The reply of the exchange, checked and decrypted (after the decoder took
  // everything; off the window's thread: a saved note is decrypted here).
  Reply result(const WebClient::RawReply &exchange);

private:
  bool item(OJson &&j);
  void fromSaved(const OJson &data, Reply &out);

  reply_stream::JsonReply json_;
  QHash<QString, qint64> sent_;
  std::optional<QString> saved_;
  NoteCipher cipher_;
  int position_ = 0;
  bool malformed_ = false;
  QHash<QString, int> named_;  // how often the reply names each sent note
  QList<ServiceNote> notes_;
  QStringList cutTitles_;
};

// A returned note (status 0 or 1) with the update it is merged with
// (NoteMachine::serviceUpdate) and the record it was sent as (none: new).
struct MergeInput {
  ServiceNote note;
  Entity::Update update;
  std::shared_ptr<const Entity> base;
  quint64 serial = 0;
};
// Each note with its merge prepared (ServiceNote::prepared); a merged file
// of more than `limit` bytes is marked too large.
QList<ServiceNote> prepareMerges(QList<MergeInput> inputs, qint64 limit);

}  // namespace sync_batch
