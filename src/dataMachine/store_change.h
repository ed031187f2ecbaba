// The changes the store applies: a new note's arguments (NoteAddArgs), a
// change of one record the store holds (NoteUpdate) and one change of
// records, rows, files and index at once (StoreChange, NoteMachine::apply).
#pragma once

#include "dataMachine/entity.h"
#include "dataMachine/entity_map.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

// Arguments of NoteMachine::addEntity.
struct NoteAddArgs {
  QString parentId;
  QString tag;
  QString title;
};

// A change of the record the store holds under an id.
struct NoteUpdate {
  QString id;
  Entity::Update update;
};

// One change to the store, applied at once by NoteMachine::apply().
struct StoreChange {
  // Records taken as they are (new ones, or the store's own changed by
  // itself): kept in the records and written to their note files, in this
  // order. Anyone else changes a record through updates.
  QList<EntityPtr> notes;
  // Records the store holds, changed by apply() (Entity::update), in this
  // order, after the notes are kept; each changed record is written once,
  // after the notes. An id without a record is skipped (apply answers false).
  QList<NoteUpdate> updates;
  // Ids whose search rows change besides the notes' (notes that left the
  // live list).
  QStringList rows;
  // Records deleted for ever: dropped from the records, their note files
  // removed and their rows gone from the list.
  QStringList removed;
  // The search rows of those ids: refreshed where they are, placed again in
  // the list of the live notes (newest first) now or at the rows' next read
  // (a sync batch's), or left as they are.
  enum class Rows { refresh, place, placeLater, keep } place = Rows::refresh;
  bool lists = false;  // an id list, the tree or the tags changed
  // The index: kept, written, written with lastUpdateTime stamped now, or
  // (a sync batch) only marked while a run holds it.
  enum class Index { keep, write, stamp, batch } index = Index::stamp;
  // An edit saved without the user asking: a failed write is reported once
  // per note until a write of it works again (the index's too).
  bool edit = false;
  // False when the note files are on disk already (an import's).
  bool writeFiles = true;
  // Note files' bytes built beforehand (off the window's thread), by id:
  // written as they are.
  QHash<QString, QByteArray> fileBytes;
};
