// The outline under the find bar on a real page: rows 207 × 26 indented and
// sized by level, "没有找到标题" without headings, long headings cut with an
// ellipsis, a tap on a row's box selecting its heading and scrolling to it, a
// deleted heading's row doing nothing, and the list kept until reopened.
#include "note_page_fixture.h"
#include "editor/outline.h"
#include "editor/outline_model.h"
#include "note_page/outline_view_note.h"
#include "note_page/search_bar_note.h"
#include "ui_kit/app_bar_search.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/rich_editor.h"

#include <QLineEdit>
#include <QListView>

class OutlineViewNoteTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    outline::searchFocusDelay = 20;
  }
  void TearDown() override {
    outline::searchFocusDelay = 600;
    NotePageTest::TearDown();
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  OutlineViewNote *outline() const { return page()->outlineView(); }
  // Ctrl+F as the platform delivers it, to the view.
  void toggle(bool open) {
    page()->editorFocus();
    QTest::keyClick(page()->view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return outline()->isVisible() == open && em->requests().isSearchBarShow == open; }));
  }
  QString caretNode() const {
    const std::optional<DocumentSelection> s = em->note().composer->selection();
    if (!s || !s->isCollapsed() || s->base.nodePosition.offset() != 0) return {};
    return s->base.nodeId;
  }
  QString idOf(int node) const { return doc().getNodeAt(node)->id(); }
  void tapRow(int row, int x = -1) {
    const QRect box = outline()->rowRect(row);
    ASSERT_FALSE(box.isEmpty());
    QListView *list = outline()->list();
    const QPoint at(x < 0 ? box.center().x() : box.left() + x, box.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->viewport()->mapFrom(outline(), at));
  }
};

TEST_F(OutlineViewNoteTest, HeadingsListUnderTheFindBarByLevel) {
  open({entity("n1", "标题", "# One\n\nplain\n\n## Two\n\n#### Four\n\n- item")}, "n1");
  toggle(true);
  ASSERT_TRUE(page()->findBar());
  EXPECT_TRUE(waitFor([&] { return outline()->geometry().top() == SearchBarNote::kHeight; }));
  EXPECT_EQ(outline()->width(), NotePage::kSideColumnWidth);
  EXPECT_EQ(outline()->height(), 700 - SearchBarNote::kHeight);
  EXPECT_FALSE(outline()->showsEmptyText());
  ASSERT_EQ(outline()->model()->rowCount(), 3);
  struct Row {
    const char *text;
    int indent, size;
  };
  const Row rows[] = {{"One", 8, 17}, {"Two", 16, 16}, {"Four", 32, 14}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QModelIndex at = outline()->model()->index(i);
    EXPECT_EQ(outline()->shownText(i), rows[i].text);
    EXPECT_EQ(at.data(OutlineModel::IndentRole).toInt(), rows[i].indent);
    EXPECT_EQ(at.data(OutlineModel::FontSizeRole).toInt(), rows[i].size);
    const QRect box = outline()->rowRect(i);
    EXPECT_EQ(box.size(), QSize(OutlineViewNote::kRowWidth, OutlineViewNote::kRowHeight));
    EXPECT_EQ(box.left(), 4);
  }
  // One row under the other, after the header and its gap.
  EXPECT_EQ(outline()->rowRect(0).top(), 16 + 30 + 2);
  EXPECT_EQ(outline()->rowRect(1).top(), outline()->rowRect(0).bottom() + 1);
}

TEST_F(OutlineViewNoteTest, WithoutHeadingsOnlyTheEmptyTextShows) {
  open({entity("n1", "标题", "plain\n\n- item")}, "n1");
  toggle(true);
  EXPECT_TRUE(outline()->showsEmptyText());
  EXPECT_FALSE(outline()->list()->isVisible());
  EXPECT_TRUE(outline()->rowRect(0).isEmpty());
}

