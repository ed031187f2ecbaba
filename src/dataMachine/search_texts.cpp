/*
 * Maps a note id to its lower-cased text and write serial under one lock, dropping the ids first
 * kept once the characters held pass the limit.
 */
#include "dataMachine/search_texts.h"

std::optional<QString> SearchTexts::find(const QString &id, quint64 serial) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.constFind(id);
  if (it == entries_.cend() || it->serial != serial) return std::nullopt;
  return it->text;
}

void SearchTexts::keep(const QString &id, quint64 serial, const QString &lowered) {
  // By default a text over 4,194,304 characters is passed over, so one huge note cannot push out
  // the others.
  if (lowered.size() > maxChars_ / 8) return;
  std::lock_guard lock(mutex_);
  // A replaced text is uncounted first, and its id keeps its old place in order_, so no id is
  // queued twice.
  if (const auto it = entries_.constFind(id); it != entries_.cend()) chars_ -= it->text.size();
  else order_.push_back(id);
  entries_.insert(id, {serial, lowered});
  chars_ += lowered.size();
  while (chars_ > maxChars_ && !order_.empty()) {
    const QString oldest = order_.front();
    order_.pop_front();
    if (const auto it = entries_.constFind(oldest); it != entries_.cend()) {
      chars_ -= it->text.size();
      entries_.remove(oldest);
    }
  }
}

void SearchTexts::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  order_.clear();
  chars_ = 0;
}

qsizetype SearchTexts::chars() const {
  std::lock_guard lock(mutex_);
  return chars_;
}
