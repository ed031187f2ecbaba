// The input method's cursor rectangle in the home window, with the navigation
// column and the note list beside the page: the candidate list opens just
// below the caret of the field that has the focus, at every zoom.
#include "home_fixture.h"
#include "note_page/note_page.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/ime.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
struct HomeIme : Home {
  NotePage *page = nullptr;
  void openNote() {
    open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    clickRow(0);
    page = qobject_cast<NotePage *>(editor->note().pageObject.data());
    ASSERT_TRUE(page);
    ASSERT_GT(page->mapTo(&window, QPoint(0, 0)).x(), 200);  // the side columns are shown
  }
  static void preedit(const QString &text) {
    QInputMethodEvent e(text, {});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
  }
  static QRect caretOf(RichEditor *ed) {
    const auto caret = ed->documentLayout().caretRect();
    return caret ? ime::inWindow(ed, caret->translated(ed->documentLayout().origin())) : QRect();
  }
};

void expectNear(const QRect &got, const QRect &want) {
  EXPECT_LE(std::abs(got.left() - want.left()), 2) << "got x " << got.left() << ", caret " << want.left();
  EXPECT_LE(std::abs(got.top() - want.top()), 2) << "got y " << got.top() << ", caret " << want.top();
  EXPECT_LE(std::abs(got.bottom() - want.bottom()), 2) << "got bottom " << got.bottom() << ", caret " << want.bottom();
}

TEST_F(HomeIme, TheTextsCursorRectangleIsTheCaretInTheWindowAtEveryZoom) {
  openNote();
  for (const double zoom : {1.0, 1.5}) {
    SCOPED_TRACE(zoom);
    editor->setScale(zoom, true);
    settle();
    page->editorFocus();
    RichEditor *text = page->textEditor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }, 30000));
    preedit(QStringLiteral("ce shi"));
    QCoreApplication::processEvents();
    const QRect caret = caretOf(text);
    ASSERT_TRUE(caret.isValid());
    expectNear(ime::cursorInWindow(), caret);
    preedit(QString());
  }
}
}  // namespace
