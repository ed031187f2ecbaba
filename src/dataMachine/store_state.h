// What the note store holds (NoteMachine::State): the records, the tree's and
// the lists' ids, the open note, the filters, the index's own
// values. Only the store changes it.
#pragma once

#include "base/json_util.h"
#include "dataMachine/entity_map.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

struct StoreState {
  EntityMap entityMap;
  int totalCount = 0;
  QStringList allNoteList;
  QStringList foldList;
  QStringList recycleList;
  QStringList deletedList;
  QStringList favList;
  QStringList tagList;
  QString curEntityId;
  ConstEntityPtr currentEntity;
  QString curFoldType = QStringLiteral("ALL");
  QMap<QString, QString> foldTypeMap;
  QString curTag;
  QString errorTxt;
  bool changeCurRefresh = false;
  QString mainPage = QStringLiteral("/");
  QString localPath;
  QString version = QStringLiteral("2.7.0");
  QString md5key;
  QString keyState;
  QStringList resendList;
  bool isFirstLaunch = true;
  qint64 lastUpdateTime = 0;
  // Changes stored but not sent, by note id (setUnsent).
  QHash<QString, OJson> unsent;

  // Set when the index file could not be read or decoded, or held a value of
  // the wrong kind: index saves are refused for the rest of the session.
  bool indexSaveBlocked = false;
  QString indexError;
  // True once init() has finished.
  bool isLoaded = false;
};
