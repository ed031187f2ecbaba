// The notes the web service returned, as the store merges them
// (NoteMachine::mergeServiceNotes), and what the merge did.
#pragma once

#include "dataMachine/entity.h"
#include "dataMachine/note_reads.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

// A note the web service returned, its texts decrypted, as
// NoteMachine::mergeServiceNotes takes it. The update holds what the service
// gave: children as sent, parent "" for the top level.
struct ServiceNote {
  QString id;
  int status = 0;  // 0 live, 1 in the recycle bin, 2 deleted
  Entity::Update update;
  std::optional<bool> isFav;
  // Paragraphs (or the summary) that did not decrypt, counted where the
  // texts were decrypted.
  int undecrypted = 0;
  // Taken instead of merging here while the note has not been written since
  // and the tree gives the same children; else the merge is made here.
  std::shared_ptr<const PreparedMerge> prepared;
};

struct ServiceMerge {
  QList<ServiceNote> notes;
  // The account's tags: they replace the tag list when there are any.
  std::optional<QStringList> tags;
  // The new lastUpdateTime.
  std::optional<qint64> syncTime;
  // A batch of a sync run: rows placed again, the top level sorted, the
  // index marked (written when the run releases it), the merged notes let go
  // of their layers. Else (one note's exchange) the index is written.
  bool batch = false;
};
struct ServiceMerged {
  int count = 0;             // notes merged (a note too large is skipped)
  bool isCurrent = false;    // the open note was merged
  bool openRemoved = false;  // the open note was removed and another opened
};
