/*
 * Drives a real RichEditor widget with Qt key, mouse, input method and clipboard events, then
 * checks the text, node order and selection that result. Each RichEditor test builds its own
 * EditorFixture, which chains document, editor, view and board, shows and focuses the view, and
 * lays it out so that document positions can be turned into mouse points. Events are sent
 * synchronously, so checks can follow them directly; scrolling during a drag is the exception and
 * needs the event loop to run. The TapSequence and AxisOffset tests use no widget, and the former
 * sets the recognizer's clock by hand.
 */
#include "support/test_env.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/view/document_gestures_mouse.h"
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/editor_key_handler.h"
#include "rich_editor/view/rich_editor.h"
#include "view_test_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using T = ListItemType;

// One editor on screen with its own document. The clock lambda captures `this`, so a fixture must
// stay where it was built: a copy or move would leave the recognizer reading the old object.
// Members are destroyed in reverse order, so the board goes before the editor, the document and
// the clock.
struct EditorFixture {
  explicit EditorFixture(QList<DocumentNodePtr> nodes) {
    document = std::make_shared<MutableDocument>(std::move(nodes));
    editor = std::make_unique<DocumentEditor>(document);
    view = new RichEditor(editor.get());
    board = std::make_unique<EditorBoard>(view);
    board->resize(700, 400);
    board->show();
    // The view needs focus before a test sets a caret: losing focus detaches the input method and
    // removes the selection, as KeyboardSourceAndFocusLoss checks.
    QApplication::setActiveWindow(board.get());
    view->setFocus();
    // Clicks in tests come faster than a person clicks: every clock reading is 100 ms later.
    view->mouseInteractor().tapRecognizer().setClock([this] { return clock += 100; });
    // at() and the tests that read row rectangles dereference layout results without a check, so
    // the layout has to exist before they run.
    view->documentLayout().ensureLayout();
  }
  // The cast is unchecked: `id` must name a node of the document that holds text.
  QString text(const QString &id) {
    return std::static_pointer_cast<TextNode>(document->getNodeById(id))->text()->text();
  }
  // Gives the centre of the position's rectangle in view coordinates, ready for mouse(). The
  // position must exist, since the result is dereferenced unchecked. The point holds for the
  // current scroll offset and layout only, so take it again after either changes.
  QPoint at(const QString &id, int offset) {
    const QRectF r = *view->documentLayout().getRectForPosition(textPos(id, offset));
    return view->fromLayout(r.center()).toPoint();
  }
  // `buttons` is the state after the event, as Qt defines it: the left button for a press or a
  // drag move, none for the release. A move has no button of its own, hence Qt::NoButton there.
  void mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, view->mapToGlobal(p), button, buttons, mods);
    QApplication::sendEvent(view, &e);
  }
  void click(QPoint p) {
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }
  void setCaret(const QString &id, int offset) { view->composer().setSelection(collapsedAt(textPos(id, offset))); }

  // In milliseconds, moved on by every reading. A click soon after another counts towards the same
  // sequence, or is dropped if it lands too far away, so tests add 1000 before a click that should
  // start afresh.
  qint64 clock = 1000;
  MutableDocumentPtr document;
  std::unique_ptr<DocumentEditor> editor;
  // Handed to the board and not deleted by the fixture; use it only while the board lives.
  RichEditor *view;
  std::unique_ptr<EditorBoard> board;
};

