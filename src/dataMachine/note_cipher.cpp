/*
 * Turns a note's text into upload items and back. Going up, convertContent cuts the text and
 * passes each piece through paragraphForUpload; coming down, convertContentToString decrypts the
 * items one by one and joins them. The JSON readers check a list's shape without touching its
 * encryption. Both directions use the key and counter block given at construction. A failed
 * decryption is recorded in the text itself, and paragraphForUpload and retryMarked find it there
 * by the marker's exact wording, so changing that wording would orphan paragraphs already marked.
 */
#include "dataMachine/note_cipher.h"

#include "web/encrypt_data.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCipher, "dataMachine.cipher", QtWarningMsg)

namespace {
const QString kBreak = QStringLiteral("\n\n");

std::optional<ParagraphItems> readItems(const OJson &list, bool objectContent, QString *error) {
  auto fail = [&](const QString &why) -> std::optional<ParagraphItems> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!list.is_array()) return fail(QStringLiteral("the items are not a list"));
  ParagraphItems items;
  items.reserve(qsizetype(list.size()));
  for (const OJson &item : list) {
    // Each earlier item was either appended or ended the function, so the count is the zero-based
    // place in the list: a bad third entry is reported as item 2.
    const int position = int(items.size());
    if (!item.is_object()) return fail(QStringLiteral("item %1 is not an object").arg(position));
    const auto content = item.find("content");
    ParagraphItem p;
    if (content != item.end() && content->is_string()) p.content = jsonutil::fromStd(content->get<std::string>());
    else if (objectContent && content != item.end() && content->is_object()) p.content = jsonutil::fromStd(content->dump());
    else return fail(QStringLiteral("item %1 has no text \"content\"").arg(position));
    const auto index = item.find("index");
    // The index is carried along but never sorts anything: a first item with index 5 and a second
    // without one give 5, then 1, in list order.
    p.index = index != item.end() && index->is_number_integer() ? index->get<int>() : position;
    items.append(std::move(p));
  }
  return items;
}
}  // namespace

namespace paragraph_items {
OJson toJson(const ParagraphItems &items) {
  OJson out = OJson::array();
  for (const ParagraphItem &p : items) out.push_back(OJson{{"index", p.index}, {"content", jsonutil::toStd(p.content)}});
  return out;
}

std::optional<ParagraphItems> readContents(const OJson &list, QString *error) { return readItems(list, false, error); }

std::optional<ParagraphItems> readPaints(const OJson &list, QString *error) { return readItems(list, true, error); }
}  // namespace paragraph_items

const QString &NoteCipher::space() {
  static const QString text = QStringLiteral("{{SPACE}}");
  return text;
}

const QString &NoteCipher::failMarker() {
  static const QString text = QStringLiteral(
      "这段内容解密失败：加密它的访问密码与本机设置的不同，请在“账号与同步”页面设置正确的访问密码，在此之前请勿编辑这篇笔记://");
  return text;
}

NoteCipher::NoteCipher(QString key, QByteArray counterBlock)
    : key_(std::move(key)), counterBlock_(std::move(counterBlock)) {}

QString NoteCipher::paragraphForUpload(const QString &paragraph) const {
  if (paragraph.isEmpty()) return space();
  // Only a paragraph kept as it failed goes back as it came; text typed next
  // to the marker, or a quoted marker, is encrypted with the rest.
  if (paragraph.startsWith(failMarker())) {
    const QString cipher = paragraph.sliced(failMarker().size());
    // Encrypting this cipher text again would bury it under a second layer, and one decryption
    // would no longer bring the paragraph back.
    if (EncryptData::isCipherText(cipher)) return cipher;
  }
  // A typed "{{SPACE}}" is encrypted as well, so it comes back as that text and not as an empty
  // paragraph.
  return EncryptData::encryptAES(paragraph, key_, counterBlock_);
}

ParagraphItems NoteCipher::convertContent(const std::optional<QString> &content) const {
  ParagraphItems items;
  if (!content) return items;
  // Empty pieces are kept: "a\n\n\n\nb" gives "a", "" and "b", the middle one going up as the
  // placeholder. Present but empty content therefore gives one item, while absent content gives
  // none.
  const QStringList pieces = content->split(kBreak);
  items.reserve(pieces.size());
  for (int i = 0; i < pieces.size(); ++i) items.append({i, paragraphForUpload(pieces[i])});
  return items;
}

QString NoteCipher::convertContentToString(const ParagraphItems &items) const {
  // Two empty paragraphs join to this same text, so sending it up again makes two placeholder
  // items, not an empty list.
  if (items.isEmpty()) return kBreak;
  QString out;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) out += kBreak;
    out += convertToString(items[i].content);
  }
  return out;
}

QString NoteCipher::convertToString(const QString &text) const {
  // Tested before the key, because the placeholder is plain text and must not reach decryptAES,
  // where a failure would mark it.
  if (text == space()) return QString();
  if (key_.isEmpty() || text.isEmpty()) return text;
  try {
    return EncryptData::decryptAES(text, key_, counterBlock_);
  } catch (const CryptoError &) {
    return failMarker() + text;
  }
}

QString NoteCipher::secretSummary(const QString &summary) const {
  if (key_.isEmpty() || summary.isEmpty()) return summary;
  return EncryptData::encryptAES(summary, key_, counterBlock_);
}

ParagraphItems NoteCipher::convertPaint(const QStringList &paint) {
  ParagraphItems items;
  items.reserve(paint.size());
  for (int i = 0; i < paint.size(); ++i) items.append({i, paint[i]});
  return items;
}

QStringList NoteCipher::convertPaintToData(const ParagraphItems &items) {
  QStringList paint;
  paint.reserve(items.size());
  for (const ParagraphItem &p : items) paint.append(p.content);
  return paint;
}

std::optional<QString> NoteCipher::retryMarked(const QString &content) const {
  if (!content.contains(failMarker())) return std::nullopt;
  QStringList pieces = content.split(kBreak);
  bool changed = false;
  for (QString &piece : pieces) {
    // Text may have been typed before the marker, so it is sought anywhere in the piece. Only its
    // first occurrence is cut out, and all that remains must decrypt as one cipher text.
    const qsizetype at = piece.indexOf(failMarker());
    if (at < 0) continue;
    // Working on a copy leaves the piece with its marker when decryptAES throws, ready for a later
    // try.
    QString cipher = piece;
    cipher.remove(at, failMarker().size());
    try {
      piece = EncryptData::decryptAES(cipher, key_, counterBlock_);
      changed = true;
    } catch (const CryptoError &e) {
      qCWarning(lcCipher).noquote() << "EncryptData.decryptAES: " + QString::fromUtf8(e.what());
    }
  }
  if (!changed) return std::nullopt;
  return pieces.join(kBreak);
}
