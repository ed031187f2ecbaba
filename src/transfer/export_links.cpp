/*
 * Decides how notes and files are named in the archive and points the links in a note's text at
 * those names. rewriteExportLinks finds links with linkPattern, sorts them by the start of their
 * target and builds new targets through entrySegment and linkTarget. exportName gives the matching
 * note names. The functions keep no state between calls apart from constant tables and patterns.
 */
#include "transfer/export_links.h"

#include "base/file.h"

#include <QRegularExpression>
#include <QSet>

namespace transfer {

bool isImageExtension(const QString &extension) {
  static const QSet<QString> kinds{"jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff", "apng"};
  return kinds.contains(extension.toLower());
}

bool isCompressedKind(const QString &extension) {
  // bmp, tif and tiff count as images above but are absent here, so the archive deflates them.
  static const QSet<QString> kinds{"jpg", "jpeg", "png",  "webp", "gif",  "apng", "heic", "mp3", "m4a",
                                   "aac", "ogg",  "opus", "mp4",  "m4v",  "mov",  "webm", "mkv", "avi",
                                   "zip", "gz",   "bz2",  "xz",   "7z",   "rar",  "docx", "xlsx", "pptx"};
  return kinds.contains(extension.toLower());
}

// Works on its own copy and swaps one-byte characters for a one-byte "-", so the UTF-8 length
// stays the same.
QString entrySegment(QString name) {
  for (QChar &c : name)
    if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'-';
  return name;
}

QString exportName(const QString &title, const QString &id, const QString &extension) {
  const QString tail = entrySegment(QStringLiteral("-") + id);
  QString head = entrySegment(title);
  // Bytes that cannot be cut. A 36-character ASCII id with "md" takes 37 + 1 + 2 = 40, leaving 215
  // for the title, or 71 characters of three bytes each.
  const qsizetype fixed = (tail + QStringLiteral(".") + extension).toUtf8().size();
  constexpr qsizetype kMaxName = 255;
  if (head.toUtf8().size() + fixed > kMaxName) {
    qsizetype bytes = 0, cut = 0;
    while (cut < head.size()) {
      // A surrogate pair is measured and kept as one step, so the cut never leaves half a
      // character.
      const qsizetype step = head[cut].isHighSurrogate() && cut + 1 < head.size() ? 2 : 1;
      const qsizetype more = head.mid(cut, step).toUtf8().size();
      if (bytes + more + fixed > kMaxName) break;
      bytes += more;
      cut += step;
    }
    head.truncate(cut);
  }
  return head + tail;
}

const QRegularExpression &linkPattern() {
  // The text may hold escaped characters ("\\]").
  static const QRegularExpression re(QStringLiteral("!?\\[(?:[^\\]\\\\\\n]|\\\\[^\\n])*\\]\\([^)\\n]*\\)"));
  return re;
}

QString linkTarget(const QString &path) {
  static const QRegularExpression needs(QStringLiteral("[\\s()<>]"));
  if (!path.contains(needs)) return path;
  QString escaped = path;
  escaped.replace(u'<', QStringLiteral("\\<")).replace(u'>', QStringLiteral("\\>"));
  return u'<' + escaped + u'>';
}

ExportedText rewriteExportLinks(const QString &content, const QString &folder, const QString &extension,
                                const std::function<bool(const QString &)> &exists) {
  static const QString kFile = QStringLiteral("{FILE}/"), kNote = QStringLiteral("korvane://");
  ExportedText out;
  QSet<QString> listed;
  // End of the source text already copied out. A link skipped with continue does not move it, so
  // the next append carries that link over unchanged.
  qsizetype copied = 0;
  QRegularExpressionMatchIterator it = linkPattern().globalMatch(content);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString link = m.captured(0);
    // The target holds no ")": the text ends at the last "](".
    const qsizetype open = link.lastIndexOf(QStringLiteral("]("));
    // For a link with a leading "!", text "a" and target "b", open is 3: the text is three
    // characters from 1, the target one character from 5.
    const QString text = link.mid(link.indexOf(u'['), open - link.indexOf(u'[') + 1);  // "[...]"
    const QString target = link.mid(open + 2, link.size() - open - 3);
    QString replacement;
    if (target.startsWith(kFile)) {
      // Counted before the checks below, so links to missing files are included.
      ++out.fileLinks;
      // Only the part before the first "||" names the stored file: "a.png||rest" gives "a.png".
      const QString stored = target.mid(kFile.size()).section(QStringLiteral("||"), 0, 0);
      if (!file::isSafeName(stored) || !exists(stored)) continue;
      // Slashes become "-"; a backslash that escapes punctuation stays.
      QString shown = text;
      for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        // A null character at the end of the text is no punctuation, so a trailing backslash
        // becomes "-" as well.
        const QChar next = i + 1 < shown.size() ? shown.at(i + 1) : QChar();
        if (c == u'\\' && next.unicode() < 128 && (next.isPunct() || next.isSymbol())) ++i;
        else if (c == u'/' || c == u'\\') shown[i] = u'-';
      }
      const bool image = isImageExtension(stored.section(u'.', -1));
      replacement = (image ? QStringLiteral("!") : QString()) + shown + u'(' + linkTarget(folder + u'/' + entrySegment(stored)) + u')';
      if (!listed.contains(stored)) {
        listed.insert(stored);
        out.storedNames << stored;
      }
    } else if (target.startsWith(kNote)) {
      QString shown = text.mid(1, text.size() - 2);
      const QString id = target.mid(kNote.size());
      // Text "Plan", id 12 and extension "md" give the target "Plan-12.md".
      replacement = (link.startsWith(u'!') ? QStringLiteral("!") : QString()) + u'[' + shown + QStringLiteral("](") +
                    linkTarget(shown + u'-' + id + u'.' + extension) + u')';
    } else {
      continue;
    }
    out.content += QStringView(content).mid(copied, m.capturedStart() - copied);
    out.content += replacement;
    copied = m.capturedEnd();
  }
  // Adds the rest after the last rewritten link, which is the whole content when nothing was
  // rewritten.
  out.content += QStringView(content).mid(copied);
  return out;
}

}  // namespace transfer
