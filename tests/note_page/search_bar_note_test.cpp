// The find-and-replace bar on a real page: Ctrl+F opens it empty and focused,
// typing searches, Enter and the arrows walk the matches and scroll to them,
// "替换" replaces the selected match, the clear button empties the count, and
// reopening starts afresh.
#include "note_page_fixture.h"
#include "editor/editor_machine.h"
#include "editor/outline.h"
#include "editor/search_bar_state.h"
#include "editor/text_panel_state.h"
#include "note_page/page_taps.h"
#include "note_page/search_bar_note.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/small_outline_btn.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QToolButton>

class SearchBarNoteTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    outline::searchFocusDelay = 20;
    SearchBarNote::refocusDelayMs() = 10;
    SearchBarNoteState::delays() = {.research = 10};
  }
  void TearDown() override {
    outline::searchFocusDelay = 600;
    SearchBarNote::refocusDelayMs() = 100;
    SearchBarNoteState::delays() = {};
    NotePageTest::TearDown();
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  QString textOf(int node) const {
    const auto *p = dynamic_cast<const TextNode *>(doc().getNodeAt(node).get());
    return p ? p->text()->text() : QString();
  }
  // "node index:base-extent" of the note's selection.
  QString selected() const {
    const std::optional<DocumentSelection> s = em->note().composer->selection();
    if (!s) return {};
    return QStringLiteral("%1:%2-%3")
        .arg(doc().getNodeIndexById(s->base.nodeId))
        .arg(s->base.nodePosition.offset())
        .arg(s->extent.nodePosition.offset());
  }
  SearchBarNote *bar() const { return page()->findBar(); }
  QLineEdit *field() const { return bar()->searchField()->lineEdit(); }
  // Ctrl+F as the platform delivers it: to the view, which holds the text's focus.
  void openBar() {
    page()->editorFocus();
    QTest::keyClick(page()->view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return bar() && bar()->isVisible() && field()->hasFocus(); }));
  }
};

TEST_F(SearchBarNoteTest, TypingSearchesAndTheButtonsWalkAndReplace) {
  open({entity("n1", "ab 标题", "AB ab aB\n\n另一段 ab")}, "n1");
  openBar();
  EXPECT_EQ(page()->sideColumn()->width(), NotePage::kSideColumnWidth);
  EXPECT_EQ(page()->textWidth(), 765);  // 1000 less the side column's 235
  QTest::keyClicks(field(), "ab");
  EXPECT_TRUE(waitFor([&] { return bar()->countText() == "共 4 处"; }));  // never the title
  EXPECT_EQ(selected(), "0:0-2");
  // Enter is Next and keeps the focus in the field; the arrows walk both ways.
  QTest::keyClick(field(), Qt::Key_Return);
  EXPECT_EQ(selected(), "0:3-5");
  EXPECT_TRUE(waitFor([&] { return field()->hasFocus(); }));
  QTest::mouseClick(bar()->previousButton(), Qt::LeftButton);
  QTest::mouseClick(bar()->previousButton(), Qt::LeftButton);
  EXPECT_EQ(selected(), "1:4-6");
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  EXPECT_EQ(selected(), "0:0-2");
  // A caret move in the field does not search again.
  QTest::keyClick(field(), Qt::Key_Left);
  EXPECT_EQ(bar()->state().currentIndex(), 0);
  // "替换" replaces the selected match, then the first remaining one is selected.
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  QTest::keyClicks(bar()->replacementField()->lineEdit(), "XY");
  QTest::mouseClick(bar()->replaceButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return bar()->countText() == "共 3 处"; }));
  EXPECT_EQ(textOf(0), "AB XY aB");
  EXPECT_EQ(selected(), "0:0-2");
  // The clear button: count 0, the selection stays.
  QTest::mouseClick(bar()->searchField()->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return bar()->countText() == "共 0 处"; }));
  EXPECT_EQ(selected(), "0:0-2");
  // Closing and opening again starts an empty bar.
  QTest::keyClick(field(), Qt::Key_A);
  QTest::keyClick(page()->view(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !bar(); }));
  openBar();
  EXPECT_TRUE(field()->text().isEmpty());
  EXPECT_EQ(bar()->countText(), "共 0 处");
}

