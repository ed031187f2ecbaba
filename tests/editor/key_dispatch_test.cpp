// Key dispatch: the text layer's steps (panels, blocks, first node, tag
// input, the shortcut table), the page-level listener and the title field.
#include "dataMachine/machine_testing.h"
#include "drawing_board/drawing_controller.h"
#include "dataMachine/note_services.h"
#include "editor/editor_machine_testing.h"
#include "editor/outline.h"
#include "page_fixture.h"

#include <QKeyEvent>

namespace {
// The text stays empty unless it is passed, so a test of a step that needs the typed character
// gives both the key code and the text, as the Space and Return presses do.
QKeyEvent press(int key, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = {}, bool repeat = false) {
  return QKeyEvent(QEvent::KeyPress, key, m, text, repeat);
}
// The modifiers are whatever the test passes, not tracked from earlier events, so a release "while
// Shift is held" has to name Shift itself.
QKeyEvent release(int key, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) {
  return QKeyEvent(QEvent::KeyRelease, key, m, QString(), repeat);
}
}  // namespace

// The key() helper reaches only the text layer's handler. Tests of the page-level listener and of
// the title field call allHandleKeyWrapper and titleHandleKey on `keys` directly.
class DispatchTest : public PageTest {
protected:
  // Returns the handler's verdict: blocked means the key stops here, continueExecution means it
  // goes on to whatever comes next. Nothing is typed by this call, even when the key goes on.
  ExecutionInstruction key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = {}) {
    return keys->keyHandler(*em->note().editContext, press(k, m, text));
  }
  // Types text as the platform text input would after the key went on.
  void type(const QString &s) {
    // One call for each QChar, which is a UTF-16 unit: plain letters work, but a character outside
    // the basic plane would arrive as two halves.
    for (const QChar c : s) em->note().editContext->operations().insertCharacter(QString(c));
  }
};

using EI = ExecutionInstruction;

TEST_F(DispatchTest, TagInputRemovesTheMarkupAndAddsTheTagOnce) {
  useDocument({para("p", "hello ")});
  caret("p", 6);
  // The second round types the same tag again, so the checks after the loop see whether a repeated
  // tag is added twice.
  for (int round = 0; round < 2; ++round) {
    type("#idea#");
    // "hello " is 6 characters long, so the tag is typed at offsets 6 to 12. Space cuts those six
    // characters out, and since it is blocked it adds no space of its own: the text is back at
    // "hello ".
    EXPECT_EQ(key(Qt::Key_Space, Qt::NoModifier, " "), EI::blocked);
    EXPECT_EQ(text(0), "hello ");
  }
  // The tag has to arrive in three places: the open note, the machine's list of tags and the
  // stored note.
  EXPECT_EQ(first->tags, QStringList{"idea"});
  EXPECT_TRUE(machine->state().tagList.contains("idea"));
  EXPECT_EQ(stored(first->id)["tags"].size(), 1u);
  // Without a closed tag the space goes on to be typed.
  type("#x");
  EXPECT_EQ(key(Qt::Key_Space, Qt::NoModifier, " "), EI::continueExecution);
}

TEST_F(DispatchTest, UpInTheFirstNodeGoesToTheTitle) {
  keys->keyCommandTable.clear();  // the steps before the shortcut table
  useDocument({para("a", "one"), para("b", "two")});
  QSignalSpy asks(em.get(), &EditorMachine::focusAsked);
  caret("b", 1);
  // The caret is in the second node, so the step for the first node passes the key on, and the
  // emptied table has nothing to catch it.
  EXPECT_EQ(key(Qt::Key_Up), EI::continueExecution);
  EXPECT_EQ(asks.count(), 0);
  caret("a", 2);
  EXPECT_EQ(key(Qt::Key_Up), EI::blocked);
  ASSERT_EQ(asks.count(), 1);
  EXPECT_EQ(asks[0][0].value<FocusAsk>(), FocusAsk::title);
  // Going to the title also clears the document's selection, which is what puts the next key in
  // the "no selection" case.
  EXPECT_FALSE(em->note().composer->selection());
  EXPECT_EQ(key(Qt::Key_A, Qt::NoModifier, "a"), EI::blocked);  // no selection
}

