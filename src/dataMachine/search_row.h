// One row of the search list: what the note list shows of a note.
#pragma once
#include <QString>

struct SearchRow {
  QString id, title, summary;
  bool isSecret = false;
  qint64 updateTime = 0;
  bool operator==(const SearchRow &) const = default;
};
