// Markdown input shortcuts: Space and Enter turn markdown written at the start
// of a paragraph, or an inline form right before the caret, into the
// document's own structures: headings, list items, quotes, code runs, tables,
// rules, images, links and inline styles. The forms allow no leading spaces.
// Every search is linear in the paragraph's length; offsets are UTF-16 code
// units and the markers are ASCII, so no offset splits a surrogate pair.
#pragma once
#include "editor/key_dispatch.h"
#include "rich_editor/infrastructure/attribution.h"

#include <QStringList>

class CommonEditorOperations;

namespace document_keyboard_handler {
// "KEY + SPACE": handled when a conversion ran (the space is not typed),
// ignored otherwise.
KeyResult handleSpace(EditorKeyEventTarget &target);
// "ENTER": ignored without a selection, otherwise handled.
KeyResult handleEnter(EditorKeyEventTarget &target);

// The column alignment of each cell of a markdown alignment row: "center",
// "right" or "left".
QStringList tabAlignTrans(const QStringList &cells);
// Styles the text between the markers at [start, start + markerLength) and
// [caret − markerLength, caret) and removes the markers; the caret ends after
// the styled text with no typing styles.
void dealWithFontStyle(CommonEditorOperations &operations, const QString &nodeId, int start, int caret,
                       int markerLength, const Attribution &attribution);

namespace markdown_input {
enum class LineForm { header, checkbox, ordered, unordered, quote, code };
struct LineStart {
  LineForm form;
  int length;  // of the markdown written
};
// The line-start form `text` is (whole) or begins with (not whole), tested
// in the order of LineForm.
std::optional<LineStart> lineStart(const QString &text, bool whole);
// The number of an ordered item's marker ("3." → 3), 0 when it has none.
int orderedIndex(const QString &marker);
// A table row "|…|" (the whole text) and its cells.
bool isTableRow(const QString &text);
QStringList tableCells(const QString &text);
// The row that Space with the caret at `caret` completes: a row typed without
// spaces ("|a|b|") with the caret at its end. In a row typed with spaces
// ("| a | b |") a space after a "|" may be followed by another cell, so
// such a row waits for Enter.
bool completesRowAtSpace(const QString &text, int caret);
// The row that Enter completes: the whole text less the spaces after its last "|".
std::optional<QString> rowAtEnter(const QString &text);
// A rule: three or more hyphens and nothing else.
bool isRule(const QString &text);
// An image "![alt](address)" that is `text` (whole) or begins it.
struct Image {
  int length;
  QString address, alt;
};
std::optional<Image> image(const QString &text, bool whole);
// A link "[text](address)" ending `before`: the link text [textStart, textEnd),
// the address as written (up to the closing parenthesis) and cut at a space.
struct Link {
  int textStart, textEnd;
  int writtenLength;
  QString address;
};
std::optional<Link> link(const QString &before);
// The last web address in `before`: [start, end).
struct WebAddress {
  int start, end;
  QString address;
};
std::optional<WebAddress> webAddress(const QString &before);
// The rightmost inline form ending `before` with text between its markers,
// for the first style in order of precedence that has one.
struct InlineStyle {
  int start;
  int markerLength;
  Attribution attribution;
};
std::optional<InlineStyle> inlineStyle(const QString &before);
}  // namespace markdown_input
}  // namespace document_keyboard_handler