TEST(RichEditor, TypingAndKeyActions) {
  EditorFixture f({para("a", ""), para("b", "second")});
  f.setCaret("a", 0);
  QTest::keyClicks(f.view, "abc");
  EXPECT_EQ(f.text("a"), "abc");
  QTest::keyClick(f.view, Qt::Key_Backspace);
  EXPECT_EQ(f.text("a"), "ab");
  // Backspace left the caret at 2, so Left puts it at 1. Return then splits "ab" there: "a" keeps
  // its first letter and the document grows from two nodes to three.
  QTest::keyClick(f.view, Qt::Key_Left);
  EXPECT_EQ(f.view->composer().selection()->extent, textPos("a", 1));
  QTest::keyClick(f.view, Qt::Key_Return);
  ASSERT_EQ(f.document->nodeCount(), 3);
  EXPECT_EQ(f.text("a"), "a");
  // Formatting keys belong to the note page's shortcut table: here they type nothing.
  QTest::keyClick(f.view, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(f.document->nodeCount(), 3);
  EXPECT_EQ(f.text("b"), "second");
}

// The events are built by hand because QTest::keyClick cannot mark a press as auto-repeated. The
// first press of each loop is a plain one and the rest are repeats, with no release between them.
// Three Lefts take the caret from 6 to 3, then two Backspaces remove "c" and "b", leaving "adef".
TEST(RichEditor, AutoRepeatedKeysRepeat) {
  EditorFixture f({para("a", "abcdef")});
  f.setCaret("a", 6);
  for (int i = 0; i < 3; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), /*autorep=*/i > 0);
    QApplication::sendEvent(f.view, &press);
  }
  EXPECT_EQ(f.view->composer().selection()->extent, textPos("a", 3));
  for (int i = 0; i < 2; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), i > 0);
    QApplication::sendEvent(f.view, &press);
  }
  EXPECT_EQ(f.text("a"), "adef");
}

TEST(RichEditor, TypedTextTakesTheTypingStyles) {
  EditorFixture f({para("a", "hello world")});
  auto node = std::static_pointer_cast<TextNode>(f.document->getNodeById("a"));
  f.setCaret("a", 11);
  // Must come after setCaret, because placing the caret replaces the typing styles with those of
  // the text around it. The "!" lands at index 11 and is italic, while the "d" at index 10 stays
  // plain.
  f.view->composer().composerPreferences().toggleStyles({italicsAttribution});
  QTest::keyClicks(f.view, "!");
  EXPECT_TRUE(node->text()->getAllAttributionsAt(11).contains(italicsAttribution));
  EXPECT_FALSE(node->text()->getAllAttributionsAt(10).contains(italicsAttribution));
}

// Span ends are inclusive, so {1, 1} makes just the "B" of "xBz" bold. A caret at 2 takes the
// styles of the character before it, index 1. At offset 0 nothing precedes the caret and the
// second character decides; "b" has a single character, so its caret at 0 gets no styles although
// that character is bold.
TEST(RichEditor, TypingAttributionsFollowTheCaret) {
  EditorFixture f({std::make_shared<ParagraphNode>("a", styled("xBz", {{boldAttribution, 1, 1}})),
                   std::make_shared<ParagraphNode>("b", styled("B", {{boldAttribution, 0, 0}})), para("e", "")});
  auto styles = [&] { return f.view->composer().composerPreferences().styles(); };
  f.setCaret("a", 2);
  EXPECT_EQ(styles(), AttributionSet({boldAttribution}));
  f.setCaret("a", 0);
  EXPECT_EQ(styles(), AttributionSet({boldAttribution}));  // from the second character
  f.setCaret("b", 0);
  EXPECT_TRUE(styles().isEmpty());
  f.setCaret("e", 0);
  EXPECT_TRUE(styles().isEmpty());
  // An expanded selection clears the styles, even though this one covers the bold "B".
  f.view->composer().setSelection(DocumentSelection{textPos("a", 0), textPos("a", 2)});
  EXPECT_TRUE(styles().isEmpty());
}

