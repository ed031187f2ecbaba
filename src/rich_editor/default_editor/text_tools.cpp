/*
 * Turns a position in a text node into the selection of the word or line around it, and works out
 * a text's writing direction. Both selections first find the node's text component in the layout
 * and give nothing if there is none. The component itself finds the word, while the line is found
 * by scanning its text for line feeds. The results stay within the node of the position.
 */
#include "rich_editor/default_editor/text_tools.h"

#include "rich_editor/infrastructure/logging.h"

namespace {
const Logger toolsLog(QStringLiteral("text_tools"));

// Null covers a non-text position, a node without a component and a component of another kind, so
// callers need a single check.
const TextDocumentComponent *textComponent(const DocumentLayout &layout, const DocumentPosition &position) {
  if (!position.nodePosition.isText()) return nullptr;
  return dynamic_cast<const TextDocumentComponent *>(layout.getComponentByNodeId(position.nodeId));
}
}  // namespace

std::optional<DocumentSelection> getWordSelection(const DocumentLayout &layout, const DocumentPosition &position) {
  toolsLog.log(QStringLiteral("getWordSelection"), QStringLiteral("_getWordSelection()"));
  toolsLog.log(QStringLiteral("getWordSelection"), QStringLiteral(" - doc position: ") + position.toString());
  const auto *component = textComponent(layout, position);
  if (!component) return std::nullopt;
  const TextNodeSelection word = component->getWordSelectionAt(position.nodePosition);
  toolsLog.log(QStringLiteral("getWordSelection"), QStringLiteral(" - word selection: ") + word.toString());
  return DocumentSelection{{position.nodeId, TextNodePosition(word.baseOffset())},
                           {position.nodeId, TextNodePosition(word.extentOffset())}};
}

std::optional<DocumentSelection> getParagraphSelection(const DocumentLayout &layout, const DocumentPosition &position) {
  toolsLog.log(QStringLiteral("getParagraphSelection"), QStringLiteral("_getWordSelection()"));
  toolsLog.log(QStringLiteral("getParagraphSelection"), QStringLiteral(" - doc position: ") + position.toString());
  const auto *component = textComponent(layout, position);
  if (!component) return std::nullopt;
  const QString text = component->getContiguousTextAt(position.nodePosition);
  const TextNodeSelection line = expandPositionToParagraph(text, position.nodePosition);
  return DocumentSelection{{position.nodeId, TextNodePosition(line.baseOffset())},
                           {position.nodeId, TextNodePosition(line.extentOffset())}};
}

TextNodeSelection expandPositionToParagraph(const QString &text, const NodePosition &position) {
  if (text.isEmpty()) return TextNodeSelection(-1, -1);
  const int length = int(text.size());
  // A caret at the end of the text has offset length, which is no character, so the scan starts
  // from the last one. In "ab\ncd" offset 5 becomes 4; start then moves back to the line feed at 2
  // and end moves on to 5, giving 2 to 5.
  int start = std::min(position.offset(), length - 1);
  int end = start;
  while (start > 0 && text[start] != u'\n') --start;
  while (end < length && text[end] != u'\n') ++end;
  return TextNodeSelection(start, end);
}

Qt::LayoutDirection getParagraphDirection(const QString &text) {
  // Right to left when the first character after the leading spaces is Hebrew, Arabic or one
  // of their presentation forms (U+0591-U+07FF, U+FB1D-U+FDFD, U+FE70-U+FEFC); a character
  // past the first plane never is.
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    const char16_t u = c.unicode();
    // Halves of a surrogate pair lie in U+D800-U+DFFF, outside all three ranges. A digit or
    // punctuation mark also decides for left to right, even when Hebrew follows it.
    const bool rtl = (u >= 0x0591 && u <= 0x07FF) || (u >= 0xFB1D && u <= 0xFDFD) || (u >= 0xFE70 && u <= 0xFEFC);
    return rtl ? Qt::RightToLeft : Qt::LeftToRight;
  }
  // Reached when the text is empty or holds nothing but spaces.
  return Qt::LeftToRight;
}
