/*
 * Turns markdown typed in a text node into headings, list items, tables, rules, images, links and
 * styled text when Space or Enter is pressed. The functions in markdown_input read strings and
 * answer with offsets; the functions after them apply those offsets to the document. handleSpace
 * tests the text before the caret and answers ignored when nothing was converted, while
 * handleEnter tests a whole paragraph and, given a selection, answers handled in every case. The
 * first form that matches wins, so the order of the tests matters. Offsets count from the text
 * before any edit, so deletions run from the back to the front.
 */
#include "editor/markdown_shortcuts.h"

#include "editor/editor_log.h"
#include "editor/text_commands.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/attribution_commands.h"
#include "rich_editor/default_editor/document_keyboard_actions.h"
#include "rich_editor/default_editor/multi_node_editing.h"
#include "rich_editor/default_editor/paragraph.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

namespace document_keyboard_handler {
namespace markdown_input {
namespace {
bool isLineTerminator(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// Where the last line of `text` begins: ECMAScript's '.' stops at line terminators.
qsizetype lastLineStart(const QString &text) {
  // The answer is the index after the terminator: 3 for "ab\ncd", and 0 for a text of one line.
  for (qsizetype i = text.size(); i > 0; --i)
    if (isLineTerminator(text.at(i - 1))) return i;
  return 0;
}

qsizetype firstLineEnd(const QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (isLineTerminator(text.at(i))) return i;
  return text.size();
}

QRegularExpression pattern(const QString &p) {
  QRegularExpression re(p);
  re.optimize();
  return re;
}

// `whole` ends in \z rather than $, which would also match before a final newline. `prefix`
// accepts the same marker with text after it.
struct FormPattern {
  LineForm form;
  QRegularExpression whole, prefix;
};

// The line-start forms, in the order Enter tests them (the whole-text forms
// never overlap, so Space finds the same form).
const QList<FormPattern> &formPatterns() {
  static const QList<FormPattern> forms = [] {
    auto form = [](LineForm f, const QString &body) {
      return FormPattern{f, pattern(QStringLiteral("^(?:") + body + QStringLiteral(")\\z")),
                         pattern(QStringLiteral("^(?:") + body + QStringLiteral(")"))};
    };
    // Checkbox must stand before unordered: as prefixes both match "-[x] milk", and the unordered
    // form would take just the "-" and leave "[x]" in the text.
    return QList<FormPattern>{
        form(LineForm::header, QStringLiteral("#{1,6}")),                             // ^\#{1,6}$
        form(LineForm::checkbox, QStringLiteral("-?" ECMA_S "?\\[x?\\]")),            // ^\-?\s?\[x?\]$
        form(LineForm::ordered, QStringLiteral("\\d(?:\\.|\\x{3002})")),              // ^\d(\.|\u3002)$
        form(LineForm::unordered, QStringLiteral("[-*+]")),                           // ^(\-|\*|\+)$
        form(LineForm::quote, QStringLiteral(">|\\x{300B}")),                         // ^(\>|\u300b)$
        form(LineForm::code, QStringLiteral("`{3,}")),                                // ^(`{3,})$
    };
  }();
  return forms;
}

struct Marker {
  QString text;
  Attribution attribution;
};

// In order of precedence: \*\*.*\*\*$, \*.*\*$, \~\~.*\~\~$, \~.*\~$, `.*`$, __.*__$, _.*_$
const QList<Marker> &markers() {
  // A double marker comes before its single one, because a text ending in "**" also ends in "*":
  // tested the other way round, "**a**" would be taken for italics.
  static const QList<Marker> list{
      {QStringLiteral("**"), boldAttribution},          {QStringLiteral("*"), italicsAttribution},
      {QStringLiteral("~~"), strikethroughAttribution}, {QStringLiteral("~"), underlineAttribution},
      {QStringLiteral("`"), codeAttribution},           {QStringLiteral("__"), labelAttribution},
      {QStringLiteral("_"), ttAttribution},
  };
  return list;
}
}  // namespace

std::optional<LineStart> lineStart(const QString &text, bool whole) {
  for (const FormPattern &f : formPatterns()) {
    const QRegularExpressionMatch m = (whole ? f.whole : f.prefix).match(text);
    // The captured length serves twice: it is where the text after the marker begins and, for a
    // header, the number of "#" signs.
    if (m.hasMatch()) return LineStart{f.form, int(m.capturedLength(0))};
  }
  return std::nullopt;
}

// Answers 0 when there is no number followed by ".", which includes a marker written with U+3002.
// Nine digits at most keep toInt() within an int; a longer number does not match and gives 0 too.
int orderedIndex(const QString &marker) {
  // ^(\d{1,9})(?=\.) after removing ^\s+
  static const QRegularExpression number(QStringLiteral("^(\\d{1,9})(?=\\.)"));
  const QRegularExpressionMatch m = number.match(ecma::trimLeft(marker));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool isTableRow(const QString &text) {
  static const QRegularExpression row = pattern(QStringLiteral("^\\|" ECMA_DOT "+\\|\\z"));  // ^\|.+\|$
  // The size and last character are tested first, so ordinary text does not reach the expression.
  // "||" is too short: a row needs something between its outer bars.
  return text.size() >= 3 && text.endsWith(u'|') && row.match(text).hasMatch();
}

bool completesRowAtSpace(const QString &text, int caret) {
  // "|a|b|" becomes a table at Space, but "| a |" does not, so a row written with spaces round its
  // bars can go on to its next cell. Enter accepts both. Reading the second last character is in
  // range because a row has at least three.
  return caret == text.size() && isTableRow(text) && !text.at(text.size() - 2).isSpace();
}

std::optional<QString> rowAtEnter(const QString &text) {
  // Spaces after the last bar are left out, so "| a | " gives "| a |". A line terminator is kept
  // and makes the row test fail, although isSpace() counts it as a space.
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace() && !isLineTerminator(text.at(end - 1))) --end;
  const QString row = text.left(end);
  return isTableRow(row) ? std::optional<QString>(row) : std::nullopt;
}

QStringList tableCells(const QString &text) {
  QString row = text;
  // One space on each side of a bar is dropped, further ones stay in the cell. "| a | b |" becomes
  // "|a|b|", which splits into "", "a", "b" and ""; the empty outer pieces are cut off below,
  // leaving "a" and "b".
  row.replace(QStringLiteral("| "), QStringLiteral("|")).replace(QStringLiteral(" |"), QStringLiteral("|"));
  QStringList cells = row.split(u'|');
  if (cells.size() < 2) return {};
  return cells.mid(1, cells.size() - 2);
}

bool isRule(const QString &text) {
  static const QRegularExpression rule(QStringLiteral("^-{3,}\\z"));  // ^\-{3,}$
  return rule.match(text).hasMatch();
}

std::optional<Image> image(const QString &text, bool whole) {
  // ^\!\[.*\]\(.*\)$, or without the $ as a prefix; the alt text and the address
  // are the groups (the original takes them with look-behinds). The match is
  // tried only on the first line up to its last ")", so it never backtracks
  // over more than one try.
  static const QRegularExpression re =
      pattern(QStringLiteral("^!\\[(" ECMA_DOT "*)\\]\\((" ECMA_DOT "*)\\)\\z"));
  if (!text.startsWith(QStringLiteral("!["))) return std::nullopt;
  const qsizetype lineEnd = firstLineEnd(text);
  if (whole && lineEnd != text.size()) return std::nullopt;
  // The text starts with "![", so lineEnd is at least 2 and the search position cannot be
  // negative, which would count from the end of the string.
  const qsizetype paren = text.lastIndexOf(u')', lineEnd - 1);
  if (paren < 0 || (whole && paren != text.size() - 1)) return std::nullopt;
  const QRegularExpressionMatch m = re.match(text.left(paren + 1));
  if (!m.hasMatch()) return std::nullopt;
  const QString address = m.captured(2);
  // A title after the address is cut off at the first space; without a space indexOf() gives -1
  // and left(-1) keeps the whole string. For ![a](b.png "t") the length is 15, the address b.png
  // and the alt text a.
  return Image{int(paren + 1), address.left(address.indexOf(u' ')), m.captured(1)};
}

std::optional<Link> link(const QString &before) {
  // \[.*\]\(.*\)$ : the last line must end with ")" after a "](" that follows a
  // "["; the link text starts after the last such "[", the address after the
  // last "](". Found by scanning back once instead of a match at every "[".
  if (!before.endsWith(u')')) return std::nullopt;
  const qsizetype line = lastLineStart(before), close = before.size() - 1;
  // The shortest form, "[]()", has four characters, so its closing parenthesis is three past the
  // line's start.
  if (close < line + 3) return std::nullopt;
  const qsizetype open = before.lastIndexOf(QStringLiteral("]("), close - 2);
  if (open < line) return std::nullopt;
  const qsizetype bracket = before.lastIndexOf(u'[', open - 1);
  if (bracket < line) return std::nullopt;
  // For "see [a](b)" the text runs from 5 to 6 and the address is "b". The length of everything
  // between the parentheses is kept beside the shortened address, because linkSpace() has to count
  // a title as well.
  const QString written = before.mid(open + 2, close - open - 2);
  return Link{int(bracket + 1), int(open), int(written.size()), written.left(written.indexOf(u' '))};
}

std::optional<WebAddress> webAddress(const QString &before) {
  // The last character may not be a mark such as "." or ",", so an address that ends a sentence is
  // taken without its full stop.
  static const QRegularExpression re = pattern(QStringLiteral(
      "(https?|ftp|file)://[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]"));  // the same in ECMAScript
  std::optional<WebAddress> last;
  QRegularExpressionMatchIterator it = re.globalMatch(before);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // The last address wins and need not touch the caret, so one typed earlier is found again at
    // later spaces; webAddressSpace() has to recognise it as already linked.
    last = WebAddress{int(m.capturedStart(0)), int(m.capturedEnd(0)), m.captured(0)};
  }
  return last;
}

std::optional<InlineStyle> inlineStyle(const QString &before) {
  const qsizetype line = lastLineStart(before), b = before.size();
  for (const Marker &marker : markers()) {
    const qsizetype c = marker.text.size();
    if (!before.endsWith(marker.text)) continue;
    // The rightmost opening marker with at least one character before the closing one.
    if (b - 2 * c - 1 < line) continue;
    // In "a **b**" the size is 7 and the marker 2 long, so the search starts at 7 - 4 - 1 = 2 and
    // finds the opening marker there. Starting further right could pair markers with nothing
    // between them.
    const qsizetype a = before.lastIndexOf(marker.text, b - 2 * c - 1);
    if (a < line) continue;
    return InlineStyle{int(a), int(c), marker.attribution};
  }
  return std::nullopt;
}
}  // namespace markdown_input

using namespace markdown_input;

QStringList tabAlignTrans(const QStringList &cells) {
  QStringList out;
  out.reserve(cells.size());
  for (const QString &cell : cells) {
    // ":---:" contains both patterns and is centred, "---:" is right, and everything else, plain
    // "---" included, falls back to left.
    const bool left = cell.contains(QStringLiteral(":---")), right = cell.contains(QStringLiteral("---:"));
    out << (left && right ? QStringLiteral("center") : right ? QStringLiteral("right") : QStringLiteral("left"));
  }
  return out;
}

void dealWithFontStyle(CommonEditorOperations &ops, const QString &nodeId, int start, int caret, int markerLength,
                       const Attribution &attribution) {
  auto range = [&](int from, int to) {
    return DocumentSelection{{nodeId, TextNodePosition(from)}, {nodeId, TextNodePosition(to)}};
  };
  // The caret waits at the opening marker, which every step leaves in place.
  ops.composer().setSelection(DocumentSelection::collapsed({nodeId, TextNodePosition(start)}));
  const DocumentEditor &editor = ops.editor();
  editor.executeCommand(ToggleTextAttributionsCommand(range(start + markerLength, caret - markerLength), {attribution}));
  // The closing marker goes first, so the offsets of the opening one still hold. For "a **b**"
  // (start 2, caret 7) the style covers 4 to 5, then 5 to 7 and 2 to 4 are deleted, and the caret
  // ends at 7 - 4 = 3.
  editor.executeCommand(DeleteSelectionCommand(range(caret - markerLength, caret)));
  editor.executeCommand(DeleteSelectionCommand(range(start, start + markerLength)));
  ops.composer().setSelection(DocumentSelection::collapsed({nodeId, TextNodePosition(caret - 2 * markerLength)}));
  ops.clearComposerAttributions();
}

namespace {
// The table a row's text makes: an alignment row gives the alignments and no
// rows, any other row one row.
bool insertTableRow(CommonEditorOperations &ops, const QString &text) {
  const QStringList cells = tableCells(text);
  // Three hyphens anywhere in the row make it an alignment row: "|:---|---:|" gives a table
  // aligned left and right.
  if (text.contains(QStringLiteral("---"))) return ops.insertTable({}, tabAlignTrans(cells));
  return ops.insertTable({cells}, std::nullopt);
}

// The paragraph becomes the image; the text after the markdown, if any, goes
// into the new paragraph after it with the caret at its start.
bool insertImage(EditContext &context, const TextNode &node, const Image &image, int restFrom) {
  // Copied before the insert, while the paragraph still holds its text. It stays null when nothing
  // follows the markdown, and the new paragraph is then left alone.
  const AttributedTextPtr rest =
      restFrom < node.text()->text().size() ? node.text()->copyText(restFrom) : AttributedTextPtr();
  if (!context.operations().insertImage(image.address, image.alt)) return false;
  const auto after = caretTextNode(context);
  if (rest && after) {
    context.editor().executeFunction([&](MutableDocument &, DocumentEditorTransaction &) { after->setText(rest); });
    context.composer().setSelection(DocumentSelection::collapsed({after->id(), TextNodePosition(0)}));
  }
  return true;
}

// Adds a link over [from, to) of the node; false (nothing changed) when it
// would overlap a link to another address.
bool addLink(EditContext &context, const TextNode &node, int from, int to, const QString &address) {
  try {
    context.editor().executeFunction([&](MutableDocument &, DocumentEditorTransaction &) {
      // The attribution's range includes its last character, hence to - 1. The range must not be
      // empty: linkSpace() rejects an empty text first, and a matched web address has characters.
      node.text()->addAttribution(LinkAttribution(QUrl(address)), {from, to - 1});
    });
    return true;
  } catch (const IncompatibleOverlappingAttributionsException &) {
    return false;
  }
}

bool lineStartSpace(EditorKeyEventTarget &t, const TextNode &node, const LineStart &form, const QString &before) {
  // The text before the caret is exactly the marker here, so the caret's offset is also the
  // marker's length.
  const int caret = int(before.size());
  switch (form.form) {
  case LineForm::header:
    document_keyboard_actions::convertToHeader(t.editContext, form.length, node, node.text()->text().mid(caret));
    return true;
  case LineForm::ordered: return convertListItem(t, ListItemType::ordered, orderedIndex(before), false, caret);
  case LineForm::unordered: return convertListItem(t, ListItemType::unordered, 0, false, caret);
  case LineForm::checkbox:
    return convertListItem(t, ListItemType::checkbox, 0, before.contains(QStringLiteral("[x]")), caret);
  case LineForm::quote: return convertListItem(t, ListItemType::blockquote, 0, false, caret);
  case LineForm::code: return convertListItem(t, ListItemType::code, 0, false, caret);
  }
  return false;
}

bool linkSpace(EditContext &context, const TextNode &node, const QString &before) {
  const std::optional<Link> l = link(before);
  if (!l || l->textStart == l->textEnd || l->address.isEmpty()) return false;
  const int caret = int(before.size());
  // The link is added before anything is deleted, so a refused overlap leaves the markdown as
  // typed.
  if (!addLink(context, node, l->textStart, l->textEnd, l->address)) return false;
  CommonEditorOperations &ops = context.operations();
  ops.addSelection(node.id(), l->textEnd, caret);  // "](address)"
  ops.deleteSelection();
  ops.addSelection(node.id(), l->textStart - 1, l->textStart);  // "["
  ops.deleteSelection();
  // The four are "[", "](" and ")". For "see [a](b)" with the caret at 10 and one character
  // between the parentheses, the caret lands at 10 - 1 - 4 = 5, the end of "see a".
  const int end = caret - l->writtenLength - 4;
  ops.addSelection(node.id(), end, end);
  ops.clearComposerAttributions();
  return true;
}

// A web address before the caret becomes a link over the address; answers
// false (the space is typed) when it is one already.
bool webAddressSpace(EditContext &context, const TextNode &node, const QString &before) {
  const std::optional<WebAddress> web = webAddress(before);
  if (!web) return false;
  CommonEditorOperations &ops = context.operations();
  const LinkAttribution linkTo{QUrl(web->address)};
  if (node.text()->hasAttributionsWithin({linkTo}, {web->start, web->end - 1}) ||
      !addLink(context, node, web->start, web->end, web->address)) {
    ops.clearComposerAttributions();
    return false;
  }
  // Nothing was deleted, so the caret keeps its offset. This space is used up by the conversion;
  // the next one finds the link in place and is typed.
  ops.addSelection(node.id(), int(before.size()), int(before.size()));
  ops.clearComposerAttributions();
  return true;
}

bool convertOnSpace(EditorKeyEventTarget &t, const TextNode &node, int caret) {
  EditContext &context = t.editContext;
  CommonEditorOperations &ops = context.operations();
  const QString &text = node.text()->text();
  const QString before = text.left(caret);
  // A line-start form ends the search even when its conversion fails. Further down, image must
  // precede link, since "![a](b)" also ends like a link, and link must precede the web address, or
  // an address inside the parentheses would be linked by itself.
  if (const auto form = lineStart(before, true)) return lineStartSpace(t, node, *form, before);
  if (completesRowAtSpace(text, caret)) return insertTableRow(ops, text);
  if (isRule(before)) return ops.insertHorizontalRule();
  if (const auto img = image(before, true)) return insertImage(context, node, *img, caret);
  if (linkSpace(context, node, before)) return true;
  if (webAddressSpace(context, node, before)) return true;
  if (const auto style = inlineStyle(before)) {
    dealWithFontStyle(ops, node.id(), style->start, caret, style->markerLength, style->attribution);
    return true;
  }
  return false;
}
}  // namespace

KeyResult handleSpace(EditorKeyEventTarget &t) {
  const auto selection = t.editContext.composer().selection();
  if (!selection || !selection->isCollapsed() || !selection->base.nodePosition.isText()) return KeyResult::ignored;
  const auto node = caretTextNode(t.editContext);
  if (!node) return KeyResult::ignored;
  // The offset is clamped to the text, so a position past its end cannot reach the code that
  // slices by it.
  const int caret = std::min(selection->base.nodePosition.offset(), int(node->text()->text().size()));
  return convertOnSpace(t, *node, caret) ? KeyResult::handled : KeyResult::ignored;
}

KeyResult handleEnter(EditorKeyEventTarget &t) {
  EditContext &context = t.editContext;
  const auto selection = context.composer().selection();
  if (!selection) return KeyResult::ignored;
  CommonEditorOperations &ops = context.operations();
  const auto paragraph = std::dynamic_pointer_cast<ParagraphNode>(context.editor().document().getNode(selection->base));
  // Markdown is looked for in paragraphs; with another kind of node, or none, Enter just makes a
  // new line.
  if (!paragraph) {
    ops.insertBlockLevelNewline();
    return KeyResult::handled;
  }
  // A copy, because the conversions below change the paragraph. The whole text is tested, wherever
  // in it the caret stands.
  const QString text = paragraph->text()->text();
  if (const auto row = rowAtEnter(text)) {
    // Enter is used up by the table, so no new line is added, whatever the insert answers; the
    // rule and the image below do the same.
    insertTableRow(ops, *row);
    return KeyResult::handled;
  }
  if (isRule(text)) {
    ops.insertHorizontalRule();
    return KeyResult::handled;
  }
  if (const auto img = image(text, false)) {
    insertImage(context, *paragraph, *img, img->length);
    return KeyResult::handled;
  }
  if (const auto form = lineStart(text, false)) {
    const QString prefix = text.left(form->length);
    // The text's length once the marker is gone: "3.milk" has 6 characters and a marker of 2, so
    // the end is 4.
    const int end = int(text.size()) - form->length;
    // Puts the caret at the item's end, so the newline below follows the item instead of splitting
    // it. It runs after a successful conversion, since otherwise the marker is still there and the
    // offset would fall short.
    auto toEnd = [&] { ops.addSelection(paragraph->id(), end, end); };
    switch (form->form) {
    case LineForm::header:
      document_keyboard_actions::convertToHeader(context, form->length, *paragraph, text.mid(form->length));
      break;
    case LineForm::checkbox:
      if (convertListItem(t, ListItemType::checkbox, 0, prefix.contains(QStringLiteral("[x]")), form->length)) toEnd();
      break;
    case LineForm::ordered:
      if (convertListItem(t, ListItemType::ordered, orderedIndex(prefix), false, form->length)) toEnd();
      break;
    case LineForm::unordered:
      if (convertListItem(t, ListItemType::unordered, 0, false, form->length)) toEnd();
      break;
    case LineForm::quote:
      if (convertListItem(t, ListItemType::blockquote, 0, false, form->length)) toEnd();
      break;
    case LineForm::code:
      // Three code items with the text in the middle and the caret at its
      // end; text after the fence is a line of its own, so Enter then starts
      // the next line.
      if (convertListItem(t, ListItemType::code, 0, false, form->length)) {
        if (end > 0) ops.insertBlockLevelNewline();
        return KeyResult::handled;
      }
      break;
    }
  }
  // Reached by plain text, by headers and list items just converted, and by conversions that
  // failed, so Enter still gives a new line.
  ops.insertBlockLevelNewline();
  return KeyResult::handled;
}
}  // namespace document_keyboard_handler
