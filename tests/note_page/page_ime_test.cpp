// Composition through the platform input method on the note page, with the
// input method's own events: a pre-edit ends where it was typed before a
// click moves the caret or the focus and before a switch of layer or note,
// raw pinyin never reaches the note, every field tells the input method where
// its caret is in the window, and Shift with Home, End and Page keys selects.
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "mind_editor/widget/mind_component_text.h"
#include "note_page/editor_board.h"
#include "note_page/page_panels.h"
#include "note_page_fixture.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/ime.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

using note_page::PageLayer;

namespace {

// The last pre-edit a widget was given: what it shows.
struct PreeditSeen : QObject {
  QString last;
  // It returns false so that the widget still gets the event. An empty pre-edit is recorded like
  // any other, so `last` goes back to empty when a composition ends.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::InputMethod) last = static_cast<QInputMethodEvent *>(event)->preeditString();
    return false;
  }
};

class PageIme : public NotePageTest {
protected:
  static void preedit(const QString &text) {
    // The attribute puts a visible cursor behind the last character, where an input method shows
    // it while typing goes on.
    QInputMethodEvent e(text, {{QInputMethodEvent::Cursor, int(text.size()), 1, {}}});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
  }
  static void commit(const QString &text) {
    // The event has an empty pre-edit and only a commit string, so it ends the composition and
    // inserts the text in one step. It goes to whatever has the focus at that moment, so focus
    // changes must have settled before.
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
  }
  RichEditor *text() const { return page()->textEditor(); }
  MutableDocument *doc() const { return &em->note().documentEditor->document(); }
  QLineEdit *title() const { return page()->board()->titleField(); }
  void focusText() {
    page()->editorFocus();
    // An ASSERT in a helper leaves only the helper. The test goes on after a failed wait, with the
    // failure recorded.
    ASSERT_TRUE(waitFor([&] { return text()->hasFocus(); }));
  }
  // A real click at the centre of `r` in `w`'s coordinates, through the window.
  void clickIn(QWidget *w, QRect r) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, ime::inWindow(w, r).center());
    QCoreApplication::processEvents();
  }
  QString stored() const {
    // A note file without content reads as an empty string, which lets a test wait for the first
    // save.
    return QString::fromStdString(readJson(Entity::filePathFor("n1")).value("content", std::string()));
  }
  static void expectNear(const QRect &got, const QRect &want) {
    // An invalid rectangle would make the comparisons meaningless, so it ends the check. Two
    // pixels are allowed for rounding; the right edge is not compared, since the caret's place and
    // height are what count.
    ASSERT_TRUE(want.isValid());
    EXPECT_LE(std::abs(got.left() - want.left()), 2) << "x " << got.left() << " caret " << want.left();
    EXPECT_LE(std::abs(got.top() - want.top()), 2) << "y " << got.top() << " caret " << want.top();
    EXPECT_LE(std::abs(got.bottom() - want.bottom()), 2) << "bottom " << got.bottom() << " caret " << want.bottom();
  }
};

TEST_F(PageIme, AClickEndsTheCompositionWhereItWasTyped) {
  open({entity("n1", "标题")}, "n1");
  PreeditSeen titleSeen;
  title()->installEventFilter(&titleSeen);
  // From the text into the title.
  focusText();
  preedit(QStringLiteral("ce shi"));
  ASSERT_TRUE(text()->documentLayout().hasPreedit());
  clickIn(title(), title()->rect());
  ASSERT_TRUE(waitFor([&] { return title()->hasFocus(); }));
  EXPECT_FALSE(text()->documentLayout().hasPreedit());
  // The commit arrives after the click, so it lands in the title that now has the focus and not in
  // the text where the composition began.
  commit(QStringLiteral("测试"));
  EXPECT_EQ(title()->text(), QStringLiteral("标题测试"));
  // From the title into the text: the title shows no pre-edit after.
  preedit(QStringLiteral("ce"));
  EXPECT_EQ(titleSeen.last, "ce");
  // The rectangle is cut to the top 30 pixels of the editor, so the click falls about 15 pixels
  // below its upper edge and not in its middle.
  clickIn(text(), text()->rect().adjusted(0, 0, 0, -text()->height() + 30));
  ASSERT_TRUE(waitFor([&] { return text()->hasFocus(); }));
  EXPECT_EQ(titleSeen.last, "");
  EXPECT_EQ(title()->text(), QStringLiteral("标题测试"));
  // Within the text, onto another line.
  preedit(QStringLiteral("xin"));
  const auto second = text()->documentLayout().getRectForPosition({doc()->getNodeAt(1)->id(), TextNodePosition(1)});
  ASSERT_TRUE(second);
  // The layout gives the rectangle in its own coordinates; adding its origin turns it into the
  // editor's, which clickIn() expects.
  clickIn(text(), second->translated(text()->documentLayout().origin()).toAlignedRect());
  EXPECT_FALSE(text()->documentLayout().hasPreedit());
  autosave->flush();
  EXPECT_TRUE(waitFor([&] { return !stored().isEmpty(); }));
  for (const char *raw : {"ce shi", "ce", "xin"}) EXPECT_FALSE(stored().contains(QLatin1String(raw))) << raw;
}

