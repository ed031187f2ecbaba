// The one seam of tests and benchmarks into the note store: its state to seed
// directly, a note file written without the store, and a notification as an
// operation that changed one record would make it. Nothing in the program
// includes this header.
#pragma once
#include "dataMachine/machine.h"

struct NoteMachineTesting {
  static NoteMachine::State &state(NoteMachine &m) { return m.s_; }
  // Entity::save(): the note file alone; throws as it does.
  static bool saveFile(Entity &e) { return e.save(); }
  // What updateEntity() does in memory, without writing files: the record,
  // its search-list entry and a notification of that record alone.
  static bool changeRecord(NoteMachine &m, const QString &id, const Entity::Update &update) {
    EntityPtr e = m.getEntityById(id);
    if (!e) return false;
    e->update(update);
    m.refreshSearchEntry(*e);
    m.markEntity(id);
    m.notifyRecords();
    return true;
  }
};