TEST(RichEditor, InputMethodPreeditIsNeverStored) {
  EditorFixture f({para("a", "ab")});
  f.setCaret("a", 1);
  const QRect caretBefore = f.view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // The cursor attribute puts the caret after all eight letters of the composition; its length of
  // 1 makes the cursor visible.
  QInputMethodEvent preedit(QStringLiteral("zhongwen"), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 8, 1)});
  QApplication::sendEvent(f.view, &preedit);
  EXPECT_EQ(f.text("a"), "ab");
  // The caret is drawn after the composed letters, yet the surrounding text reported below is
  // still the stored "ab". Composition moves only what is shown, not the document.
  EXPECT_GT(f.view->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(), caretBefore.x() + 20);
  EXPECT_EQ(f.view->inputMethodQuery(Qt::ImSurroundingText).toString(), "ab");
  QInputMethodEvent commit;
  // The commit goes in at the stored caret, offset 1, and not after the composition's letters. Two
  // characters are inserted, so the caret ends at 1 + 2 = 3.
  commit.setCommitString(QStringLiteral("中文"));
  QApplication::sendEvent(f.view, &commit);
  EXPECT_EQ(f.text("a"), QStringLiteral("a中文b"));
  EXPECT_EQ(f.view->composer().selection()->extent, textPos("a", 3));
  EXPECT_EQ(f.view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
}

TEST(RichEditor, InputMethodReplacementKeepsAttributions) {
  EditorFixture f({std::make_shared<ParagraphNode>("a", styled("abXYZ", {{boldAttribution, 2, 4}}))});
  f.setCaret("a", 2);
  // The platform replaces the "b" before the caret by "c".
  QInputMethodEvent commit;
  // The start is relative to the caret: 2 - 1 = 1, length 1, which is the "b". One character
  // replaces one, so the bold range must still be 2 to 4 and the caret must return to 2.
  commit.setCommitString(QStringLiteral("c"), -1, 1);
  QApplication::sendEvent(f.view, &commit);
  auto node = std::static_pointer_cast<TextNode>(f.document->getNodeById("a"));
  EXPECT_EQ(node->text()->text(), "acXYZ");
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(node->text()->getAllAttributionsAt(i).contains(boldAttribution)) << i;
  EXPECT_EQ(f.view->composer().selection()->extent, textPos("a", 2));
}

TEST(RichEditor, TypingOverASelection) {
  EditorFixture f({para("a", "hello")});
  f.view->composer().setSelection(DocumentSelection{textPos("a", 0), textPos("a", 3)});
  QTest::keyClicks(f.view, "x");
  EXPECT_EQ(f.text("a"), "xlo");
  // The text is now "xlo", so 1 to 3 covers "lo". Delete removes the selection alone and no
  // further character.
  f.view->composer().setSelection(DocumentSelection{textPos("a", 1), textPos("a", 3)});
  QTest::keyClick(f.view, Qt::Key_Delete);
  EXPECT_EQ(f.text("a"), "x");
}

// Typed, committed or pasted text replaces the selection whatever its
// direction; the replaced text may start with the very character typed.
TEST(RichEditor, TextReplacesASelectionOfEitherDirection) {
  enum class Way { key, inputMethod, paste };
  const struct {
    const char *name;
    DocumentPosition base, extent;
    QStringList kept;  // of "hello" and "world", with X for the new text
  } selections[] = {
      {"forward in a paragraph", textPos("a", 2), textPos("a", 4), {"heXo", "world"}},
      {"backward in a paragraph", textPos("a", 4), textPos("a", 2), {"heXo", "world"}},
      {"forward across paragraphs", textPos("a", 3), textPos("b", 2), {"helXrld"}},
      {"backward across paragraphs", textPos("b", 2), textPos("a", 3), {"helXrld"}},
  };
  const struct {
    Way way;
    QString text;
  } replacements[] = {{Way::key, "l"}, {Way::inputMethod, QStringLiteral("中")}, {Way::paste, "P"}};
  // Four selections by three ways of entering text give twelve runs. Each builds a new fixture, so
  // no run sees the text left by another, and the trace names the pair that failed.
  for (const auto &s : selections)
    for (const auto &r : replacements) {
      SCOPED_TRACE(std::string(s.name) + " / " + r.text.toStdString());
      EditorFixture f({para("a", "hello"), para("b", "world")});
      f.view->composer().setSelection(DocumentSelection{s.base, s.extent});
      if (r.way == Way::key) {
        QTest::keyClicks(f.view, r.text);
      } else if (r.way == Way::inputMethod) {
        QInputMethodEvent commit;
        commit.setCommitString(r.text);
        QApplication::sendEvent(f.view, &commit);
      } else {
        // The clipboard is shared by the whole process, so it is set right before the paste that
        // reads it.
        QGuiApplication::clipboard()->setText(r.text);
        QTest::keyClick(f.view, Qt::Key_V, Qt::ControlModifier);
      }
      const QString want = QString(s.kept[0]).replace("X", r.text);
      // The size of `kept` is the expected node count. Across paragraphs it is 1: "hel" and "rld"
      // join in node "a", whichever end the selection started from.
      ASSERT_EQ(f.document->nodeCount(), s.kept.size());
      EXPECT_EQ(f.text("a"), want);
      // The caret belongs right after the new text. Its place is counted from the X in the
      // pattern, since the typed "l" may also occur earlier: "helXrld" has X at 3, so one typed
      // character gives 4.
      EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", int(s.kept[0].indexOf(u'X') + r.text.size()))));
    }
}