TEST_F(DispatchTest, BackspaceInAnEmptyFirstParagraph) {
  useDocument({para("a", ""), para("b", "two")});
  QSignalSpy asks(em.get(), &EditorMachine::focusAsked);
  caret("a", 0);
  EXPECT_EQ(key(Qt::Key_Backspace), EI::blocked);
  // Another node follows, so the empty paragraph itself is removed and "two" moves up to index 0.
  EXPECT_EQ(doc().nodeCount(), 1);
  EXPECT_EQ(text(0), "two");
  ASSERT_EQ(asks.count(), 1);
  EXPECT_EQ(asks[0][0].value<FocusAsk>(), FocusAsk::title);

  useDocument({para("only", "")});
  caret("only", 0);
  EXPECT_EQ(key(Qt::Key_Backspace), EI::blocked);
  // The only node is kept, since the document must not end up without one, but the title is still
  // asked for. The spy runs on from the first half, so this request is the second.
  EXPECT_EQ(doc().nodeCount(), 1);
  ASSERT_EQ(asks.count(), 2);
  EXPECT_EQ(asks[1][0].value<FocusAsk>(), FocusAsk::title);
}

TEST_F(DispatchTest, BlockCaretSideEnterAndBackspace) {
  keys->keyCommandTable.clear();  // the steps before the shortcut table
  auto image = ImageNode::create("img", "{FILE}/x.png");
  useDocument({para("a", "text"), image, para("c", "")});
  caretOnBlock("img");
  // The rest of the test depends on the caret starting after the image: the first Right must find
  // nothing to change and Left must have a side to switch.
  ASSERT_TRUE(image->isRight());
  EXPECT_EQ(key(Qt::Key_Right), EI::continueExecution);  // already after it: the table decides
  EXPECT_EQ(key(Qt::Key_Left), EI::blocked);
  EXPECT_FALSE(image->isRight());
  // With the caret before the image, Enter puts an empty paragraph in front of it: a, image, c
  // becomes a, "", image, c, and the image moves from index 1 to 2.
  EXPECT_EQ(key(Qt::Key_Return, Qt::NoModifier, "\r"), EI::blocked);
  ASSERT_EQ(doc().nodeCount(), 4);
  EXPECT_EQ(text(1), "");
  EXPECT_EQ(doc().getNodeAt(2), image);
  EXPECT_EQ(autosave->pendingCount(), 1);
  caretOnBlock("img");
  // The side is still the left one set above; otherwise Right would go on as it did at the start.
  EXPECT_EQ(key(Qt::Key_Right), EI::blocked);
  EXPECT_TRUE(image->isRight());
  // After the image, Enter is left to the shortcut table. That is empty here, so the count stays
  // at 4.
  EXPECT_EQ(key(Qt::Key_Return, Qt::NoModifier, "\r"), EI::continueExecution);
  EXPECT_EQ(doc().nodeCount(), 4);
  // Home, End and space on a block go on without acting.
  for (int k : {Qt::Key_Home, Qt::Key_End}) EXPECT_EQ(key(k), EI::continueExecution);
  EXPECT_EQ(key(Qt::Key_Space, Qt::NoModifier, " "), EI::continueExecution);
  EXPECT_EQ(em->note().composer->selection(), DocumentSelection::collapsed({"img", BinaryNodePosition()}));
}

TEST_F(DispatchTest, OnlyBlockDeletedByBackspaceLeavesAnEmptyParagraph) {
  useDocument({TableNode::create("t", {{"a", "b"}})});
  caretOnBlock("t");
  EXPECT_EQ(key(Qt::Key_Backspace), EI::blocked);
  // Deleting the sole block puts an empty paragraph in its place, so the caret still has a text
  // node to go to.
  ASSERT_EQ(doc().nodeCount(), 1);
  EXPECT_EQ(text(0), "");
}

