// The index file's text ("db.json"): the stored settings and lists in a
// fixed key order, then the summary records ("entityVos") in the records'
// order. The store writes it from what it holds (NoteMachine::indexText), or
// the writer's thread from a copy taken on the window's thread; both give
// the same bytes.
#pragma once

#include "dataMachine/entity.h"

#include <QStringList>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace index_text {

// The values before the summary records, in their stored form.
struct Head {
  QString version, md5key;
  bool isFirstLaunch = true;
  QString themeColor, themeColorDark, themeMode, theme;
  double fontSize = 16.0;
  QString fontFamily;
  qint64 totalCount = 0;
  QString curEntity;
  qint64 lastUpdateTime = 0;
  QStringList foldList, recycleList, favList, allNoteList, deletedList, tagList;
  int bar = 2;
  bool showMenu = true, toolMenu = true;
  // The sync key's check against the account ("checked", "refused", "" not
  // yet) and the notes to send again once the right key is set.
  QString keyState;
  QStringList resendList;
  // The changes stored but not sent, by note id: a JSON object's text, or
  // "" (no key written).
  std::string unsent;
};

// The text up to the first summary record, a record after the others, and
// the text's end.
void appendHead(std::string &out, const Head &head, qsizetype records);
void appendRecord(std::string &out, bool first, const QString &key, const std::string &text);
void appendEnd(std::string &out);

// The index as a write on another thread takes it: per record its key, its
// summary fields with the cached text, and the record (to keep the text made).
struct Copy {
  Head head;
  std::vector<std::pair<QString, Entity::SummaryCopy>> records;
  std::vector<std::weak_ptr<const Entity>> owners;
};
// The text of a copy (any thread); made holds each record's summary text.
std::string text(const Copy &copy, std::vector<std::shared_ptr<const Entity::SummaryText>> &made);
// Those texts kept back as the records' caches (the records' thread).
void keepTexts(const Copy &copy, const std::vector<std::shared_ptr<const Entity::SummaryText>> &made);

}  // namespace index_text
