// Unsent changes against the service's copy of a note: when an exchange
// brings back the service's version of a note whose local changes have not
// gone up, the two are merged paragraph by paragraph (stroke by stroke)
// instead of the service's copy replacing the local text. A change record
// is [index, text or null, what the service held there or null]; a record
// without the third entry (older ones) counts as changed on both sides.
#pragma once
#include "base/json_util.h"

#include <QStringList>
#include <optional>

namespace unsent_merge {

struct Lines {
  QStringList lines;
  // Local lines kept beside the service's where both sides changed one.
  int keptBeside = 0;
};

// The service's lines with the local changes of `records` put in. What the
// service held when the changes were made (the local lines with each
// record's third entry put back) is lined up with both versions, so lines
// the service added or removed elsewhere move nothing: a stretch changed on
// one side only takes that side's lines; where both changed a stretch, the
// service's lines stand and the local ones of it are kept right after them.
// A local removal takes effect only where the service's lines are
// unchanged. Records that no longer stand in `local` are skipped: their
// lines count as unchanged here.
Lines merge(const QStringList &service, const QStringList &local, const OJson &records);

// What the service lacks of the merged note: change records from `service`
// to `merged`, with what the service holds at each index.
OJson recordsFrom(const QStringList &merged, const QStringList &service);

}  // namespace unsent_merge
