// Notes made of markdown or text files: their content, their height and
// their files written by an import run.
#include "dataMachine/note_import.h"

#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/machine.h"

namespace note_import {

int isHeightNeedUpdate(const Entity &entity, const QString &content) {
  QString text = content;
  text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
  // Paired line breaks count as one, and the empty piece after a final break counts too:
  // "a\n\nb\n\n" gives three pieces, so need is 120.
  const int need = int(text.split(QLatin1Char('\n')).size()) * 40;
  if (entity.height < Entity::kDefaultHeight && need < Entity::kDefaultHeight) return Entity::kDefaultHeight;
  // The margin of 100 is part of the test: where the default did not apply, a need of 120 raises
  // any height below 220 to 220.
  if (entity.height < need + 100) return need + 100;
  return 0;
}

Entity newNote(const QString &version, const QString &parent, const QString &title, const QString &content) {
  Entity e(version, {.parent = parent, .title = title});
  e.update({.content = content});
  // Passing the note's present updateTime along keeps the height change from asking for a newer
  // one.
  if (const int h = isHeightNeedUpdate(e, content)) e.update({.height = h, .updateTime = e.updateTime});
  return e;
}

void replaceContent(Entity &note, const QString &content) { note.update({.content = content}); }

QString importContent(const QByteArray &bytes) {
  QString text = QString::fromUtf8(bytes);
  text.remove(QChar(0x200B));
  // Doubled breaks go first; otherwise the next replacement would turn each pair into four line
  // feeds instead of two.
  text.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\n\n"));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n\n"));
  return text + QStringLiteral("\n\n");
}

QString importFile(NoteMachine &store, const QString &path, const QString &parentId) {
  const QString name = path.section(QLatin1Char('/'), -1);
  const std::optional<QByteArray> bytes = file::readFileAsBytesSync(path);
  if (path.isEmpty() || !bytes) return QString();
  // The title ends at the first dot of the name, so "plan.v2.md" becomes "plan".
  return store.addImportedNote(name.section(QLatin1Char('.'), 0, 0), importContent(*bytes), parentId);
}

void writeImportedNoteFile(const Entity &e, const QString &dataFolder, qint64 limit) {
  const QString path = e.filePath();
  if (path.isEmpty()) throw file::FileError("a note id that cannot name a file");
  const std::string text = e.fileText();
  // Checked before writing, in encoded bytes; a text of exactly limit bytes still passes.
  if (qint64(text.size()) > limit) throw file::TooLargeError("the note file would be larger than the read limit", limit);
  file::writeUnflushed(dataFolder + QLatin1Char('/') + path, QByteArrayView(text.data(), qsizetype(text.size())));
}

}  // namespace note_import