TEST_F(DispatchTest, HomeAndEndInText) {
  useDocument({para("a", "hello")});
  caret("a", 2);
  // The caret moves although the result is continueExecution, so that result does not mean that
  // nothing was done. "hello" has 5 characters: End gives offset 5 and Home 0.
  EXPECT_EQ(key(Qt::Key_End), EI::continueExecution);
  EXPECT_EQ(em->note().composer->selection(), DocumentSelection::collapsed({"a", TextNodePosition(5)}));
  EXPECT_EQ(key(Qt::Key_Home), EI::continueExecution);
  EXPECT_EQ(em->note().composer->selection(), DocumentSelection::collapsed({"a", TextNodePosition(0)}));
}

TEST_F(DispatchTest, InsertPanelKeys) {
  useDocument({para("a", "x")});
  caret("a", 1);
  // A copy, because the composer's selection is cleared further down and the result is compared
  // with this value.
  const DocumentSelection remembered = *em->note().composer->selection();
  em->rememberCaret(remembered);
  FakePage &fake = attachPage();
  TextPanelState &panels = fake.panels;
  panels.show(QRectF(0, 0, 10, 10));
  panels.showLink(QRectF(0, 0, 5, 5), "l");
  // A reference to the fake page's list, so it shows the scrolls added by later keys.
  const QList<double> &animated = fake.animated;
  EXPECT_EQ(key(Qt::Key_Down), EI::blocked);
  EXPECT_EQ(panels.toolPanelType(), "todo");
  EXPECT_EQ(panels.toolPanelOffset(), 0.0);
  EXPECT_EQ(key(Qt::Key_Down), EI::blocked);  // from "todo": still no scrolling
  EXPECT_EQ(panels.toolPanelOffset(), 0.0);
  EXPECT_EQ(key(Qt::Key_Down), EI::blocked);
  EXPECT_EQ(panels.toolPanelOffset(), 40.0);
  EXPECT_EQ(animated, QList<double>{40.0});
  EXPECT_EQ(key(Qt::Key_Return, Qt::NoModifier, "\r"), EI::blocked);
  EXPECT_EQ(fake.tools, QStringList{panels.toolPanelType()});
  // With the selection gone, the one found after Escape can only come from the remembered caret.
  em->note().composer->clearSelection();
  EXPECT_EQ(key(Qt::Key_Escape), EI::blocked);
  EXPECT_FALSE(panels.isShowToolPanel());
  EXPECT_FALSE(panels.isShowLink());
  EXPECT_EQ(panels.toolPanelOffset(), 0.0);
  // The caret comes back after the key has returned, not during it. The emptied lastSelection
  // marks that moment, so the comparison has to wait for it.
  EXPECT_TRUE(waitFor([&] { return !em->requests().lastSelection; }));
  EXPECT_EQ(em->note().composer->selection(), remembered);
}

TEST_F(DispatchTest, ShortcutTableResults) {
  useDocument({para("a", "x")});
  caret("a", 1);
  int runs = 0;
  // Only the second run edits the document, so the two presses differ in nothing but whether there
  // is something to save.
  keys->keyCommandTable.insert("Ctrl + B", [&](EditorKeyEventTarget &t) {
    if (++runs == 2) t.editContext.operations().insertCharacter("!");
    return KeyResult::handled;
  });
  // These two entries cover the other results: ignored lets the key go on, while
  // skipRemainingHandlers blocks it just as handled does.
  keys->keyCommandTable.insert("KEY + SPACE", [](EditorKeyEventTarget &) { return KeyResult::ignored; });
  keys->keyCommandTable.insert("Ctrl + Shift + >", [](EditorKeyEventTarget &) { return KeyResult::skipRemainingHandlers; });
  // The change handling saves only a changed document.
  EXPECT_EQ(key(Qt::Key_B, Qt::ControlModifier), EI::blocked);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(autosave->pendingCount(), 0);
  EXPECT_EQ(key(Qt::Key_B, Qt::ControlModifier), EI::blocked);
  EXPECT_EQ(autosave->pendingCount(), 1);
  EXPECT_EQ(key(Qt::Key_Space, Qt::NoModifier, " "), EI::continueExecution);
  FakePage &fake = attachPage();
  fake.panels.showSelect(QRectF(0, 0, 1, 1));
  EXPECT_EQ(key(Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier), EI::blocked);
  EXPECT_FALSE(fake.panels.isShowSelect());
  const QList<bool> &aiOpened = fake.aiOpened;
  // The AI panel is opened and the key still goes on.
  EXPECT_EQ(key(Qt::Key_Y, Qt::ControlModifier), EI::continueExecution);
  EXPECT_EQ(aiOpened, QList<bool>{true});
  EXPECT_EQ(key(Qt::Key_Back), EI::blocked);
}

