// Markdown typed into the note page with real keys: code fences with text
// typed right after them, table rows with and without spaces, alignment rows,
// and what the stored note reads back as.
#include "note_page_fixture.h"
#include "editor/editor_machine.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/view/rich_editor.h"

#include <QInputMethodEvent>

namespace {
class MarkdownTypingTest : public NotePageTest {
protected:
  void openEmpty() {
    open({entity("n1", "标题", QStringLiteral("\n\n"))}, "n1");
    page()->editorFocus();
    ASSERT_TRUE(waitFor([&] { return em->note().composer->selection().has_value(); }));
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  QWidget *editor() const { return page()->textEditor(); }
  // One key per character as a keyboard sends it, "\n" as Enter; others
  // than ASCII as an input method commits them. No event loop in between:
  // the keys come faster than any timer.
  void type(const QString &text) {
    for (const QChar ch : text) {
      if (ch == u'\n') {
        QTest::keyClick(editor(), Qt::Key_Return);
      } else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F) {
        QTest::keyClick(editor(), ch.toLatin1());
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QCoreApplication::sendEvent(editor(), &commit);
      }
    }
  }
  // "code:TEXT" per code item, "P:TEXT" per paragraph, "Table" per table.
  static QStringList kinds(const MutableDocument &document) {
    QStringList out;
    for (const DocumentNodePtr &n : document.nodes()) {
      if (const auto *i = dynamic_cast<const ListItemNode *>(n.get()); i && i->type() == ListItemType::code)
        out << "code:" + i->text()->text();
      else if (const auto *p = dynamic_cast<const ParagraphNode *>(n.get())) out << "P:" + p->text()->text();
      else if (dynamic_cast<const TableNode *>(n.get())) out << "Table";
      else out << n->typeName();
    }
    return out;
  }
  const TableNode *table() const { return dynamic_cast<const TableNode *>(doc().getNodeAt(0).get()); }
  QString stored() const { return em->note().entity->content.value_or(QString()); }
};

// Text typed after a fence is a line of its own: Enter starts the next line.
TEST_F(MarkdownTypingTest, KeysTypedRightAfterAFenceGoInOrderToTheEndOfItsText) {
  const struct {
    const char *typed;
    QStringList nodes;
    int caretLine;  // the node typing goes on in
  } cases[] = {
      {"```int x = 1;\nreturn x;", {"code:", "code:int x = 1;", "code:return x;", "code:", "P:"}, 2},
      {"``` abc", {"code:", "code:abc", "code:", "P:"}, 1},
      {"```\nabc", {"code:", "code:abc", "code:", "P:"}, 1},
      {"````js\nlet y", {"code:", "code:js", "code:let y", "code:", "P:"}, 2},
  };
  for (const auto &c : cases) {
    openEmpty();
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(kinds(doc()), c.nodes) << c.typed;
    // Nothing moves the caret afterwards (the autosave comes after any
    // delayed step would have): the next key follows too.
    const QString code = c.nodes[c.caretLine].mid(QStringLiteral("code:").size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored().contains(code); }, 30000)) << c.typed;
    type(QStringLiteral("!"));
    QStringList after = c.nodes;
    after[c.caretLine] += u'!';
    EXPECT_EQ(kinds(doc()), after) << c.typed;
    close();
  }
}

TEST_F(MarkdownTypingTest, TableRowsConvertWhenCompleteAndReadBackWhole) {
  using Rows = QList<QStringList>;
  const struct {
    const char *typed;  // then the key below
    Qt::Key key;
    Rows rows;
    std::optional<QStringList> align;
  } cases[] = {
      // Spaces inside a row never convert: a row typed with spaces ends with Enter.
      {"| 名称 | 数量 |", Qt::Key_Return, {{"名称", "数量"}}, std::nullopt},
      {"| 名称 | 数量 | ", Qt::Key_Return, {{"名称", "数量"}}, std::nullopt},
      {"| a | b | c |", Qt::Key_Return, {{"a", "b", "c"}}, std::nullopt},
      // A row typed without spaces ends with Space or Enter.
      {"|名称|数量|", Qt::Key_Space, {{"名称", "数量"}}, std::nullopt},
      {"|名称|数量|", Qt::Key_Return, {{"名称", "数量"}}, std::nullopt},
      {"|a|", Qt::Key_Space, {{"a"}}, std::nullopt},
      // An alignment row: one empty cell per alignment.
      {"|:---:|---:|---|", Qt::Key_Space, {{"", "", ""}}, QStringList{"center", "right", "left"}},
      {"| :--- | ---: |", Qt::Key_Return, {{"", ""}}, QStringList{"left", "right"}},
      {"|---|", Qt::Key_Space, {{""}}, QStringList{"left"}},
  };
  for (const auto &c : cases) {
    openEmpty();
    type(QString::fromUtf8(c.typed));
    ASSERT_FALSE(table()) << c.typed << ": converted before the row was complete";
    QTest::keyClick(editor(), c.key);
    ASSERT_TRUE(table()) << c.typed;
    // The table block repairs a table without rows when it is built.
    ASSERT_TRUE(waitFor([&] { return !table()->rows().isEmpty(); })) << c.typed;
    EXPECT_EQ(table()->rows(), c.rows) << c.typed;
    EXPECT_EQ(table()->colAlign(), c.align) << c.typed;

    // Saved, read back whole and saved again unchanged: no row is left over.
    type(QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return stored().trimmed().endsWith(u'x'); })) << stored().toStdString();
    const QString first = stored();
    const MutableDocumentPtr read = markdown::deserializeMarkdownToDocument(first);
    QStringList readKinds = kinds(*read);
    while (readKinds.size() > 2 && readKinds.last() == "P:") readKinds.removeLast();  // the note's own empty end
    EXPECT_EQ(readKinds, (QStringList{"Table", "P:x"})) << c.typed << "\n" << first.toStdString();
    const auto *back = dynamic_cast<const TableNode *>(read->getNodeAt(0).get());
    ASSERT_TRUE(back) << c.typed;
    EXPECT_EQ(back->rows(), c.rows) << c.typed;
    EXPECT_EQ(back->colAlign(), c.align) << c.typed;
    EXPECT_EQ(markdown::serializeDocumentToMarkdown(*read).trimmed(), first.trimmed()) << c.typed;
    close();
  }

  // A spaced row with Space at its end waits: the space is typed.
  openEmpty();
  type(QStringLiteral("| 名称 | 数量 | "));
  EXPECT_EQ(kinds(doc()).first(), "P:| 名称 | 数量 | ");
  // Enter completes it.
  type(QStringLiteral("\n"));
  ASSERT_TRUE(table());
  EXPECT_EQ(table()->rows(), (Rows{{"名称", "数量"}}));
  close();
  // Space inside a row written without spaces is typed.
  openEmpty();
  type(QStringLiteral("|a|b|"));
  QTest::keyClick(editor(), Qt::Key_Left);
  QTest::keyClick(editor(), Qt::Key_Left);
  type(QStringLiteral(" "));
  EXPECT_EQ(kinds(doc()).first(), "P:|a| b|");
}
}  // namespace
