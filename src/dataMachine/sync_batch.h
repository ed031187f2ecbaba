// One "/doc/list" batch of the full sync, the parts that run on a job: the
// notes to send read and encrypted into the request's bytes; the reply
// decoded, checked and decrypted; the returned notes merged into the notes
// as they were sent, with their note files' bytes. None of it touches the
// store: the window's thread hands in what the store holds (ExchangeSource)
// and takes the results through NoteMachine::mergeServiceNotes.
#pragma once
#include "dataMachine/machine.h"
#include "dataMachine/sync_records.h"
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
  bool stockGuide = false;  // sent with updateTime 0 (SyncService::reportedTime)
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
// Notes not sent, with an id that cannot name a note, of an unknown status or
// named more than once are left out (logged).
Reply readReply(const WebClient::RawReply &raw, const QHash<QString, qint64> &sent, const NoteCipher &cipher);

// The reply of "/doc/save" for the note id: one returned note. Another id,
// an id that cannot name a note or an unknown status is malformed (logged).
Reply readSaved(const WebClient::RawReply &raw, const QString &id, const NoteCipher &cipher);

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