// Arrow keys step over whole user-perceived characters, with and without Shift.
TEST(RichEditor, ArrowsStepOverWholeCharacters) {
  const QString emoji = QStringLiteral("\U0001F600");                                 // a surrogate pair
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");  // a ZWJ sequence
  const QString accented = QStringLiteral("e\u0301\u0302");                            // two combining marks
  const QString keycap = QStringLiteral("1\uFE0F\u20E3");
  for (const QString &c : {emoji, family, accented, keycap}) {
    SCOPED_TRACE(c.toStdString());
    const QString text = "a" + c + "b";
    // Offsets count UTF-16 units, not visible characters. The emoji takes 2, so its text has
    // length 4 and `afterC` is 3; the family takes 8, so `afterC` is 9. A step that stopped
    // between 1 and `afterC` would split the character.
    const int afterC = 1 + int(c.size());
    EditorFixture f({para("a", text)});
    f.setCaret("a", int(text.size()));
    QTest::keyClick(f.view, Qt::Key_Left);
    QTest::keyClick(f.view, Qt::Key_Left);
    EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", 1)));
    QTest::keyClick(f.view, Qt::Key_Right);
    EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", afterC)));
    QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(f.view->composer().selection(), (DocumentSelection{textPos("a", afterC), textPos("a", 1)}));
    // Right ends the selection and Left brings the caret back to 1, so the X is inserted before
    // the character.
    QTest::keyClick(f.view, Qt::Key_Right);
    QTest::keyClick(f.view, Qt::Key_Left);
    QTest::keyClicks(f.view, "X");
    EXPECT_EQ(f.text("a"), "aX" + c + "b");
    // From behind the X, Right crosses the whole character and one Backspace removes all its
    // units, leaving "aXb".
    QTest::keyClick(f.view, Qt::Key_Right);
    QTest::keyClick(f.view, Qt::Key_Backspace);
    EXPECT_EQ(f.text("a"), "aXb");
  }
}

TEST(RichEditor, ClicksPlaceAndSelect) {
  EditorFixture f({para("a", "hello world"), para("b", "second paragraph")});
  int taps = 0;
  f.view->setOnTapCallBack([&](const TapDownDetails &) { ++taps; });
  f.click(f.at("a", 2));
  EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", 2)));
  EXPECT_EQ(taps, 1);
  // Double click selects the word, triple click the paragraph.
  f.clock += 1000;
  // Offset 9 lies inside "paragraph", which runs from 7 to 16 in "second paragraph". The second
  // click selects that word, and the third, at the same point, widens the selection to 0 to 16.
  f.click(f.at("b", 9));
  f.click(f.at("b", 9));
  EXPECT_EQ(f.view->composer().selection(), (DocumentSelection{textPos("b", 7), textPos("b", 16)}));
  f.click(f.at("b", 9));
  EXPECT_EQ(f.view->composer().selection(), (DocumentSelection{textPos("b", 0), textPos("b", 16)}));
  // A click below the last block puts the caret at the end of the last block.
  f.view->composer().clearSelection();
  f.clock += 1000;
  f.click(QPoint(300, int(f.view->fromLayout(f.view->documentLayout().rowRect("b")->bottomLeft()).y()) + 100));
  EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("b", 16)));
}

