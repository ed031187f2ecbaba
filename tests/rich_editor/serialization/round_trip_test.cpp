// The stored text is stable: after one read-write pass, reading and writing changes nothing.
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "serialization_test_util.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace markdown;

namespace {

// What opening a note does first: a run of three or more line feeds at the end becomes two.
QString pass(const QString &content) {
  // Trimming the end is what lets a text settle. Reading "a\n\n" adds an empty paragraph, so
  // writing gives "a\n\n\n\n"; the next pass first cuts that back to "a\n\n" and arrives at the
  // same four line feeds instead of growing.
  return serializeDocumentToMarkdown(*deserializeMarkdownToDocument(asOpened(content)));
}

void expectStable(const QString &content, const char *name) {
  // The first pass may normalise markers, so its result is not compared with the content itself;
  // only the second pass has to change nothing. The dumps are compared as well, to hold the
  // documents to the same rule as the text.
  const QString once = pass(content);
  const QString twice = pass(once);
  EXPECT_EQ(twice, once) << name;
  EXPECT_EQ(dumpDocument(*deserializeMarkdownToDocument(asOpened(once))),
            dumpDocument(*deserializeMarkdownToDocument(asOpened(twice))))
      << name;
}

}  // namespace

TEST(MarkdownRoundTrip, GuideNotes) {
  NoteServices::Owned machineOwned = NoteServices::make();
  NoteMachine &machine = *machineOwned;
  // Stops the test when the count is wrong; with an empty list the loop below would pass without
  // checking anything.
  ASSERT_EQ(machine.guides().contents().size(), 6);
  for (const QString &content : machine.guides().contents()) {
    expectStable(content, "guide");
    // Every character of the guide survives the pass (markers may be normalised).
    EXPECT_EQ(dumpDocument(*deserializeMarkdownToDocument(asOpened(content))),
              dumpDocument(*deserializeMarkdownToDocument(asOpened(pass(content)))));
  }
}

TEST(MarkdownRoundTrip, EveryNodeKindAndInlineStyle) {
  const LinkAttribution link(QUrl("korvane://6a1f-22"));
  using T = ListItemType;
  // The styled letters stand at even positions from 0 to 12, one style each, and the link covers
  // 14 to 17 with bold over its first two characters, so overlapping styles are covered too. The
  // code run includes an empty line and an indented one, whose blanks must survive.
  const QList<DocumentNodePtr> nodes = {
      para("Title", "header1"),
      para("Sub", "header3"),
      ParagraphNode::create(
          newId(), styled("b i u s c l t link 中文", {{boldAttribution, 0, 0},
                                                     {italicsAttribution, 2, 2},
                                                     {underlineAttribution, 4, 4},
                                                     {strikethroughAttribution, 6, 6},
                                                     {codeAttribution, 8, 8},
                                                     {labelAttribution, 10, 10},
                                                     {ttAttribution, 12, 12},
                                                     {link, 14, 17},
                                                     {boldAttribution, 14, 15}})),
      para(""),
      item(T::ordered, "one", 0, 1),
      item(T::ordered, "five", 0, 5),
      item(T::unordered, "bullet", 0),
      item(T::unordered, "nested", 1),
      item(T::checkbox, "todo"),
      item(T::checkbox, "done", 0, 0, true),
      item(T::blockquote, "quote"),
      item(T::code, "", -1),
      item(T::code, "int a = b < c && d;"),
      item(T::code, ""),
      item(T::code, "  indented"),
      item(T::code, "", -2),
      HorizontalRuleNode::create(newId()),
      ImageNode::create(newId(), "{Link}/pic.png", "pic"),
      FileNode::create(newId(), "file/report.pdf", "report.pdf"),
      TableNode::create(newId(), {{"h1", "h2"}, {"a", "b"}}, QStringList{"left", "center"}, true),
      para("after the table"),
  };
  const QString written = write(nodes);
  expectStable(written, "fixture");
  // The pass itself keeps the written text, apart from the empty paragraph reading adds.
  EXPECT_EQ(pass(written), written + "\n\n");
  const QString dump = dumpDocument(*deserializeMarkdownToDocument(written));
  // The order of two attributions on the same characters is not part of what is tested, so either
  // one is accepted.
  EXPECT_TRUE(dump.contains(R"("attributions":["link:korvane://6a1f-22","bold"])") ||
              dump.contains(R"("attributions":["bold","link:korvane://6a1f-22"])"))
      << dump.toStdString();
  EXPECT_TRUE(dump.contains(R"("text":"int a = b < c && d;")"));
}
