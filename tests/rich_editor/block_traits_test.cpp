/*
 * Checks the traits that describe non-text blocks against a table of one sample node per kind.
 * Lookup works from a node or from its type name, and the callbacks found there are then run on
 * the sample. Text nodes have no traits, and media sources are offered to the kinds in list order
 * until one accepts.
 */
#include "rich_editor/core/block_traits.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/table_node.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace {

// One row of expected answers. The flags caretSide and media each stand for a pair of callbacks,
// and a true value requires both of the pair to be set.
struct KindCase {
  const char *name;
  DocumentNodePtr node;
  bool content;
  bool inputs;
  bool caretSide;
  bool media;
  PrintedBlock::Form form;
};

// Creates new nodes on each call, so a test that changes a node's caret side does not affect
// another test.
std::vector<KindCase> kindCases() {
  return {
      {"picture", ImageNode::create("i", "{FILE}/a.png", "cap::::l"), true, false, true, true, PrintedBlock::Form::picture},
      {"file", FileNode::create("f", "{FILE}/a.pdf", "a.pdf"), true, false, true, true, PrintedBlock::Form::fileCard},
      {"table", TableNode::create("t", {{"a", "b"}}), true, true, true, false, PrintedBlock::Form::table},
      {"rule", HorizontalRuleNode::create("r"), false, false, false, false, PrintedBlock::Form::rule},
  };
}

}  // namespace

TEST(BlockTraits, EachKindAnswersForItsNodes) {
  for (const KindCase &c : kindCases()) {
    SCOPED_TRACE(c.name);
    const BlockTraits *kind = blockTraitsOf(*c.node);
    ASSERT_NE(kind, nullptr);
    // Compares pointers: both lookups must lead to the same traits object, not to an equal copy.
    EXPECT_EQ(kind, blockTraitsNamed(c.node->typeName()));
    EXPECT_EQ(kind->countsAsContent, c.content);
    EXPECT_EQ(kind->hasInputs, c.inputs);
    EXPECT_EQ(bool(kind->isRight) && bool(kind->setIsRight), c.caretSide);
    EXPECT_EQ(bool(kind->toMedia) && bool(kind->fromMedia), c.media);
    ASSERT_TRUE(kind->printed);
    EXPECT_EQ(kind->printed(*c.node).form, c.form);
    ASSERT_TRUE(kind->make);
    // Empty arguments must still produce a node of the right kind.
    EXPECT_EQ(kind->make({}, {})->typeName(), c.node->typeName());
  }
}

TEST(BlockTraits, TextNodesHaveNone) {
  // Null is the normal answer for text nodes, including list items, so callers have to check
  // before using the result.
  EXPECT_EQ(blockTraitsOf(*paragraph("p", "abc")), nullptr);
  EXPECT_EQ(blockTraitsOf(*ListItemNode::unordered("u", 0, AttributedText::create("x"))), nullptr);
  EXPECT_EQ(blockTraitsNamed(u"ParagraphNode"), nullptr);
}

TEST(BlockTraits, CaretSideIsTheNodes) {
  for (const KindCase &c : kindCases()) {
    if (!c.caretSide) continue;
    SCOPED_TRACE(c.name);
    const BlockTraits *kind = blockTraitsOf(*c.node);
    // New nodes start with the caret on the right. Moving it through the traits changes the node
    // itself and notifies its listeners once.
    EXPECT_TRUE(kind->isRight(*c.node));
    int notified = 0;
    c.node->addListener([&] { ++notified; });
    kind->setIsRight(*c.node, false);
    EXPECT_FALSE(kind->isRight(*c.node));
    EXPECT_EQ(notified, 1);
  }
}

// A lone "![alt](source)" is read by the first kind in the list that takes the source.
TEST(BlockTraits, MediaSourceChoosesTheKind) {
  // Media extensions and links go to ImageNode, with upper-case .MOV among them. Other files, and
  // even an empty source, end up as FileNode.
  const struct {
    QString source;
    QString kind;
  } cases[] = {
      {"{FILE}/a.png", "ImageNode"},         {"{FILE}/clip.MOV", "ImageNode"}, {"{Link}/https://x.test/a", "ImageNode"},
      {"{FILE}/a.pdf||12", "FileNode"},      {"{FILE}/notes.txt", "FileNode"}, {"", "FileNode"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source.toStdString());
    DocumentNodePtr read;
    // A null from fromMedia means the kind declines, and the loop stops at the first node
    // returned. Reordering the list can therefore change which kind reads a source.
    for (const BlockTraits &kind : blockTraitsList())
      if (kind.fromMedia && (read = kind.fromMedia(QStringLiteral("alt"), c.source))) break;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->typeName(), c.kind);
    const MediaMarkdown back = blockTraitsOf(*read)->toMedia(*read);
    EXPECT_EQ(back.alt, "alt");
    // The source must survive the round trip unchanged, including its prefix and a suffix such as
    // "||12".
    EXPECT_EQ(back.source, c.source);
  }
}
