// Keys on the note page's text, sent as real key events: what replaces a
// selection made by keys or by the mouse, caret steps over whole characters,
// Ctrl+Home and Ctrl+End, leaving a code block that ends the note and clearing one that
// opens it, and what typing at a paragraph's end stores.
#include "note_page_fixture.h"
#include "note_page/insert_commands.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/ime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>

namespace {
class TextKeysTest : public NotePageTest {
protected:
  void SetUp() override {
    // A paste reads the clipboard again after milliseconds, not 600.
    InsertCommands::delays() = {.paste = 30, .upload = 10, .panel = 10};
    NotePageTest::SetUp();
  }
  void TearDown() override {
    NotePageTest::TearDown();
    InsertCommands::delays() = {};
  }
  void openWith(const QString &content) {
    open({entity("n1", "标题", content)}, "n1");
    page()->editorFocus();
    ASSERT_TRUE(waitFor([&] { return text()->hasFocus() && em->note().composer->selection().has_value(); }));
  }
  RichEditor *text() const { return page()->textEditor(); }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  QString id(int i) const { return doc().getNodeAt(i)->id(); }
  void caretAt(int node, int offset) {
    em->note().composer->setSelection(DocumentSelection::collapsed({id(node), TextNodePosition(offset)}));
  }
  std::optional<DocumentSelection> selection() const { return em->note().composer->selection(); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(text(), k, mods); }
  // "P:TEXT" per paragraph, "code:TEXT" per code line, "fence" per fence line.
  QStringList kinds() const {
    QStringList out;
    for (const DocumentNodePtr &n : doc().nodes()) {
      if (const auto *i = dynamic_cast<const ListItemNode *>(n.get()); i && i->type() == ListItemType::code)
        out << (i->indent() < 0 ? QStringLiteral("fence") : "code:" + i->text()->text());
      else if (const auto *p = dynamic_cast<const ParagraphNode *>(n.get())) out << "P:" + p->text()->text();
      else out << n->typeName();
    }
    return out;
  }
  QString stored() const { return em->note().entity->content.value_or(QString()); }
  // The window point of a text position.
  QPoint windowPoint(int node, int offset) const {
    const auto r = text()->documentLayout().getRectForPosition({id(node), TextNodePosition(offset)});
    return r ? ime::inWindow(text(), r->translated(text()->documentLayout().origin())).center() : QPoint();
  }
};

TEST_F(TextKeysTest, TextReplacesASelectionMadeByKeysOrTheMouse) {
  enum class Way { key, inputMethod, paste };
  const struct {
    const char *name;
    std::function<void()> select;  // from the caret at the end of "yline"
    const char *kept;                            // X for the new text
  } selections[] = {
      {"Shift+Up", [this] { key(Qt::Key_Up, Qt::ShiftModifier); }, "xlineX"},
      {"Ctrl+Shift+Home", [this] { key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier); }, "X"},
      {"backward mouse drag",
       [this] {
         QWindow *w = window->windowHandle();
         QTest::mousePress(w, Qt::LeftButton, {}, windowPoint(1, 5));
         QTest::mouseMove(w, windowPoint(1, 2));
         QTest::mouseMove(w, windowPoint(0, 1));
         QTest::mouseRelease(w, Qt::LeftButton, {}, windowPoint(0, 1));
       },
       "xX"},
      {"Shift+Left then Shift+Up",
       [this] {
         key(Qt::Key_Left, Qt::ShiftModifier);
         key(Qt::Key_Up, Qt::ShiftModifier);
       },
       "xlinX"},
      {"forward, Shift+Down from the first line",
       [this] {
         caretAt(0, 5);
         key(Qt::Key_Down, Qt::ShiftModifier);
       },
       "xlineX"},
  };
  const struct {
    Way way;
    QString text, shown;  // shown: as the note reads it, when not the text
  } replacements[] = {{Way::key, "N"},
                      {Way::key, "l"},
                      {Way::inputMethod, QStringLiteral("中")},
                      {Way::paste, "P"},
                      {Way::paste, "# P", "P"}};
  for (const auto &s : selections)
    for (const auto &r : replacements) {
      // Markdown read after a paste turns a line that starts a paragraph.
      if (!r.shown.isEmpty() && s.kept[0] != 'X') continue;
      SCOPED_TRACE(std::string(s.name) + " / " + r.text.toStdString());
      openWith(QStringLiteral("xline\n\nyline"));
      ASSERT_EQ(kinds(), (QStringList{"P:xline", "P:yline"}));
      caretAt(1, 5);
      s.select();
      ASSERT_TRUE(selection() && !selection()->isCollapsed());
      if (r.way == Way::key) {
        QTest::keyClicks(text(), r.text);
      } else if (r.way == Way::inputMethod) {
        QInputMethodEvent commit;
        commit.setCommitString(r.text);
        QCoreApplication::sendEvent(text(), &commit);
      } else {
        QGuiApplication::clipboard()->setText(r.text);
        QSignalSpy done(page()->inserts(), &InsertCommands::pasteDone);
        key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return done.count() > 0; }));
      }
      const QString shown = r.shown.isEmpty() ? r.text : r.shown;
      const QString want = QString::fromUtf8(s.kept).replace("X", shown);
      EXPECT_EQ(kinds(), QStringList{"P:" + want});
      // Markdown read after a paste puts the caret back where the paste began.
      const int caret = int(QString::fromUtf8(s.kept).indexOf(u'X')) + (r.shown.isEmpty() ? int(shown.size()) : 0);
      EXPECT_EQ(selection(), DocumentSelection::collapsed({id(0), TextNodePosition(caret)}))
          << (selection() ? selection()->toString().toStdString() : "none");
      if (r.shown.isEmpty()) {
        EXPECT_TRUE(waitFor([&] { return stored().trimmed() == want; })) << stored().toStdString();
      }
      close();
    }
}

