// What the autosave would store: the markdown of the document while and after
// composing Chinese text in the editor.
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/rich_editor.h"
#include "view_test_helpers.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Expected text goes through the same serializer as the real document, so the two can differ in
// content but not in formatting. Node ids such as x and y don't have to match the real ones.
QString markdownOf(const QList<DocumentNodePtr> &nodes) {
  return markdown::serializeDocumentToMarkdown(MutableDocument(nodes));
}

TEST(StoredMarkdown, CompositionIsNeverStoredAndTheCommitIs) {
  auto document = markdown::deserializeMarkdownToDocument(QStringLiteral("ab\n\nsecond **bold**\n"));
  // The baseline is the serializer's own output, not the source string, so a change made by the
  // round trip can't be mistaken for an effect of composing.
  const QString before = markdown::serializeDocumentToMarkdown(*document);
  DocumentEditor editor(document);
  auto *view = new RichEditor(&editor);
  EditorBoard board(view);
  board.resize(600, 300);
  board.show();
  QApplication::setActiveWindow(&board);
  view->setFocus();
  const QString first = document->nodes().first()->id();
  view->composer().setSelection(DocumentSelection::collapsed({first, TextNodePosition(1)}));

  // This event carries preedit text and no commit string, so nothing may reach the document yet.
  QInputMethodEvent preedit(QStringLiteral("zhongwen"), {});
  QApplication::sendEvent(view, &preedit);
  EXPECT_EQ(markdown::serializeDocumentToMarkdown(*document), before);

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中文"));
  QApplication::sendEvent(view, &commit);
  // Typed after the commit to show where the caret ended up: it started between a and b, and the
  // result must read a中文!b.
  QTest::keyClicks(view, "!");
  const QString expected =
      markdownOf({para("x", QStringLiteral("a中文!b")),
                  std::make_shared<ParagraphNode>("y", styled("second bold", {{boldAttribution, 7, 10}}))});
  EXPECT_EQ(markdown::serializeDocumentToMarkdown(*document), expected);
}
}  // namespace