TEST_F(OutlineViewNoteTest, ALongHeadingEndsInAnEllipsisWithinItsBox) {
  const QString longText = QString("很长的标题").repeated(20);
  open({entity("n1", "标题", "# " + longText + "\n\n###### " + longText + "\n\n# short")}, "n1");
  toggle(true);
  ASSERT_EQ(outline()->model()->rowCount(), 3);
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const QString shown = outline()->shownText(row);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(longText.startsWith(shown.chopped(1)));
    const int level = outline()->model()->index(row).data(OutlineModel::LevelRole).toInt();
    QFont f = outline()->font();
    f.setPixelSize(OutlineModel::fontSizeOf(level));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    EXPECT_LE(QFontMetrics(f).horizontalAdvance(shown), OutlineViewNote::kRowWidth - OutlineModel::indentOf(level));
  }
  EXPECT_EQ(outline()->shownText(2), "short");
}

TEST_F(OutlineViewNoteTest, ATapSelectsTheHeadingAndScrollsToIt) {
  QStringList paragraphs;
  for (int i = 0; i < 120; ++i) paragraphs << QStringLiteral("第 %1 段").arg(i);
  open({entity("n1", "长", "# Top\n\n" + paragraphs.join("\n\n") + "\n\n## Far")}, "n1");
  toggle(true);
  ASSERT_EQ(outline()->model()->rowCount(), 2);
  const QString far = idOf(int(doc().nodeCount()) - 1);
  // The opening gives the find field the focus; the user goes back to the text.
  ASSERT_TRUE(waitFor([&] { return page()->findBar()->searchField()->lineEdit()->hasFocus(); }));
  page()->editorFocus();
  ASSERT_TRUE(waitFor([&] { return page()->textEditor()->hasFocus(); }));
  // Right of the row's 207-pixel box is not the row.
  tapRow(1, OutlineViewNote::kRowWidth + 5);
  EXPECT_NE(caretNode(), far);
  EXPECT_EQ(em->geometry().position, 0);
  tapRow(1);
  EXPECT_EQ(caretNode(), far);
  EXPECT_TRUE(page()->textEditor()->hasFocus());  // typing goes to the heading
  EXPECT_TRUE(waitFor([&] { return em->geometry().position > 0; }));
  const QRectF rect = *page()->textEditor()->documentLayout().getRectForPosition(em->note().composer->selection()->base);
  EXPECT_LE(em->geometry().position, rect.top() - outline::kScrollAbove);
  EXPECT_GE(rect.top(), em->geometry().position);
  // Back to the first heading: the page returns to the top.
  tapRow(0);
  EXPECT_EQ(caretNode(), idOf(0));
  EXPECT_TRUE(waitFor([&] { return em->geometry().position == 0; }));
}

TEST_F(OutlineViewNoteTest, TheListStaysAsOpenedADeletedHeadingsTapDoesNothing) {
  open({entity("n1", "标题", "# One\n\nplain\n\n## Two")}, "n1");
  toggle(true);
  ASSERT_EQ(outline()->model()->rowCount(), 2);
  // "Two" merges into the paragraph before it: the heading is gone.
  const QString two = idOf(2), plain = idOf(1);
  em->note().composer->setSelection(DocumentSelection{{plain, TextNodePosition(5)}, {two, TextNodePosition(0)}});
  em->note().editContext->operations().deleteSelection();
  ASSERT_FALSE(doc().getNodeById(two));
  // A heading added now is not listed until the panel opens again.
  auto added = ParagraphNode::create("added", AttributedText::create("Three"),
                                     {{ParagraphNode::blockTypeKey, QVariant::fromValue<Attribution>(header3Attribution)}});
  em->note().documentEditor->executeCommand(EditorCommandFunction(
      [&](MutableDocument &, DocumentEditorTransaction &t) { t.insertNodeAt(0, added); }));
  page()->refresh();
  ASSERT_EQ(outline()->model()->rowCount(), 2);
  EXPECT_EQ(outline()->shownText(1), "Two");
  const std::optional<DocumentSelection> before = em->note().composer->selection();
  ASSERT_TRUE(before);
  tapRow(1);
  EXPECT_EQ(em->note().composer->selection(), before);
  // Closing and opening again lists the headings of now.
  toggle(false);
  toggle(true);
  ASSERT_EQ(outline()->model()->rowCount(), 2);
  EXPECT_EQ(outline()->shownText(0), "Three");
  EXPECT_EQ(outline()->shownText(1), "One");
  tapRow(0);
  EXPECT_EQ(caretNode(), "added");
}