// A layer or note switch ends the composition; a commit the platform sends
// after the focus went is dropped, so no raw pinyin is stored.
TEST_F(PageIme, SwitchingLayerOrNoteDropsTheComposition) {
  open({entity("n1", "一"), entity("n2", "二")}, "n1");
  focusText();
  preedit(QStringLiteral("ce shi"));
  // The receiver is remembered before the switch, because the late commit has to reach the old one
  // after the focus has gone elsewhere.
  QObject *view = QGuiApplication::focusObject();
  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->stack().last() == PageLayer::paintBoard; }));
  EXPECT_FALSE(text()->documentLayout().hasPreedit());
  QInputMethodEvent late;
  late.setCommitString(QStringLiteral("ce shi"));
  QCoreApplication::sendEvent(view, &late);
  em->switchMode(EditorLayer::text, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->stack().last() == PageLayer::textBoard; }));
  focusText();
  preedit(QStringLiteral("qie huan"));
  machine->switchEntity("n2");
  // The machine changes the current note first, then the editor is set up again from it. In the
  // other order the editor would be given the old note again.
  em->reInit(machine->state().currentEntity);
  window->refreshNow();
  settleRequests();
  EXPECT_FALSE(text()->documentLayout().hasPreedit());
  autosave->flush();
  // Both files are read, since text left over from the composition could end up in the note that
  // was left or in the one that was opened.
  for (const QString id : {"n1", "n2"}) {
    const QString content = QString::fromStdString(readJson(Entity::filePathFor(id)).value("content", std::string()));
    EXPECT_FALSE(content.contains("ce shi") || content.contains("qie huan")) << content.toStdString();
  }
}

TEST_F(PageIme, ThePlaceholderGivesWayToAPreedit) {
  // The note has no content, so the placeholder shows. During a composition it is hidden by
  // opacity, and an empty pre-edit, which commits nothing, brings it back.
  open({entity("n1", "一", QString())}, "n1");
  focusText();
  QGraphicsProxyWidget *placeholder = page()->panels()->placeholder()->graphicsProxyWidget();
  ASSERT_TRUE(placeholder && placeholder->isVisible());
  EXPECT_EQ(placeholder->opacity(), 1.0);
  preedit(QStringLiteral("ni"));
  EXPECT_EQ(placeholder->opacity(), 0.0);
  preedit(QString());
  EXPECT_EQ(placeholder->opacity(), 1.0);
}

TEST_F(PageIme, APreeditReplacesTheSelection) {
  open({entity("n1", "一")}, "n1");
  focusText();
  const QString id = doc()->getNodeAt(0)->id();
  // Offsets 0 to 2 cover the first two characters. The pre-edit already collapses the selection,
  // before anything is committed, and the commit then leaves 测 in front of the remaining 段.
  em->note().composer->setSelection(DocumentSelection{{id, TextNodePosition(0)}, {id, TextNodePosition(2)}});
  preedit(QStringLiteral("ce"));
  ASSERT_TRUE(em->note().composer->selection());
  EXPECT_TRUE(em->note().composer->selection()->isCollapsed());
  EXPECT_TRUE(text()->documentLayout().hasPreedit());
  commit(QStringLiteral("测"));
  EXPECT_EQ(static_cast<TextNode *>(doc()->getNodeAt(0).get())->text()->text(), QStringLiteral("测段"));
}

TEST_F(PageIme, EveryFieldTellsTheInputMethodItsCaretAtEveryZoom) {
  open({entity("n1", "标题")}, "n1");
  for (const double zoom : {1.0, 1.5}) {
    SCOPED_TRACE(zoom);
    // The scale changes where the fields lie in the window, so the requests have to settle before
    // the rectangles are compared. A rectangle reported without the zoom would pass at 1.0 and
    // fail at 1.5.
    em->setScale(zoom, true);
    settleRequests();
    focusText();
    ASSERT_EQ(ime::focusedField(), text());
    preedit(QStringLiteral("ce shi"));
    expectNear(ime::cursorInWindow(), ime::caretInWindow());
    // The composition is emptied before the focus moves, so the title starts without anything left
    // from the text.
    preedit(QString());
    title()->setFocus();
    ASSERT_TRUE(waitFor([&] { return title()->hasFocus(); }));
    ASSERT_EQ(ime::focusedField(), title());
    preedit(QStringLiteral("ce shi"));
    expectNear(ime::cursorInWindow(), ime::caretInWindow());
    // Just below the pre-edit's line, not on it.
    EXPECT_GE(ime::cursorInWindow().bottom(), ime::inWindow(title(), title()->rect()).center().y());
    preedit(QString());
  }
}

