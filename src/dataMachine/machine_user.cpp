// Clearing the signed-in user's store: the records in memory, and an
// account's local notes with the stored files only they reference.
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcUser, "dataMachine.user", QtWarningMsg)

namespace {
// Names of stored files ("{FILE}/name") that a note file's text references.
QSet<QString> storedFileNames(const QString &text) {
  static const QRegularExpression re(QStringLiteral(R"(\{FILE\}/([^)\s"'|\\]+))"));
  QSet<QString> names;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (file::isSafeName(name)) names.insert(name);
  }
  return names;
}
}  // namespace

void NoteMachine::deleteAccountNotes() {
  QSet<QString> referenced;
  // Read afresh: what the other index files list now.
  forgetOtherAccountIds();
  for (const QString &id : s_.allNoteList + s_.recycleList) {
    EntityPtr e = s_.entityMap.value(id);
    if (!e) continue;
    // A note another account's index lists too (a guide note) stays.
    if (mayBeOtherAccountsNote(id)) {
      qCInfo(lcUser) << "note" << id << "is kept: another account's index lists it";
      continue;
    }
    const QString path = e->filePath();
    if (!path.isEmpty()) {
      const file::ReadResult stored = readStored(path);
      if (stored.ok()) referenced += storedFileNames(QString::fromUtf8(stored.bytes));
    }
    removeEntityFile(e);
  }
  clearAll();
  clearFiles(referenced);
}

void NoteMachine::clearAll() {
  markLists();
  s_.favList.clear();
  s_.foldList.clear();
  s_.searchList.clear();
  s_.recycleList.clear();
  s_.deletedList.clear();
  s_.allNoteList.clear();
  s_.tagList.clear();
  s_.entityMap.clear();
  s_.totalCount = 0;
  s_.curEntityId.clear();
  s_.currentEntity.reset();
  s_.md5key.clear();
  s_.keyState.clear();
  s_.resendList.clear();
}

void NoteMachine::clearFiles(const QSet<QString> &names) {
  // The "file" folder is shared by every account: a file goes only when no
  // remaining note file references it.
  QSet<QString> stillUsed;
  for (const QString &path : file::readDirList(QStringLiteral("entity"))) {
    if (!path.endsWith(QLatin1String(".json"))) continue;
    // Read through the file layer (only regular files inside the data
    // folder) as the queued writes leave them.
    const file::ReadResult stored = readStored(QStringLiteral("entity/") + path.section(QLatin1Char('/'), -1));
    if (stored.ok()) stillUsed += storedFileNames(QString::fromUtf8(stored.bytes));
  }
  for (const QString &name : names) {
    if (stillUsed.contains(name)) continue;
    try {
      file::removeFile(QStringLiteral("file/") + name);
    } catch (const std::exception &ex) {
      qCWarning(lcUser) << "a stored file could not be deleted:" << ex.what();
    }
  }
}
