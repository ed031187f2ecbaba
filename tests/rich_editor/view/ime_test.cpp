/*
 * Checks how text travels between the input method and the document: the diff that sorts a change
 * of text into a kind of edit, the serializer that turns the selected nodes into one string with
 * offsets, and the value a RichEditor gives after its document or selection changes. The diff
 * works on plain strings; the other tests build documents, and their expected offsets count across
 * nodes joined by a newline.
 */
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/view/document_input_ime.h"
#include "rich_editor/view/rich_editor.h"
#include "view_test_helpers.h"

#include <gtest/gtest.h>

namespace {
TEST(ImeDiff, Kinds) {
  struct Case {
    QString oldText, newText;
    int newSelection;
    QString type, text;
    int start;
  };
  // For an insert, text is the inserted part; for a replacement it is everything from start to the
  // end of the new text: "abXYZ" to "acXYZ" first differs at 1 and gives "cXYZ". A deletion gives
  // the whole new text with start 0. An "a" added to "aa" could stand anywhere and counts as an
  // end insert, even with the caret at 2.
  const QList<Case> cases = {
      {"hello", "hellox", 6, "EndInsert", "x", -1},
      {"hello", "xhello", 1, "FrondInsert", "x", -1},
      {"hello", "hexllo", 3, "MidInsert", "x", 2},
      {"aa", "aaa", 2, "EndInsert", "a", -1},
      {"abcni", QStringLiteral("abc你"), 4, "Replace", QStringLiteral("你"), 3},
      {"ni", QStringLiteral("你"), 1, "Replace", QStringLiteral("你"), 0},
      {"xi'an", QStringLiteral("西安"), 2, "Replace", QStringLiteral("西安"), 0},
      {"hello", "hell", 4, "Delete", "hell", 0},
      {"b", "abc", 2, "UnKnow", "abc", 0},
      {"abXYZ", "acXYZ", 2, "Replace", "cXYZ", 1},
      {"hello", "hello", 5, "Null", "", -1},
      // Typing over a selection at the start keeps the typed text.
      {"hello", "xlo", 1, "Replace", "xlo", 0},
  };
  for (const auto &c : cases) {
    const ImeDiff d = DocumentImeInput::diff({c.oldText, 0, 0}, {c.newText, c.newSelection, c.newSelection}, false);
    EXPECT_EQ(d.type, c.type) << qPrintable(c.oldText) << " -> " << qPrintable(c.newText);
    EXPECT_EQ(d.text, c.text) << qPrintable(c.oldText) << " -> " << qPrintable(c.newText);
    // A start of -1 marks a case whose start is not compared.
    if (c.start >= 0) {
      EXPECT_EQ(d.start, c.start) << qPrintable(c.oldText);
    }
  }
}

TEST(ImeSerializer, Values) {
  auto doc = std::make_shared<MutableDocument>(QList<DocumentNodePtr>{
      para("a", "ab"), para("b", "cd"), para("c", "ef"), ImageNode::create("img", "{FILE}/x.png"), para("d", "gh")});
  auto value = [&](std::optional<DocumentSelection> s) { return DocumentImeSerializer(*doc, s).toTextEditingValue(); };
  EXPECT_EQ(value(std::nullopt), TextEditingValue());
  EXPECT_EQ(value(collapsedAt(textPos("a", 1))), (TextEditingValue{"ab", 1, 1}));
  // "ab" and "cd" with their newlines take 6 characters, so offset 1 in c becomes 7.
  EXPECT_EQ(value(DocumentSelection{textPos("a", 1), textPos("c", 1)}), (TextEditingValue{"ab\ncd\nef", 1, 7}));
  // A selection made backwards keeps its direction: base 2, extent 0.
  EXPECT_EQ(value(DocumentSelection{textPos("a", 2), textPos("a", 0)}), (TextEditingValue{"ab", 2, 0}));
  EXPECT_EQ(value(collapsedAt({"img", BinaryNodePosition()})), TextEditingValue::placeholder());
  // A selection that ends in an image ends at the end of the paragraph before it.
  EXPECT_EQ(value(DocumentSelection{textPos("c", 0), {"img", BinaryNodePosition()}}), (TextEditingValue{"ef", 0, 2}));
}

TEST(ImeInput, ValueFollowsTheDocumentAndTheSelection) {
  auto doc = std::make_shared<MutableDocument>(QList<DocumentNodePtr>{para("a", "ab"), para("b", "cd")});
  DocumentEditor editor(doc);
  RichEditor view(&editor);
  auto value = [&] { return view.imeInput().syncImeWithDocumentAndComposer(); };
  view.composer().setSelection(collapsedAt(textPos("a", 1)));
  EXPECT_EQ(value(), (TextEditingValue{"ab", 1, 1}));
  EXPECT_EQ(value(), (TextEditingValue{"ab", 1, 1}));
  // The text changes under the same selection.
  std::static_pointer_cast<TextNode>(doc->getNodeById("a"))->setText(AttributedText::create("xy"));
  EXPECT_EQ(value(), (TextEditingValue{"xy", 1, 1}));
  // The selection changes over the same text.
  view.composer().setSelection(DocumentSelection{textPos("a", 0), textPos("b", 1)});
  EXPECT_EQ(value(), (TextEditingValue{"xy\ncd", 0, 4}));
  // A node is replaced by one of the same length.
  doc->replaceNode(*doc->getNodeById("b"), para("b", "ef"));
  // The new node has the old one's id and length and the selection has not moved, so only the text
  // itself tells that the earlier value is stale.
  EXPECT_EQ(value(), (TextEditingValue{"xy\nef", 0, 4}));
}
}  // namespace
