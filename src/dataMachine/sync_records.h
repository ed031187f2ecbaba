// The records that the full sync and the single-note exchange carry. A note
// goes up as an upload record (its fields in a fixed order; "/doc/list"
// writes height and width as decimal text with "flowChartContent" before
// "mindMapContent", "/doc/save" writes integers) or, when it is gone or
// deleted, as a deletion record. A returned note comes back as
// ReturnedNote: read whole, every field checked for its type, or refused.
#pragma once
#include "dataMachine/entity.h"
#include "dataMachine/note_cipher.h"

#include <optional>

namespace sync_records {

// Where an upload record goes: "/doc/list" or "/doc/save".
enum class Form { list, save };

// The upload record of a loaded note (content encrypted, summary through
// secretSummary, strokes plain).
OJson uploadRecord(const Entity &e, bool isFav, const NoteCipher &cipher, Form form);
// {"docId", "isExit": 1 or 0, "updateTime": 0, "status": 2}.
OJson deletionRecord(const QString &id, bool isExit);

// One note as the service returns it. Absent fields leave the local value.
struct ReturnedNote {
  QString docId;
  int status = 0;     // 0 live, 1 in the recycle bin, 2 deleted (others: knownStatus)
  QString parentId;   // "" for the top level ("0" on the wire)
  std::optional<QStringList> childs, tags;
  std::optional<bool> isFav, isSecret;
  std::optional<QString> title, askParentId, bgFilePath, summary;
  std::optional<QByteArray> mindMapContent, flowChartContent;  // UTF-8
  std::optional<ParagraphItems> contents, paints;
  std::optional<int> height, width;  // "", "null" or no number: absent
  std::optional<qint64> syncTime, createTime;
};

// Reads one returned note. None when it is not an object, lacks a text
// "docId", an integer "status" or a text "parentId", or holds another field
// with the wrong type (a "contents" item without a text "content" among
// them); *error then says what was wrong. A status the program does not know
// is read as it came (knownStatus tells).
std::optional<ReturnedNote> readReturned(const OJson &j, QString *error = nullptr);
// 0, 1 or 2: a status a returned note can be merged with.
inline bool knownStatus(int status) { return status >= 0 && status <= 2; }
// Whether every id it names (docId, parentId, childs) can name a note.
bool idsAreValid(const ReturnedNote &note);

// The version of a note that the service created: "" before this time.
inline constexpr qint64 kVersionedSince = 1715779645586;

}  // namespace sync_records
