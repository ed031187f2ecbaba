// The archive layout of the batch export: how a note is named in the archive
// and how the links of its text are rewritten to the exported files. Plain
// functions on text; safe on any thread.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace transfer {

// Whether an extension, compared in lower case, is a picture's.
bool isImageExtension(const QString &extension);
// Whether a stored file of this extension is kept as it is in an archive
// (already compressed: pictures, audio, video, archives) rather than deflated.
bool isCompressedKind(const QString &extension);

// One path segment of an archive entry: every "/", "\" and control character
// (U+0000 to U+001F, U+007F) made "-".
QString entrySegment(QString name);
// A note's name in the archive: entrySegment(title + "-" + id). A title too long for the file
// system is cut (whole characters) so that the name + "." + extension fits
// 255 bytes of UTF-8; the "-" + id part is kept.
QString exportName(const QString &title, const QString &id, const QString &extension);

// One link of a note's text: `!?[text](target)`, within one line. Links are
// matched one at a time, never several on a line as one.
const class QRegularExpression &linkPattern();

// A relative path as a link target a CommonMark reader follows: as it is, or
// in angle brackets (with "<" and ">" escaped) when it holds white space,
// parentheses or angle brackets.
QString linkTarget(const QString &path);

struct ExportedText {
  QString content;          // the text with its links rewritten
  QStringList storedNames;  // stored files to copy into the note's folder, each once, in link order
  int fileLinks = 0;        // links to stored files, found or not
};
// Rewrites a note's content for the archive. A link to a stored file
// ("{FILE}/" + name, optionally "||" parts) becomes "(folder/entrySegment(name))" (a
// linkTarget), with "!"
// when the name's extension is a picture's; it stays as written when `exists`
// says no or the name is not a safe stored name. A note link
// ("korvane://" + id) becomes "(text-id.ext)". Other links stay.
ExportedText rewriteExportLinks(const QString &content, const QString &folder, const QString &extension,
                                const std::function<bool(const QString &storedName)> &exists);

}  // namespace transfer