TEST(RichEditor, DragSelects) {
  EditorFixture f({para("a", "hello world"), para("b", "second paragraph")});
  const QPoint from = f.at("a", 1), to = f.at("b", 3);
  f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  // The first move stays close to the press. The base must still be the pressed offset 1, not the
  // place the pointer had reached when the drag was noticed.
  f.mouse(QEvent::MouseMove, from + QPoint(10, 0), Qt::LeftButton);
  f.mouse(QEvent::MouseMove, to, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  const auto sel = f.view->composer().selection();
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->base.nodeId, "a");
  EXPECT_EQ(sel->extent, textPos("b", 3));
  EXPECT_EQ(sel->base.nodePosition.offset(), 1);
}

TEST(RichEditor, HandleDragReordersBlocks) {
  EditorFixture f({para("a", "first"), para("b", "second"), para("c", "third")});
  int changes = 0;
  // Counting starts before the caret is placed, so the single change expected at the end shows
  // that neither the caret nor the steps of the drag are reported: only the finished reorder is.
  f.document->setChangeCallback([&] { ++changes; });
  f.setCaret("a", 1);
  const QPoint handle = f.view->fromLayout(f.view->documentLayout().dragHandleRect()->center()).toPoint();
  const QRectF last = *f.view->documentLayout().rowRect("c");
  // Four above the bottom of the last row, so the block is dropped after "c" rather than before
  // it.
  const QPoint drop = f.view->fromLayout(QPointF(200, last.bottom() - 4)).toPoint();
  f.mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
  EXPECT_TRUE(f.view->documentLayout().isDragging());
  f.mouse(QEvent::MouseMove, drop, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, drop, Qt::NoButton);
  QStringList order;
  for (const auto &n : f.document->nodes()) order << n->id();
  EXPECT_EQ(order, (QStringList{"b", "c", "a"}));
  EXPECT_EQ(changes, 1);
  // The selection names its node by id, so it follows "a" to its new place.
  EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", 1)));
}

TEST(RichEditor, ClickOnTheCheckBoxTicksIt) {
  auto box = item(T::checkbox, "k", 0, "todo");
  EditorFixture f({box});
  const QRectF row = *f.view->documentLayout().rowRect("k");
  auto *state = static_cast<TextComponent *>(f.view->documentLayout().componentState("k"));
  // The check box rectangle is relative to the component. Adding 46 across and the row's top turns
  // it into layout coordinates, which fromLayout() then turns into a view point.
  const QPointF picture = state->checkboxRect().center() + QPointF(46, row.top());
  f.click(f.view->fromLayout(picture).toPoint());
  EXPECT_TRUE(box->isCheck());
}

TEST(RichEditor, ExceptionsStayInsideTheHandlers) {
  EditorFixture f({para("a", "ab")});
  f.setCaret("a", 1);
  // The exception must be caught inside the view's key handler: Qt does not support exceptions
  // passing through its event delivery, so one that got out could end the test program.
  f.view->setKeyboardActions({[](EditContext &, const QKeyEvent &) -> ExecutionInstruction {
    throw std::runtime_error("boom");
  }});
  QTest::keyClick(f.view, Qt::Key_Left);
  EXPECT_EQ(f.text("a"), "ab");
  // A selection naming a node that is gone: typing and clicking do nothing harmful.
  f.view->setKeyboardActions({&editorKeyHandler});
  f.view->composer().setSelection(collapsedAt(textPos("gone", 3)));
  QTest::keyClicks(f.view, "x");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"), -1, 1);
  QApplication::sendEvent(f.view, &commit);
  EXPECT_EQ(f.text("a"), "ab");
}

