// NoteCipher: how a note's text layer, summary and strokes travel to and from
// the web service, under one sync key. A content is cut into paragraphs at
// every "\n\n"; each paragraph goes up encrypted (EncryptData), an empty one
// as the plain placeholder "{{SPACE}}". A downloaded content is its pieces
// joined with "\n\n" between them: the exact inverse of the cut.
//
// A paragraph that cannot be decrypted is kept as the decryption-failure
// marker followed by its cipher text: shown as such, sent back unchanged
// (the marker removed) and tried again by retryMarked(). Any other paragraph
// holding the marker is encrypted like the rest. Strokes travel as plain
// items.
#pragma once
#include "base/json_util.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One paragraph or stroke as the web service carries it: {"index", "content"}.
struct ParagraphItem {
  int index = 0;
  QString content;
  bool operator==(const ParagraphItem &) const = default;
};
using ParagraphItems = QList<ParagraphItem>;

namespace paragraph_items {
// The wire form: [{"index": i, "content": text}, ...].
OJson toJson(const ParagraphItems &items);
// A downloaded list of paragraphs or summaries: a list whose every item is an
// object with a text "content" (an integer "index" is kept, else the
// position). Anything else gives none and *error says what was wrong; no
// item is taken from a list that has a bad one.
std::optional<ParagraphItems> readContents(const OJson &list, QString *error = nullptr);
// A downloaded list of strokes: as readContents, but a "content" may also be
// an object (a stroke record not written as text), taken as its JSON text.
std::optional<ParagraphItems> readPaints(const OJson &list, QString *error = nullptr);
}  // namespace paragraph_items

class NoteCipher {
public:
  // The text that stands, unencrypted, for an empty paragraph.
  static const QString &space();
  // Put before a cipher text that could not be decrypted; one sentence for
  // the user ending in "://". Recognised anywhere in a paragraph.
  static const QString &failMarker();

  // key: the md5key digest text ("" when no sync password is set);
  // counterBlock: the deployment's 16 bytes.
  NoteCipher(QString key, QByteArray counterBlock);

  const QString &key() const { return key_; }

  // One paragraph as it goes up: "{{SPACE}}" for "", the cipher text alone
  // for exactly the marker + one cipher text, else encrypted. Needs a key for the last (throws
  // CryptoError without one).
  QString paragraphForUpload(const QString &paragraph) const;
  // A content as upload items, one paragraphForUpload per piece: none gives
  // the empty list.
  ParagraphItems convertContent(const std::optional<QString> &content) const;
  // Downloaded items as a content, in list order; the empty list gives "\n\n".
  QString convertContentToString(const ParagraphItems &items) const;
  // One downloaded text decrypted; the marker + text when that fails; "" for
  // "{{SPACE}}". Without a key: the text as it came ("" for "{{SPACE}}").
  QString convertToString(const QString &text) const;
  // The summary encrypted; unchanged without a key or when it is "".
  QString secretSummary(const QString &summary) const;
  // Stroke records as plain items, and back (list order, "index" not read).
  static ParagraphItems convertPaint(const QStringList &paint);
  static QStringList convertPaintToData(const ParagraphItems &items);

  // The content with every marked paragraph that now decrypts replaced by its
  // plain text; the others stay as they are (each failure is logged with its
  // reason only). None when no paragraph changed.
  std::optional<QString> retryMarked(const QString &content) const;

private:
  QString key_;
  QByteArray counterBlock_;
};