// The node's field in the mind map (a layer proxy over the canvas, zoomed):
// its cursor rectangle is its caret, it widens to show the pre-edit whole
// and shows no hint under it.
TEST_F(PageIme, TheMindNodesFieldPlacesAndShowsItsPreedit) {
  // The delay is shared by all node fields, so it is set to 0 for this test and put back to 100 at
  // the end.
  MindComponentText::focusDelay = 0;
  open({entity("n1", "一")}, "n1");
  em->switchMode(EditorLayer::mind, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->stack().last() == PageLayer::mind; }));
  em->setScale(1.5, true);
  settleRequests();
  const QString branch = QStringLiteral("222222");
  const ComponentData &n = em->diagramContext(EditorLayer::mind)->canvasModel().getComponent(branch);
  const QPointF centre = n.position + QPointF(n.size.width() / 2, n.size.height() / 2);
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(centre + QPointF(5, 5 + page()->oldNoteOffset())));
  QTextEdit *field = nullptr;
  // The field appears some time after the click, so the wait looks at the focused field's object
  // name too; any other field with the focus does not count.
  ASSERT_TRUE(waitFor([&] {
    field = qobject_cast<QTextEdit *>(ime::focusedField());
    return field && field->objectName() == "mindTextField";
  })) << (ime::focusedField() ? ime::focusedField()->metaObject()->className() : "none");
  auto *node = qobject_cast<MindComponentText *>(field->parentWidget());
  ASSERT_TRUE(node);
  // Emptying the field first makes the measured width that of an empty node, so the growth that
  // follows comes from the pre-edit alone.
  field->clear();
  const int width = node->width();
  preedit(QStringLiteral("zhe shi yi ge hen chang de jie dian"));
  expectNear(ime::cursorInWindow(), ime::caretInWindow());
  const int widened = node->width();
  EXPECT_GT(widened, width);
  EXPECT_GE(field->width(), QFontMetrics(field->font()).horizontalAdvance("zhe shi yi ge hen chang de jie dian"));
  commit(QStringLiteral("这是"));
  // The two committed characters need less room than the long pre-edit, so the node has to shrink
  // again.
  EXPECT_LT(node->width(), widened);
  EXPECT_EQ(field->toPlainText(), QStringLiteral("这是"));
  MindComponentText::focusDelay = 100;
}

TEST_F(PageIme, ShiftWithHomeEndAndPageKeysSelects) {
  open({entity("n1", "一", QStringLiteral("第一段\n\n第二段\n\n第三段"))}, "n1");
  focusText();
  auto id = [&](int i) { return doc()->getNodeAt(i)->id(); };
  struct Case {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int node, offset;
  };
  // The caret starts in the middle paragraph after its first character. Home and End stay in that
  // paragraph, at 0 and 3; Ctrl takes them to the ends of the note. An offset of -1 means only the
  // paragraph is checked, as the page keys may land anywhere in it.
  const Case cases[] = {
      {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, 1, 0},
      {"Shift+End", Qt::Key_End, Qt::ShiftModifier, 1, 3},
      {"Shift+Ctrl+Home", Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier, 0, 0},
      {"Shift+Ctrl+End", Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier, 2, 3},
      {"Shift+PageUp", Qt::Key_PageUp, Qt::ShiftModifier, 0, -1},
      {"Shift+PageDown", Qt::Key_PageDown, Qt::ShiftModifier, 2, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from a collapsed caret, or the selection of the case before would be
    // extended.
    em->note().composer->setSelection(DocumentSelection::collapsed({id(1), TextNodePosition(1)}));
    QTest::keyClick(text(), c.key, c.mods);
    const auto s = em->note().composer->selection();
    ASSERT_TRUE(s);
    // The base has to stay where the caret was; only the extent moves. A key that moved the caret
    // without selecting would move both.
    EXPECT_TRUE(s->base == (DocumentPosition{id(1), TextNodePosition(1)}));
    EXPECT_EQ(s->extent.nodeId, id(c.node));
    if (c.offset >= 0) {
      EXPECT_EQ(s->extent.nodePosition.offset(), c.offset);
    }
  }
}

}  // namespace