TEST_F(DispatchTest, WithoutASelectionOnlyUndoAndRedoRun) {
  useDocument({para("a", "x")});
  em->note().composer->clearSelection();
  QStringList ran;
  for (const char *name : {"Ctrl + Z", "Ctrl + Shift + Z", "Ctrl + B", "KEY + BACK"})
    keys->keyCommandTable.insert(name, [&ran, name](EditorKeyEventTarget &) {
      ran << name;
      return KeyResult::handled;
    });
  const std::pair<int, Qt::KeyboardModifiers> presses[] = {{Qt::Key_Z, Qt::ControlModifier},
                                                            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
                                                            {Qt::Key_B, Qt::ControlModifier},
                                                            {Qt::Key_Backspace, Qt::NoModifier}};
  for (const auto &[k, m] : presses) EXPECT_EQ(key(k, m), EI::blocked) << k;
  // All four presses are blocked, so the result alone cannot tell which handlers ran; this list
  // does.
  EXPECT_EQ(ran, (QStringList{"Ctrl + Z", "Ctrl + Shift + Z"}));
  EXPECT_EQ(autosave->pendingCount(), 0);
}

TEST_F(DispatchTest, TableCellWithFocusTakesTheKey) {
  useDocument({TableNode::create("t", {{"a"}})});
  caretOnBlock("t");
  em->reportTableFocus(true);
  // Without focus in a cell, the same key on a selected table is blocked and deletes the block.
  // With focus it goes on, and the table stays.
  EXPECT_EQ(key(Qt::Key_Backspace), EI::continueExecution);
  EXPECT_EQ(doc().nodeCount(), 1);
}

TEST_F(DispatchTest, CoveredNoteTakesNoKeys) {
  NoteMachineTesting::inMemory(first).isSecret = true;
  EditorMachineTesting::state(*em).requests.isSecreting = true;
  useDocument({para("a", "x")});
  caret("a", 0);
  // On an uncovered note, Up in the first node would go to the title and clear the selection. The
  // selection that is still there shows that this step did not run.
  EXPECT_EQ(key(Qt::Key_Up), EI::blocked);
  EXPECT_TRUE(em->note().composer->selection());
  const int &focused = attachPage().focused;
  // Return is swallowed while the note is covered, so the focus count stays at 0. After
  // switchSecreting the same key moves the focus.
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Return)), KeyResult::handled);
  EXPECT_EQ(focused, 0);
  em->switchSecreting();
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Return)), KeyResult::handled);
  EXPECT_EQ(focused, 1);
}

TEST_F(DispatchTest, TitleKeys) {
  const int &focused = attachPage().focused;
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Down)), KeyResult::handled);
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Tab)), KeyResult::handled);
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Tab, Qt::ControlModifier)), KeyResult::ignored);
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Return), /*composing=*/true), KeyResult::ignored);
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_Return, {}, {}, /*repeat=*/true)), KeyResult::ignored);
  EXPECT_EQ(keys->titleHandleKey(release(Qt::Key_Return)), KeyResult::ignored);
  EXPECT_EQ(keys->titleHandleKey(press(Qt::Key_A, {}, "a")), KeyResult::ignored);
  // Of the seven events only Down and the plain Tab move the focus. Ctrl with Tab, a Return while
  // composing or repeating, a release and a letter are all ignored.
  EXPECT_EQ(focused, 2);
}