TEST(RichEditor, CopyAndPasteThroughTheClipboard) {
  EditorFixture f({para("a", "hello"), para("b", "")});
  f.view->composer().setSelection(DocumentSelection{textPos("a", 1), textPos("a", 4)});
  QTest::keyClick(f.view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ell");
  f.setCaret("b", 0);
  QTest::keyClick(f.view, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.text("b"), "ell");
}

TEST(RichEditor, KeyboardSourceAndFocusLoss) {
  EditorFixture f({para("a", "ab")});
  // Declared after the fixture on purpose: it is destroyed first and leaves the board's children.
  // If it outlived the board, the board would delete an object that lives on the stack.
  QLineEdit other(f.board.get());
  other.show();
  f.setCaret("a", 1);
  EXPECT_TRUE(f.view->isAttachedToIme());
  other.setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(f.view->isAttachedToIme());
  EXPECT_FALSE(f.view->composer().selection());  // losing the input connection removes the caret
  f.view->setInputSource(DocumentInputSource::keyboard);
  f.view->setFocus();
  // Focus came back without a caret, since losing it cleared the selection, so the caret is set
  // again.
  f.setCaret("a", 1);
  EXPECT_FALSE(f.view->isAttachedToIme());
  EXPECT_FALSE(f.view->inputMethodQuery(Qt::ImEnabled).toBool());
  // With the keyboard as the source, characters are not inserted as text, so "ab" stays.
  QTest::keyClicks(f.view, "x");
  EXPECT_EQ(f.text("a"), "ab");
  QTest::keyClick(f.view, Qt::Key_Right);  // keyboard actions still run
  EXPECT_EQ(f.view->composer().selection()->extent, textPos("a", 2));
}

TEST(RichEditor, DragNearTheBottomScrolls) {
  QList<DocumentNodePtr> nodes;
  // Enough lines to overflow the board's height of 400; the assertion on the scroll range confirms
  // it.
  for (int i = 0; i < 60; ++i) nodes << para(QString("n%1").arg(i), QString("line %1").arg(i));
  EditorFixture f(nodes);
  auto *bar = f.board->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  const QPoint start = f.at("n0", 1);
  // Viewport coordinates serve as view coordinates here because nothing has scrolled yet. The
  // release below comes after scrolling and has to map the same point through global coordinates.
  const QPoint nearBottom(start.x(), f.board->viewport()->height() - 10);
  f.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, start + QPoint(0, 10), Qt::LeftButton);
  f.mouse(QEvent::MouseMove, nearBottom, Qt::LeftButton);
  // No further mouse moves are sent. Waiting runs the event loop, which lets the scrolling happen
  // while the pointer rests near the edge.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }));
  QCoreApplication::sendPostedEvents();  // what the last step queued runs while the button is down
  const int scrolled = bar->value();
  f.mouse(QEvent::MouseButtonRelease, f.view->mapFromGlobal(f.board->viewport()->mapToGlobal(nearBottom)), Qt::NoButton);
  // A step still due after the release would fire before this returns.
  ASSERT_TRUE(testenv::runTimersUpTo(50));
  EXPECT_LE(bar->value() - scrolled, 20);  // stopped with the drag
  // The selection grew with the scrolling.
  EXPECT_NE(f.view->composer().selection()->extent.nodeId, "n0");
}

