// The note store's bookkeeping beside its state (NoteMachine's private
// parts): what listeners last heard and what the next notify tells, the
// index file's saving, and the start's open note. Only the store uses them.
#pragma once

#include "dataMachine/data_folder_files.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QTimer;

// What listeners last heard of, compared at each notify.
struct StoreHeard {
  QStringList settings;
  QVariantMap user;
  QString md5key, foldType, tag, error, current;
  int totalCount = 0;
  bool reloadRequest = false;
};

// What the next notify tells: the marked records and lists, and what
// listeners last heard of.
struct StorePending {
  StoreHeard heard;
  QSet<QString> entities;
  bool lists = false;
  bool notifyQueued = false;
};

// The index file's saving: changed since its last write, its failures and
// how they are told, the timer of the next write, the holds of a sync run.
struct StoreIndexSaves {
  bool dirty = false, failing = false, reported = false;
  DataFolderFiles::Report report = DataFolderFiles::Report::always;
  QTimer *timer = nullptr;
  bool noticeQueued = false;  // the damaged index's notice
  int holds = 0;
  QString heldName;
};

// The start's open note and leftovers.
struct StoreStart {
  bool readOpenNote = true;
  QString unreadOpen;
  // The leftovers of killed runs were removed (the first load).
  bool leftoversRemoved = false;
};
