// GuideNotes: the six guide notes made for an empty store (fixed ids, titles
// and contents) and the pictures they show, shipped as resources
// (machine_guides.cpp). A value; the store holds one (NoteMachine::guides()).
#pragma once

#include "dataMachine/entity.h"

#include <QStringList>

class GuideNotes {
public:
  GuideNotes();

  const QStringList &ids() const { return ids_; }
  const QStringList &titles() const { return titles_; }
  const QStringList &contents() const { return contents_; }
  // A guide note as a first start made it and nobody has edited since (its
  // updateTime is still its createTime): any copy the account holds is newer.
  bool isStock(const Entity &e) const;
  // The file names of the pictures the guide notes show.
  static const QStringList &pictures();

private:
  QStringList ids_, titles_, contents_;
};
