// Set-up of the note store for tests and benchmarks through what the program
// itself offers: a data folder written before the store loads (note files and
// their index, as the store writes them) and the signed-in account as the
// account stores it. Nothing in the program includes this header.
#pragma once
#include "base/file.h"
#include "dataMachine/note_services.h"
#include "dataMachine/json_write.h"
#include "dataMachine/machine.h"

#include <QDir>

namespace store_testing {

// Writes a full record's note file into the current data folder.
inline void writeNoteFile(const Entity &e) {
  QDir().mkpath(file::localFile(QStringLiteral("entity")));
  file::writeFileBytes(e.filePath(), QByteArray::fromStdString(e.fileText()));
}

// The index "db.json" of a generated data folder: `notes` are the live notes
// in this order (those without a parent the top of the tree), their summary
// records by id, and `keys` are written besides (lists, the open note
// "curEntity", settings; a key left out reads as the store's default).
// Written directly, so thousands of records cost little.
inline void writeIndex(const QList<EntityPtr> &notes, const OJson &keys = OJson::object()) {
  OJson all = OJson::array(), fold = OJson::array();
  for (const EntityPtr &e : notes) {
    all.push_back(e->id.toStdString());
    if (e->parent.isEmpty()) fold.push_back(e->id.toStdString());
  }
  OJson head{{"allNoteList", all}, {"foldList", fold}};
  head.update(keys);
  std::string out = head.dump();
  out.back() = ',';  // the closing brace
  out += "\"entityVos\":{";
  for (qsizetype i = 0; i < notes.size(); ++i) {
    if (i > 0) out += ',';
    jsonwrite::appendString(out, notes[i]->id);
    out += ':';
    out += notes[i]->subJsonText();
  }
  out += "}}";
  file::writeFileBytes(QStringLiteral("db.json"), QByteArray::fromStdString(out));
}

// A generated data folder: the note files of `notes` (full records) and
// their index (writeIndex).
inline void writeStore(const QList<EntityPtr> &notes, const OJson &keys = OJson::object()) {
  for (const EntityPtr &e : notes) writeNoteFile(*e);
  writeIndex(notes, keys);
}

// The user map with the named fields changed ("name", "phone", "id",
// "cloud", "totalSpace", "useSpace", "token"), stored as the account keeps it
// between runs, then read back by the store.
inline void setAccount(NoteMachine &m, const QVariantMap &fields) {
  QVariantMap user = NoteServices::of(m).account().userInfo();
  user.insert(fields);
  NoteServices::of(m).account().setUserInfo(user);
  if (fields.contains(QStringLiteral("token"))) NoteServices::of(m).account().setToken(fields.value(QStringLiteral("token")).toString());
  NoteServices::of(m).account().getUserFromLocal();
}

}  // namespace store_testing

struct NoteMachineTesting {
  // Entity::save(), the note file's writer, for the tests of that writer;
  // throws as it does.
  static bool saveFile(Entity &e) { return e.save(); }
  // Whether the store has the record's file bytes made on the writer's thread.
  static bool isLargeNote(const Entity &e) { return DataFolderFiles::isLargeNote(e); }
  // The note texts searches keep, bounded to that many characters (0: none).
  static void setSearchTextLimit(NoteMachine &m, qsizetype chars) { m.search().setTextLimit(chars); }
  // A record the store handed out, changed in memory alone (no write, no
  // signal): a test's set-up no operation makes (the open note unloaded, a
  // merge under way, a change not yet saved, a search row out of step).
  static Entity &inMemory(const ConstEntityPtr &e) { return *std::const_pointer_cast<Entity>(e); }
  static EntityPtr record(NoteMachine &m, const QString &id) {
    return std::const_pointer_cast<Entity>(m.getEntityById(id));
  }
};
