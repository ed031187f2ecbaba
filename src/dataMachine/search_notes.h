// SearchNotes: the live notes as a text search reads them (row, tags, the
// layers of a note in memory, the file's write serial), kept between
// searches and brought up to the store note by note: a changed note is read
// again from its record, a change of the list of live notes adds and drops
// members, and only a new store builds it whole. A search takes a View, the
// table as it stands, shared: the notes are held in chunks that a later
// change copies before writing (one chunk, not the table), so handing a
// View to a job costs a few pointers and no note is copied. Window's thread
// only; a View may be read on any thread.
#pragma once

#include "dataMachine/search_row.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct SearchNote {
  SearchRow row;
  QStringList tags;
  bool loaded = false;
  quint64 serial = 0;
  // The layers when loaded (shared, lower-cased by the search).
  std::optional<QString> content;
  QByteArray mind, flow;  // UTF-8
  bool listed = false;  // a member; a dropped member's place is empty
};

class SearchNotes {
public:
  static constexpr int kChunk = 256;
  using Chunk = std::vector<SearchNote>;

  // The table at one time: places 0..size(), empty ones not listed.
  class View {
  public:
    size_t size() const { return size_; }
    const SearchNote &operator[](size_t i) const { return (*chunks_[i / kChunk])[i % kChunk]; }

  private:
    friend class SearchNotes;
    std::vector<std::shared_ptr<const Chunk>> chunks_;
    size_t size_ = 0;
  };

  // The note as a search sees it, none when the id has no record.
  using NoteOf = std::function<std::optional<SearchNote>(const QString &id)>;

  // A note's record changed: read again at the next refresh.
  void changed(const QString &id) {
    if (built_) dirty_.insert(id);
  }
  // Forgets every note (another store): the next refresh builds it anew.
  void reset();
  bool isBuilt() const { return built_; }
  // Brings the table up to the store whose live notes are `live`.
  void refresh(const QStringList &live, const NoteOf &noteOf);
  // The table as it stands (the same View until it changes).
  std::shared_ptr<const View> view();

private:
  SearchNote &writable(int place);
  void put(int place, SearchNote note);
  int add(SearchNote note);
  void drop(int place);

  bool built_ = false;
  std::vector<std::shared_ptr<Chunk>> chunks_;
  int size_ = 0;
  QHash<QString, int> places_;  // member id to place
  std::vector<int> free_;  // empty places
  QSet<QString> dirty_;
  // The live list the members were last made of: a change of the store's
  // list detaches it from this copy, so a differing data pointer tells it.
  QStringList members_;
  std::shared_ptr<const View> view_;
};
