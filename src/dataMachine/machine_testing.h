// The one seam of tests and benchmarks into the note store. Nothing in the
// program includes this header.
#pragma once
#include "dataMachine/machine.h"

struct NoteMachineTesting {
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