// The selection bar belongs to the end of a mouse selection: a find, Enter
// and the arrows close it and never bring it back, even over the very range
// the mouse had selected. onPenEnd is what runs 100 ms after each change.
TEST_F(SearchBarNoteTest, FindingNeverOpensTheSelectionBar) {
  open({entity("n1", "标题", "AB ab aB\n\n另一段 ab")}, "n1");
  TextPanelState *panels = page()->panelState();
  dragSelect(0, 0, 2);
  ASSERT_TRUE(waitFor([&] { return panels->isShowSelect(); }));
  ASSERT_EQ(selected(), "0:0-2");

  openBar();
  QTest::keyClicks(field(), "ab");
  ASSERT_TRUE(waitFor([&] { return bar()->countText() == "共 4 处"; }));
  EXPECT_EQ(selected(), "0:0-2");
  EXPECT_FALSE(panels->isShowSelect());
  page()->taps()->onPenEnd();
  EXPECT_FALSE(panels->isShowSelect());
  QTest::keyClick(field(), Qt::Key_Return);
  EXPECT_EQ(selected(), "0:3-5");
  page()->taps()->onPenEnd();
  EXPECT_FALSE(panels->isShowSelect());
  QTest::mouseClick(bar()->nextButton(), Qt::LeftButton);
  QTest::mouseClick(bar()->previousButton(), Qt::LeftButton);
  page()->taps()->onPenEnd();
  EXPECT_FALSE(panels->isShowSelect());
}

TEST_F(SearchBarNoteTest, AFarMatchIsScrolledInto) {
  QStringList paragraphs;
  for (int i = 0; i < 120; ++i) paragraphs << QStringLiteral("第 %1 段").arg(i);
  paragraphs << QStringLiteral("the target is here");
  open({entity("n1", "长", paragraphs.join("\n\n"))}, "n1");
  openBar();
  QTest::keyClicks(field(), "TARGET");
  ASSERT_TRUE(waitFor([&] { return bar()->countText() == "共 1 处"; }));
  const QRectF rect = *page()->textEditor()->documentLayout().getRectForPosition(em->note().composer->selection()->base);
  // 300 above the match, as far as the canvas scrolls: the match is in view.
  const double wanted = rect.top() - SearchBarNoteState::kScrollAbove;
  EXPECT_TRUE(waitFor([&] { return em->geometry().position > 0; }));
  EXPECT_LE(em->geometry().position, wanted);
  EXPECT_GE(rect.top(), em->geometry().position);
  EXPECT_LE(rect.bottom() + page()->textEditor()->y(), em->geometry().position + 700);
}

// A query of a few words shows whole in the search field, and the bar's
// controls stay inside it without covering one another.
TEST_F(SearchBarNoteTest, TheSearchFieldShowsWhatIsTyped) {
  open({entity("n1", "标题", "第一段")}, "n1");
  openBar();
  for (const QString &typed : {QStringLiteral("find this word"), QStringLiteral("一二三四五六")}) {
    SCOPED_TRACE(typed.toStdString());
    field()->clear();
    // Letters from the keyboard, hanzi as the input method commits them.
    for (const QChar c : typed) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(field(), c.toLatin1());
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QCoreApplication::sendEvent(field(), &commit);
      }
    }
    ASSERT_EQ(field()->text(), typed);
    EXPECT_LT(QFontMetrics(field()->font()).horizontalAdvance(typed), field()->width());
  }
  const QList<QWidget *> controls{bar()->searchField(), bar()->previousButton(), bar()->nextButton(),
                                  bar()->replacementField(), bar()->replaceButton(),
                                  bar()->findChild<QWidget *>("findCount")};
  for (qsizetype i = 0; i < controls.size(); ++i) {
    ASSERT_TRUE(controls[i]);
    EXPECT_TRUE(bar()->rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
    for (qsizetype j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
  }
}
