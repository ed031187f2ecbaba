// NoteSearch: the search list (the rows the note list shows, newest first)
// and the text search that fills it. NoteMachine owns one (search()) and
// tells it of every change of its records and lists; views read the rows
// through rows() and rowOf() and run searches through find().
//
// A tag search compares the records' tags at once. A text search runs on a
// job over a view of the live notes (SearchNotes, kept between searches and
// brought up to the records note by note) and their files as the store holds
// them (bytes still queued or kept after a failed write, else the file): the
// rows come in as they are found, isRunning() holds until the last, nothing
// it reads stays loaded, and a later search or list rebuild stops it. Note
// files that cannot be read are told once, a data folder that cannot be read
// (moved away, removed) ends the search, told. Searches learn: the texts
// read from note files are kept (SearchTexts, by write serial) and never
// loaded as notes, and a query that holds the last finished one looks only
// among its matches. Implementation: note_search.cpp (the rows),
// note_search_job.cpp (the text search).
#pragma once

#include "base/job.h"
#include "base/text_controller.h"
#include "dataMachine/entity.h"
#include "dataMachine/search_notes.h"
#include "dataMachine/search_row.h"
#include "dataMachine/search_texts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NoteMachine;

class NoteSearch : public QObject {
  Q_OBJECT
public:
  // What the search asks of the store beyond its const state.
  struct Hooks {
    // A note's row changed: notesChanged names it at the next notify.
    std::function<void(const QString &id)> rowChanged;
    std::function<void()> notify;
    // A listed id without a record (or filed under another id): the store
    // drops it from its lists later.
    std::function<void(const QString &id)> dropMissing;
    std::function<void(const QString &message)> readFailed;
  };
  NoteSearch(const NoteMachine &store, Hooks hooks);
  ~NoteSearch() override;

  // The row of the list a note's record gives.
  static SearchRow rowFor(const Entity &e) { return {e.id, e.title, e.summary, e.isSecret, e.updateTime}; }

  // ---- the rows ----------------------------------------------------------------
  const QList<SearchRow> &rows() const {
    placePending();
    return rows_;
  }
  // The row of a note in the list, -1 when it is not listed.
  int rowOf(const QString &id) const;
  // Counts the times the list was made again as a whole (a filter, a search,
  // a sort of every row). Rows of named notes refreshed or placed again
  // leave it as it is: notesChanged names them.
  quint64 revision() const { return places_.listRevision; }
  // Emits rowsChanged when the list was made again since the last call (or
  // with everything); the store calls it at each notify, after listsChanged.
  void emitPending(bool everything);
  // The list made of these notes (a filter); the list of every note while the
  // search field holds a query is that query's result.
  void showList(const QStringList &ids);
  void sort();
  // The rows of these notes placed again in the list of the live notes (what
  // showList(allNoteList) gives), the other rows kept as they are; the whole
  // list is made again when it showed something else. A query's result keeps
  // its filter.
  void place(const QStringList &ids);
  // As place, but the rows move at the next read of the rows (or change of
  // the list): a sync's batches place theirs once between the list's reads.
  // The notes are named to notesChanged at once.
  void placeLater(const QStringList &ids);
  // A note's row refreshed where it is (when listed).
  void refreshRow(const Entity &e);
  // A changed note's row placed again, then the store notifies (lists too).
  void placeAfterChange(const QString &id);
  // Titles and summaries of every row taken again from the records.
  void refreshTexts();
  // Empties the list (an account change); the rows it held, to be freed
  // where it suits the caller.
  QList<SearchRow> clearRows();

  // ---- the search --------------------------------------------------------------
  // Fills the list with the live notes that match (newest first).
  void find(const QString &query, bool isTag = false);
  bool isRunning() const { return running_; }
  // A text search under way made again (the data folder moved).
  void restart();
  // Whether the list shows the live notes (no filter, no query).
  bool showsLive() const { return showsLive_; }
  // A note's record changed: the search reads it again.
  void noteChanged(const QString &id) { notes_.changed(id); }
  // The texts read from note files and what the search keeps of the notes
  // are forgotten (another store loaded).
  void forgetTexts() {
    texts_->clear();
    notes_.reset();
  }
  // The characters of note texts searches keep for the next ones (0: none;
  // tests lower it); what was kept is dropped.
  void setTextLimit(qsizetype chars) { texts_ = std::make_shared<SearchTexts>(chars); }
  // The one text controller of the quick-search field, made on first use.
  TextController &controller();
  void clear() { controller().clear(); }

signals:
  // The list was made again (a filter, a search's rows, a sort, rows
  // dropped); rows placed again for named notes come with notesChanged.
  void rowsChanged();

private:
  using Note = SearchNote;
  struct Batch;
  // What the last finished text search matched: a query that holds its
  // needle searches only those notes while the snapshot stays.
  struct Matches {
    QString needle;
    std::shared_ptr<const SearchNotes::View> notes;
    std::shared_ptr<const std::vector<int>> matched;  // indices into notes
  };
  struct Place {
    int row;
    qint64 time;
  };
  // The row of each id and its time there, made anew. A row that rows moved
  // past is found again among the rows of its time.
  void indexRows() const;
  // Sets a row that keeps its place (its time may change).
  void setRow(int row, SearchRow entry);
  // The rows placeLater named placed now; dropped when the list no longer
  // shows the live notes (it was made again).
  void placePending() const;
  // The named rows placed again in the list of the live notes.
  void placeLive(const QStringList &ids);
  void dropRowLater(const QString &id);
  // The list was made again as a whole: a new revision, told at the next notify.
  void remade() {
    ++places_.listRevision;
    changed_ = true;
  }
  // The query of the search field while the list of every note is shown ("" for none).
  QString heldQuery() const;
  // The held query's result made again (the rows of notes no longer live dropped at once).
  void findAgain();
  // The named notes' rows of a query's result refreshed in place or dropped;
  // false (nothing changed) while its search runs or when a live note is not listed.
  bool placeQueryRows(const QStringList &ids);
  void stop();
  void take(quint64 serial, Batch &batch);
  // The note as the search sees it, none without a record.
  std::optional<Note> noteOf(const QString &id) const;

  const NoteMachine &store_;
  Hooks hooks_;
  QList<SearchRow> rows_;
  // The row of each id, as indexed at a revision of the list, and the count
  // of the list's rebuilds.
  struct Places {
    mutable QHash<QString, Place> rows;
    mutable quint64 revision = ~quint64(0);
    mutable qsizetype count = -1;
    quint64 listRevision = 0;
  };
  Places places_;
  // Named by placeLater, not placed yet (in order, each once).
  struct Pending {
    QStringList ids;
    QSet<QString> named;
  };
  Pending pending_;
  bool changed_ = false;  // rowsChanged at the next notify
  bool unordered_ = false;  // a row set where it was is out of time order
  bool running_ = false;
  bool showsLive_ = false;
  quint64 serial_ = 0;
  jobs::CancelToken token_;
  // The live notes as text searches read them.
  SearchNotes notes_;
  QSet<QString> unreadable_;  // told already
  QString query_;  // of the last text search (made again after a move)
  // The note texts searches read from files, kept for the next searches.
  std::shared_ptr<SearchTexts> texts_ = std::make_shared<SearchTexts>();
  std::optional<Matches> lastMatches_;
  // The list's revision when it showed lastMatches_' rows.
  quint64 matchesShownAt_ = ~quint64(0);
  std::unique_ptr<TextController> controller_;
};
