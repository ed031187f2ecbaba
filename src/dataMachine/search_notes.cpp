/*
 * Keeps a chunked table of the store's live notes and hands searches shared snapshots of it. The
 * first refresh() after a reset reads the whole list; later ones read the dirty ids again, then
 * add and drop members if the list itself changed. Slot writes drop the cached view and first copy
 * a chunk that a view still shares, so a running search goes on reading the notes it started with.
 */
#include "dataMachine/search_notes.h"

void SearchNotes::reset() {
  built_ = false;
  chunks_.clear();
  size_ = 0;
  places_.clear();
  free_.clear();
  dirty_.clear();
  members_.clear();
  view_.reset();
}

SearchNote &SearchNotes::writable(int place) {
  // The cached view goes first: it refers to the chunks too, so the count below would exceed 1 and
  // force a copy even with no search running.
  view_.reset();
  // Place 600 is slot 88 of chunk 2.
  std::shared_ptr<Chunk> &chunk = chunks_[size_t(place / kChunk)];
  // A view a search holds has it: copied before the write.
  if (chunk.use_count() > 1) chunk = std::make_shared<Chunk>(*chunk);
  return (*chunk)[size_t(place % kChunk)];
}

void SearchNotes::put(int place, SearchNote note) {
  note.listed = true;
  writable(place) = std::move(note);
}

int SearchNotes::add(SearchNote note) {
  const QString id = note.row.id;
  int place;
  if (!free_.empty()) {
    place = free_.back();
    free_.pop_back();
  } else {
    place = size_++;
    // Place 256 with one chunk present: 256 / 256 equals the chunk count, so a second is made.
    if (size_t(place / kChunk) == chunks_.size()) {
      chunks_.push_back(std::make_shared<Chunk>());
      chunks_.back()->reserve(kChunk);
    }
    view_.reset();
    std::shared_ptr<Chunk> &chunk = chunks_.back();
    if (chunk.use_count() > 1) chunk = std::make_shared<Chunk>(*chunk);
    chunk->emplace_back();
  }
  put(place, std::move(note));
  return place;
}

void SearchNotes::drop(int place) {
  // The blank note has listed false. The slot stays, so other notes keep their places, and add()
  // fills it later.
  writable(place) = SearchNote{};
  free_.push_back(place);
}

void SearchNotes::refresh(const QStringList &live, const NoteOf &noteOf) {
  auto addListed = [&](const QString &id) {
    std::optional<SearchNote> note = noteOf(id);
    if (!note) return -1;
    const int place = add(std::move(*note));
    places_.insert(id, place);
    return place;
  };
  if (!built_) {
    reset();
    built_ = true;
    members_ = live;
    chunks_.reserve(size_t(live.size() / kChunk + 1));
    for (const QString &id : live)
      if (!places_.contains(id)) addListed(id);
    return;
  }
  for (const QString &id : std::as_const(dirty_)) {
    const auto it = places_.constFind(id);
    // Not a member: the list's change below adds it when it is listed.
    if (it == places_.cend()) continue;
    if (std::optional<SearchNote> note = noteOf(id)) {
      put(*it, std::move(*note));
    } else {
      drop(*it);
      places_.erase(it);
    }
  }
  dirty_.clear();
  // members_ keeps the old list's data alive, so a new list cannot turn up at the same address.
  if (live.constData() == members_.constData() && live.size() == members_.size()) return;
  // The members made those of the list: new ones added, those it no longer
  // holds dropped.
  std::vector<char> seen(size_t(size_), 0);
  for (const QString &id : live) {
    const auto it = places_.constFind(id);
    const int place = it != places_.cend() ? *it : addListed(id);
    if (place < 0) continue;
    // addListed may have grown the table past the size seen was made with.
    if (size_t(place) >= seen.size()) seen.resize(size_t(size_), 0);
    seen[size_t(place)] = 1;
  }
  for (auto it = places_.begin(); it != places_.end();) {
    if (seen[size_t(*it)]) {
      ++it;
      continue;
    }
    drop(*it);
    it = places_.erase(it);
  }
  members_ = live;
}

std::shared_ptr<const SearchNotes::View> SearchNotes::view() {
  if (!view_) {
    auto view = std::make_shared<View>();
    view->chunks_.assign(chunks_.cbegin(), chunks_.cend());
    view->size_ = size_t(size_);
    view_ = std::move(view);
  }
  return view_;
}
