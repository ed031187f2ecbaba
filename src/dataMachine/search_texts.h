// The note texts a text search read from note files, kept for the searches
// that follow: each note's layers (text, mind map, flowchart) lower-cased,
// keyed by the note's write serial (DataFolderFiles::noteWriteSerial), so a note
// written since is read again. Bounded by the characters it holds: the
// oldest entries go first. Shared by the window's thread and the search job
// (every call takes the lock).
#pragma once
#include <QHash>
#include <QString>

#include <deque>
#include <mutex>
#include <optional>

class SearchTexts {
public:
  // A note of at most maxChars / 8 characters is kept.
  explicit SearchTexts(qsizetype maxChars = kDefaultChars) : maxChars_(maxChars) {}

  static constexpr qsizetype kDefaultChars = qsizetype(32) << 20;

  // The kept text of that note as written under that serial; none when not
  // kept. A note without a text layer is kept as a null text.
  std::optional<QString> find(const QString &id, quint64 serial) const;
  // Keeps a note's lower-cased text (replacing any older serial's).
  void keep(const QString &id, quint64 serial, const QString &lowered);
  void clear();
  qsizetype chars() const;

private:
  struct Entry {
    quint64 serial = 0;
    QString text;
  };
  mutable std::mutex mutex_;
  qsizetype maxChars_;
  qsizetype chars_ = 0;
  QHash<QString, Entry> entries_;
  std::deque<QString> order_;  // the ids, in the order first kept
};
