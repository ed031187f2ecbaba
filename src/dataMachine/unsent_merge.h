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

// The service's lines with the local changes of `records` put in: a local
// change wins where the service still holds what it held then, is dropped
// where the service already holds it, and is kept right after the service's
// line where both changed. A local removal takes effect only where the
// service's line is unchanged. Records that no longer stand in `local` are
// skipped.
Lines merge(const QStringList &service, const QStringList &local, const OJson &records);

// What the service lacks of the merged note: change records from `service`
// to `merged`, with what the service holds at each index.
OJson recordsFrom(const QStringList &merged, const QStringList &service);

}  // namespace unsent_merge