TEST(TapSequence, CountsClicks) {
  TapSequenceGestureRecognizer taps;
  qint64 now = 0;
  taps.setClock([&] { return now; });
  QStringList calls;
  taps.onTapDown = [&](const TapDownDetails &) { calls << "down"; };
  taps.onDoubleTapDown = [&](const TapDownDetails &) { calls << "double down"; };
  taps.onDoubleTap = [&] { calls << "double"; };
  taps.onTripleTapDown = [&](const TapDownDetails &) { calls << "triple down"; };
  taps.onTripleTap = [&] { calls << "triple"; };
  // Presses at `at` and releases 50 ms later, setting the time before each call because the
  // recognizer reads it through the lambda.
  auto click = [&](QPointF p, qint64 at) {
    now = at;
    taps.pointerDown(TapDownDetails{p, p}, Qt::LeftButton);
    now = at + 50;
    taps.pointerUp(TapUpDetails{p, p});
  };
  click({10, 10}, 0);
  click({15, 10}, 250);
  click({15, 12}, 500);
  click({15, 12}, 750);
  // Presses 250 ms apart and a few units from each other form one sequence. The fourth click
  // starts a new one, so it reports a plain "down" again.
  EXPECT_EQ(calls, (QStringList{"down", "double down", "double", "triple down", "triple", "down"}));

  calls.clear();
  taps.reset();
  click({10, 10}, 10000);
  click({160, 10}, 10100);  // too far: neither tracked nor reported
  click({10, 10}, 10700);   // the window has passed: a new sequence
  EXPECT_EQ(calls, (QStringList{"down", "down"}));

  calls.clear();
  taps.reset();
  now = 20000;
  taps.pointerDown(TapDownDetails{{10, 10}, {10, 10}}, Qt::LeftButton);
  now = 20010;
  taps.pointerUp(TapUpDetails{{10, 10}, {10, 10}});
  now = 20030;  // within 40 ms of the first press: the sequence restarts silently
  taps.pointerDown(TapDownDetails{{10, 10}, {10, 10}}, Qt::LeftButton);
  EXPECT_EQ(calls, (QStringList{"down"}));

  calls.clear();
  // Drops the press that the steps above left without a release, so that it cannot affect the next
  // ones.
  taps.reset();
  taps.pointerDown(TapDownDetails{{10, 10}, {10, 10}}, Qt::RightButton);
  // The left button counts only when it is the sole one held; with the right button also down the
  // press is ignored.
  taps.pointerDown(TapDownDetails{{10, 10}, {10, 10}}, Qt::LeftButton | Qt::RightButton);
  EXPECT_TRUE(calls.isEmpty());
  click({10, 10}, 30000);
  now = 30200;
  taps.pointerDown(TapDownDetails{{10, 10}, {10, 10}}, Qt::LeftButton);
  taps.pointerMove({30, 10});  // moved more than 18: the sequence ends
  taps.pointerUp(TapUpDetails{{30, 10}, {30, 10}});
  // The move from 10 to 30 covers 20, more than 18, so the release before this gave no "double".
  // This click comes 200 ms after the last press but starts a new sequence with "down" instead of
  // being the third.
  click({10, 10}, 30400);
  EXPECT_EQ(calls, (QStringList{"down", "double down", "down"}));
}

TEST(AxisOffset, ValueSemantics) {
  EXPECT_EQ((AxisOffset{100, 100}), (AxisOffset{100, 100}));
  EXPECT_NE((AxisOffset{100, 1}), (AxisOffset{100, 100}));
  EXPECT_EQ((AxisOffset{1, 2}).toString(), "[AxisOffset] - leading: 1, trailing: 2");
}
}  // namespace

// Giving the selection colours again restyles nothing; new colours restyle.
TEST(RichEditor, SameSelectionStyleRestylesNothing) {
  EditorFixture f({para("a", "一"), para("b", "二")});
  SelectionStyle style;
  style.caretColor = Qt::red;
  f.view->setSelectionStyle(style);
  f.view->documentLayout().ensureLayout();
  // Read after ensureLayout(), so the build caused by the first style is already in the baseline.
  // Each later comparison also lays out first, or a pending rebuild would go unnoticed.
  const int builds = f.view->documentLayout().buildCount();
  f.view->setSelectionStyle(style);
  f.view->documentLayout().ensureLayout();
  EXPECT_EQ(f.view->documentLayout().buildCount(), builds);
  style.caretColor = Qt::blue;
  f.view->setSelectionStyle(style);
  f.view->documentLayout().ensureLayout();
  EXPECT_GT(f.view->documentLayout().buildCount(), builds);
}