TEST_F(DispatchTest, TemporaryEraserWhileEIsHeld) {
  em->switchMode(EditorLayer::paint);
  DrawingController &d = *em->note().drawingController;
  // Type, thickness and colour are all set to known values, because the release of E has to bring
  // back all three.
  d.setPaintType(PaintType::simpleLine);
  d.setThickness(4.0);
  d.setColor(QColor(0xFF00FF00u));
  keys->allHandleKeyWrapper(press(Qt::Key_E, {}, "e"));
  EXPECT_EQ(d.paintType(), PaintType::eraser);
  // The eraser comes with its own thickness, so the pen's 4.0 must be kept aside until E is
  // released.
  EXPECT_EQ(d.drawConfig()->thickness(), 30.0);
  // Auto-repeat pairs change nothing.
  keys->allHandleKeyWrapper(release(Qt::Key_E, {}, true));
  keys->allHandleKeyWrapper(press(Qt::Key_E, {}, "e", true));
  EXPECT_EQ(d.paintType(), PaintType::eraser);
  // Released while Shift is held: still the eraser.
  keys->allHandleKeyWrapper(release(Qt::Key_E, Qt::ShiftModifier));
  EXPECT_EQ(d.paintType(), PaintType::eraser);
  keys->allHandleKeyWrapper(release(Qt::Key_E));
  EXPECT_EQ(d.paintType(), PaintType::simpleLine);
  EXPECT_EQ(d.drawConfig()->thickness(), 4.0);
  EXPECT_EQ(d.color(), QColor(0xFF00FF00u));
  // An eraser chosen otherwise stays when E is released.
  d.setPaintType(PaintType::eraser);
  keys->allHandleKeyWrapper(press(Qt::Key_E, {}, "e"));
  keys->allHandleKeyWrapper(release(Qt::Key_E));
  EXPECT_EQ(d.paintType(), PaintType::eraser);
}

TEST_F(DispatchTest, WindowKeysAndTheOutline) {
  const int bar = NoteServices::of(*machine).settings().bar();
  const bool menu = NoteServices::of(*machine).settings().showMenu();
  keys->allHandleKeyWrapper(press(Qt::Key_Q, Qt::ControlModifier));
  // Only a change from the value read at the start is checked, so the test does not depend on the
  // default settings.
  EXPECT_NE(NoteServices::of(*machine).settings().bar(), bar);
  keys->allHandleKeyWrapper(press(Qt::Key_Tab, Qt::ControlModifier));
  EXPECT_NE(NoteServices::of(*machine).settings().showMenu(), menu);
  keys->allHandleKeyWrapper(release(Qt::Key_Control));

  useDocument({header("h", "Title", header1Attribution), para("p", "x")});
  keys->allHandleKeyWrapper(press(Qt::Key_F, Qt::ControlModifier));
  EXPECT_TRUE(em->requests().isSearchBarShow);
  // Opening the search bar also fills the outline. Of the two nodes only the header counts, and
  // closing the bar empties the list again.
  EXPECT_EQ(em->requests().outlineList.size(), 1);
  keys->allHandleKeyWrapper(press(Qt::Key_F, Qt::ControlModifier));
  EXPECT_FALSE(em->requests().isSearchBarShow);
  EXPECT_TRUE(em->requests().outlineList.isEmpty());
}

TEST_F(DispatchTest, OutlineEntries) {
  auto item = std::make_shared<ListItemNode>("li", ListItemType::unordered, AttributedText::create("item"));
  MutableDocument d({header("h1", "One", header1Attribution), para("p", "plain"), item,
                     header("h3", "", header3Attribution), header("h6", "Six", header6Attribution)});
  const QList<QVariantMap> list = outline::entries(d);
  // Five nodes give three entries: the paragraph and the list item are left out.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0], (QVariantMap{{"indent", 1}, {"text", "One"}, {"id", "h1"}}));
  // A header without text keeps its entry. The indent is the header's own level, so the list goes
  // 1, 3, 6 with the gaps left as they are.
  EXPECT_EQ(list[1], (QVariantMap{{"indent", 3}, {"text", ""}, {"id", "h3"}}));
  EXPECT_EQ(list[2].value("indent").toInt(), 6);
  MutableDocument none({para("p", "x")});
  EXPECT_TRUE(outline::entries(none).isEmpty());
}