TEST_F(TextKeysTest, ArrowsStepOverWholeCharactersAndNoHalfIsStored) {
  const QString emoji = QStringLiteral("\U0001F600");
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3");
  const QString keycap = QStringLiteral("#\uFE0F\u20E3");
  for (const QString &c : {emoji, family, flag, keycap}) {
    SCOPED_TRACE(c.toStdString());
    openWith("a" + c + "b");
    caretAt(0, 0);
    key(Qt::Key_End);
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    QTest::keyClicks(text(), "X");
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selection(), (DocumentSelection{{id(0), TextNodePosition(2)}, {id(0), TextNodePosition(2 + int(c.size()))}}));
    key(Qt::Key_Right);
    QTest::keyClicks(text(), "Y");
    EXPECT_EQ(kinds(), QStringList{"P:aX" + c + "Yb"});
    EXPECT_TRUE(waitFor([&] { return stored().trimmed() == "aX" + c + "Yb"; })) << stored().toStdString();
    close();
  }
}

TEST_F(TextKeysTest, CtrlHomeAndCtrlEndGoToTheEndsOfTheNote) {
  openWith(QStringLiteral("第一段\n\n第二段\n\n第三段"));
  caretAt(1, 1);
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(selection(), DocumentSelection::collapsed({id(2), TextNodePosition(3)}));
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(selection(), DocumentSelection::collapsed({id(0), TextNodePosition(0)}));
  QTest::keyClicks(text(), "x");
  key(Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(text(), "y");
  EXPECT_EQ(kinds(), (QStringList{QStringLiteral("P:x第一段"), QStringLiteral("P:第二段"), QStringLiteral("P:第三段y")}));
}

// Down on the last line of a code block that ends the note, or on its
// closing fence, and Ctrl+End leave the block into a new paragraph; Down
// elsewhere moves as usual.
TEST_F(TextKeysTest, ACodeBlockThatEndsTheNoteCanBeLeft) {
  const QString note = QStringLiteral("第一段\n\n```\n\nint a;\n\nint b;\n\n```");
  const QStringList code{QStringLiteral("P:第一段"), "fence", "code:int a;", "code:int b;", "fence"};
  const struct {
    const char *name;
    int node, offset;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } cases[] = {
      {"Down on the last code line", 3, 6, Qt::Key_Down, {}},
      {"Down at the start of the last code line", 3, 0, Qt::Key_Down, {}},
      {"Down on the closing fence", 4, 0, Qt::Key_Down, {}},
      {"Ctrl+End in the first paragraph", 0, 1, Qt::Key_End, Qt::ControlModifier},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    openWith(note);
    ASSERT_EQ(kinds(), code);
    caretAt(c.node, c.offset);
    key(c.key, c.mods);
    QTest::keyClicks(text(), "x");
    EXPECT_EQ(kinds(), code + QStringList{"P:x"});
    EXPECT_TRUE(waitFor([&] { return stored().trimmed().endsWith(QStringLiteral("```\n\nx")); })) << stored().toStdString();
    close();
  }
  // Within the block Down moves to the next line; from its last line to the
  // paragraph after the block, past the fence.
  openWith(note + QStringLiteral("\n\n后面"));
  caretAt(2, 3);
  key(Qt::Key_Down);
  EXPECT_EQ(selection()->extent.nodeId, id(3));
  key(Qt::Key_Down);
  EXPECT_EQ(selection()->extent.nodeId, id(5));
  EXPECT_EQ(kinds(), code + QStringList{QStringLiteral("P:后面")});
  close();
  // A block typed into a note of one paragraph ends it.
  openWith(QString());
  QTest::keyClicks(text(), "```int w = 4;");
  key(Qt::Key_Return);
  QTest::keyClicks(text(), "return w;");
  key(Qt::Key_Down);
  QTest::keyClicks(text(), "after");
  EXPECT_EQ(kinds(), (QStringList{"fence", "code:int w = 4;", "code:return w;", "fence", "P:after"}));
}

// Select-all and Backspace, or typing over it, in a note that opens with a code block leaves
// one paragraph, and what is typed next is that paragraph's text (never a fence line's).
TEST_F(TextKeysTest, ClearingANoteThatOpensWithACodeBlockLeavesAParagraph) {
  const QString notes[] = {QStringLiteral("```\n\nalpha\n\nbeta\n\n```\n\nafter\n\n"),
                           QStringLiteral("```\n\nalpha\n\n```")};
  for (const QString &note : notes)
    for (const bool backspace : {true, false}) {
      SCOPED_TRACE(note.toStdString() + (backspace ? " / Backspace" : " / typed over"));
      openWith(note);
      ASSERT_EQ(kinds().first(), "fence");
      key(Qt::Key_A, Qt::ControlModifier);
      if (backspace) {
        key(Qt::Key_Backspace);
        EXPECT_EQ(kinds(), QStringList{"P:"});
      }
      QTest::keyClicks(text(), "base text");
      EXPECT_EQ(kinds(), QStringList{"P:base text"});
      EXPECT_TRUE(waitFor([&] { return stored() == "base text\n\n"; })) << stored().toStdString();
      close();
    }
}

// Typing at the end of a paragraph stores that text and nothing else, whether the note ends
// with the blank line a save writes or not.
TEST_F(TextKeysTest, TypingAtAParagraphsEndStoresNothingElse) {
  for (const QString &note : {QStringLiteral("line one\n\nline two\n\n"), QStringLiteral("line one\n\nline two")}) {
    SCOPED_TRACE(note.toStdString());
    openWith(note);
    caretAt(1, 8);
    QTest::keyClicks(text(), " A-EDIT");
    EXPECT_TRUE(waitFor([&] { return stored() == "line one\n\nline two A-EDIT\n\n"; })) << stored().toStdString();
    close();
  }
}

// Undo and redo of a paste give back the note as it was before and after,
// every time, whatever the pasted text makes.
TEST_F(TextKeysTest, UndoAndRedoOfAPasteGiveBackTheTextExactly) {
  const char *pasted[] = {"abc", "abc\ndef", "- a\n- b", "# 标题", "a\n\n\nb\n"};
  // As written by hand, and as saved (every block closed by a blank line).
  const QString notes[] = {QStringLiteral("第一段\n\n第二段"), QStringLiteral("第一段\n\n第二段\n\n")};
  for (const QString &note : notes) {
    for (const char *clip : pasted) {
      SCOPED_TRACE(note.toStdString() + " / " + clip);
      openWith(note);
      caretAt(0, 3);
      const QStringList before = kinds();
      QGuiApplication::clipboard()->setText(QString::fromUtf8(clip));
      QSignalSpy done(page()->inserts(), &InsertCommands::pasteDone);
      key(Qt::Key_V, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return done.count() > 0; }));
      const QStringList after = kinds();
      ASSERT_NE(after, before);
      ASSERT_TRUE(waitFor([&] { return !autosave->hasPending("n1"); }));
      for (int round = 0; round < 3; ++round) {
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return kinds() == before; })) << kinds().join(" | ").toStdString();
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(waitFor([&] { return kinds() == after; })) << kinds().join(" | ").toStdString();
      }
      close();
    }
  }
}

}  // namespace
