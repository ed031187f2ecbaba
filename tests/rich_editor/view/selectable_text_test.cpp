#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/view/caret.h"
#include "rich_editor/view/selectable_text.h"
#include "rich_editor/view/text_style.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <limits>
#include <string_view>
#include <gtest/gtest.h>

namespace {
std::unique_ptr<SelectableTextView> laidOut(const QString &text, qreal width = 400) {
  auto view = std::make_unique<SelectableTextView>();
  view->setText(AttributedText(text).computeTextSpan(defaultStyleBuilder(EditorTheme::light())));
  view->layout(width);
  return view;
}

TEST(SelectableText, EmptyTextGeometry) {
  auto holder = laidOut(QString());
  auto &view = *holder;
  const qreal caretHeight = view.getHeightForCaret(TextNodePosition(0));
  EXPECT_NEAR(caretHeight, 16 * 1.4, 0.01);
  EXPECT_EQ(view.getCharacterBox(TextNodePosition(0)), QRectF(0, 0, 0, caretHeight));
  EXPECT_NEAR(view.getLineHeightAtPosition(TextNodePosition(0)), caretHeight * 1.4, 0.01);
  EXPECT_FALSE(view.isTextAtOffset(QPointF(0, 5)));
  // The caret of an empty text is centred on the estimated line.
  auto caret = view.caretRect(TextNodePosition(0), 1.2);
  ASSERT_TRUE(caret);
  EXPECT_NEAR(caret->y(), (caretHeight * 1.4 - caretHeight) / 2, 0.01);
  EXPECT_EQ(caret->x(), 0);
}

TEST(SelectableText, NotLaidOutAnswers) {
  SelectableTextView view;
  view.setText(AttributedText(QStringLiteral("abc")).computeTextSpan(defaultStyleBuilder(EditorTheme::light())));
  EXPECT_EQ(view.getPositionAtOffset({1, 1}).offset(), -1);
  EXPECT_THROW(view.getOffsetAtPosition(TextNodePosition(1)), TextNotLaidOutError);
  EXPECT_FALSE(view.getPositionOneLineDown(TextNodePosition(1)));
  EXPECT_EQ(view.getWordSelectionAt(TextNodePosition(1)), TextNodeSelection::collapsed(-1));
}

TEST(SelectableText, CharacterBoxAtAndAfterTheEnd) {
  auto holder = laidOut(QStringLiteral("abc"));
  auto &view = *holder;
  const QRectF third = view.getCharacterBox(TextNodePosition(2));
  EXPECT_GT(third.width(), 0);
  EXPECT_EQ(view.getCharacterBox(TextNodePosition(3)), third);
  EXPECT_EQ(view.getCharacterBox(TextNodePosition(9)), third);
}

TEST(SelectableText, LinesUpAndDown) {
  auto holder = laidOut(QStringLiteral("same line\nsame line"));
  auto &view = *holder;
  EXPECT_FALSE(view.getPositionOneLineUp(TextNodePosition(2)));
  auto down = view.getPositionOneLineDown(TextNodePosition(2));
  ASSERT_TRUE(down);
  EXPECT_EQ(down->offset(), 12);
  EXPECT_FALSE(view.getPositionOneLineDown(TextNodePosition(12)));
  EXPECT_EQ(view.getPositionOneLineUp(TextNodePosition(12))->offset(), 2);
  EXPECT_EQ(view.getPositionAtStartOfLine(TextNodePosition(15)).offset(), 10);
  EXPECT_EQ(view.getPositionAtEndOfLine(TextNodePosition(2)).offset(), 9);
  EXPECT_EQ(view.getPositionInLastLineAtX(0).offset(), 10);
}

TEST(SelectableText, WrappedLineEndAndSelectionBoxes) {
  auto holder = laidOut(QStringLiteral("aaaa bbbb cccc dddd eeee ffff"), 90);
  auto &view = *holder;
  ASSERT_GT(view.height(), 16 * 1.4 * 1.5);
  // A selection over the text paints one rectangle per line, 2 beyond the line box.
  const auto boxes = view.getBoxesForSelection(0, 29);
  const auto rects = view.selectionRects(0, 29);
  ASSERT_EQ(rects.size(), boxes.size());
  ASSERT_GT(rects.size(), 1);
  EXPECT_EQ(rects[0].top(), boxes[0].top() - 2);
  EXPECT_EQ(rects[0].bottom(), boxes[0].bottom() + 2);
  EXPECT_TRUE(view.selectionRects(3, 3).isEmpty());
  EXPECT_TRUE(view.selectionRects(-1, 3).isEmpty());
  // Downstream at a soft wrap: the caret is at the start of the next line.
  const auto secondLineStart = view.getPositionInLastLineAtX(0);
  const QPointF down = view.getOffsetAtPosition(TextNodePosition(secondLineStart.offset()));
  EXPECT_GT(down.y(), 0);
}

TEST(SelectableText, EmptyLineSelectionIsFiveWide) {
  auto holder = laidOut(QStringLiteral("a\n\nb"));
  auto &view = *holder;
  const auto rects = view.selectionRects(0, 4);
  ASSERT_EQ(rects.size(), 3);
  EXPECT_EQ(rects[1].width(), 5);
}

TEST(SelectableText, WordSelection) {
  auto holder = laidOut(QStringLiteral("hello world"));
  auto &view = *holder;
  EXPECT_EQ(view.getWordSelectionAt(TextNodePosition(7)), TextNodeSelection(6, 11));
  EXPECT_EQ(view.getWordSelectionAt(TextNodePosition(11)), TextNodeSelection(6, 11));
  EXPECT_EQ(view.getWordSelectionAt(TextNodePosition(0)), TextNodeSelection(0, 5));
}

// Whether `laid` answers as `whole`, the same text laid out at once: lines,
// their boxes and tops, carets and hits at `offsets`, the paint of the end.
void expectSameAsWhole(const SelectableTextView &laid, const SelectableTextView &whole, const QList<int> &offsets) {
  const int n = whole.textLength();
  ASSERT_EQ(laid.height(), whole.height());
  ASSERT_EQ(laid.getBoxesForSelection(0, n), whole.getBoxesForSelection(0, n));
  for (int at : offsets) {
    SCOPED_TRACE(at);
    ASSERT_EQ(laid.getOffsetAtPosition(TextNodePosition(at)), whole.getOffsetAtPosition(TextNodePosition(at)));
    const QPointF point = whole.getOffsetAtPosition(TextNodePosition(at)) + QPointF(1, 3);
    ASSERT_EQ(laid.getPositionAtOffset(point).offset(), whole.getPositionAtOffset(point).offset());
    ASSERT_EQ(laid.isTextAtOffset(point), whole.isTextAtOffset(point));
  }
  QImage a(400, int(whole.height()) + 1, QImage::Format_ARGB32_Premultiplied), b = a;
  a.fill(Qt::white);
  b.fill(Qt::white);
  QPainter pa(&a), pb(&b);
  laid.paintText(pa, {}, QRectF(0, whole.height() - 300, 400, 300));
  whole.paintText(pb, {}, QRectF(0, whole.height() - 300, 400, 300));
  pa.end();
  pb.end();
  ASSERT_EQ(a.copy(0, a.height() - 300, 400, 300), b.copy(0, b.height() - 300, 400, 300));
}

QString prose(int length) {
  QString text;
  for (int i = 0; text.size() < length; ++i)
    text += i % 3 ? QStringLiteral("今天整理了项目的笔记，还有文字。") : QStringLiteral("Plain latin words wrap the line. ");
  return text;
}

StyledText styledProse(const QString &text, int boldFrom) {
  AttributedText t(text);
  t.addAttribution(boldAttribution, {boldFrom, boldFrom + 40});
  return t.computeTextSpan(defaultStyleBuilder(EditorTheme::light()));
}

std::unique_ptr<SelectableTextView> wholeLayout(const StyledText &text) {
  auto view = std::make_unique<SelectableTextView>();
  view->setText(text);
  view->layout(400);
  EXPECT_FALSE(view->isLayingOut());
  return view;
}

// A text laid out after edits answers as the same text laid out at once:
// lines, their boxes and tops, carets and hits, with some lines kept.
TEST(SelectableText, EditedLongTextLaysOutAsAWholeLayout) {
  struct Edit {
    const char *what;
    std::function<QString(const QString &)> apply;
    int boldFrom = 2000;
  };
  const std::vector<Edit> edits = {
      {"append", [](const QString &t) { return t + QStringLiteral("a"); }},
      {"append a word", [](const QString &t) { return t + QStringLiteral(" appended"); }},
      {"type in the middle", [](const QString &t) { return t.left(3000) + QStringLiteral("x") + t.mid(3000); }},
      {"delete in the middle", [](const QString &t) { return t.left(3000) + t.mid(3020); }},
      {"long word in the middle", [](const QString &t) { return t.left(2500) + QString(300, u'w') + t.mid(2500); }},
      {"line break", [](const QString &t) { return t.left(4000) + QStringLiteral("\n") + t.mid(4000); }},
      {"delete at a line's start", [](const QString &t) { return t.left(100) + t.mid(101); }},
      {"same text", [](const QString &t) { return t; }},
      {"bold moves", [](const QString &t) { return t; }, 2100},
      {"cut the end", [](const QString &t) { return t.left(5000); }},
  };
  SelectableTextView edited;
  QString text = prose(6000);
  edited.setText(styledProse(text, 2000));
  edited.layout(400);
  bool keptSome = false;
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.what);
    text = edit.apply(text);
    edited.setText(styledProse(text, edit.boldFrom));
    edited.layout(400);
    keptSome = keptSome || edited.keptHeight() > 0;
    expectSameAsWhole(edited, *wholeLayout(styledProse(text, edit.boldFrom)), {0, 99, 100, 2999, 3000, 3001, 4500, int(text.size())});
  }
  EXPECT_TRUE(keptSome);
}

// Chunks of a long text set small for the test, back to the default after it.
struct SmallChunks {
  SmallChunks() { SelectableTextView::setChunksForTesting(3000, 1100); }
  ~SmallChunks() { SelectableTextView::setChunksForTesting(65536, 8192); }
};

// A long text laid out in chunks, whichever way they come (turn by turn, a
// query far into it, a paint down to a point), answers as one whole layout;
// until the last chunk its height is an estimate.
TEST(SelectableText, LongTextInChunksLaysOutAsAWholeLayout) {
  QString text = prose(20000);
  text.insert(9000, QString(400, u'w'));
  text.insert(5000, QStringLiteral("\n\n"));
  const StyledText styled = styledProse(text, 7000);
  const auto whole = wholeLayout(styled);
  const QList<int> offsets = {0, 1200, 5001, 9100, 15000, int(text.size())};
  SmallChunks chunks;
  struct Way {
    const char *what;
    std::function<void(const SelectableTextView &)> go;
  };
  const std::vector<Way> ways = {
      {"turn by turn",
       [](const SelectableTextView &v) {
         while (!v.layOutMore(1)) {
         }
       }},
      {"a caret far in", [](const SelectableTextView &v) { v.getOffsetAtPosition(TextNodePosition(15000)); }},
      {"a point far down", [](const SelectableTextView &v) { v.getPositionAtOffset({10, 3000}); }},
      {"painted down to y", [](const SelectableTextView &v) { v.layOutMore(0, 2000); }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.what);
    SelectableTextView view;
    view.setText(styled);
    view.layout(400);
    ASSERT_TRUE(view.isLayingOut());
    EXPECT_FALSE(view.isLaidOutAt(15000));
    EXPECT_GT(view.height(), 0);
    way.go(view);
    if (std::string_view(way.what) == "a caret far in") {
      EXPECT_TRUE(view.isLaidOutAt(15000));
    }
    view.layOutMore(std::numeric_limits<int>::max());
    EXPECT_FALSE(view.isLayingOut());
    expectSameAsWhole(view, *whole, offsets);
  }
}

// Edits while a long text is still being laid out in chunks: before, at and
// past the part laid out, small and large; laid out to the end, the text
// answers as one whole layout.
TEST(SelectableText, EditsWhileLayingOutInChunks) {
  SmallChunks chunks;
  const QString start = prose(20000);
  struct Edit {
    const char *what;
    std::function<QString(const QString &)> apply;
  };
  const std::vector<Edit> edits = {
      {"type at the top", [](const QString &t) { return t.left(40) + QStringLiteral("字") + t.mid(40); }},
      {"type far past the laid part", [](const QString &t) { return t.left(15000) + QStringLiteral("x") + t.mid(15000); }},
      {"type at the laid part's end", [](const QString &t) { return t.left(800) + QStringLiteral("y") + t.mid(800); }},
      {"delete across the laid part's end", [](const QString &t) { return t.left(700) + t.mid(900); }},
      {"paste a long text at the top", [](const QString &t) { return t.left(10) + prose(5000) + t.mid(10); }},
      {"append", [](const QString &t) { return t + QStringLiteral("末尾"); }},
      {"line break in the middle", [](const QString &t) { return t.left(2000) + QStringLiteral("\n") + t.mid(2000); }},
  };
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.what);
    SelectableTextView view;
    view.setText(styledProse(start, 7000));
    view.layout(400);
    ASSERT_TRUE(view.isLayingOut());
    const QString text = edit.apply(start);
    view.setText(styledProse(text, 7000));
    view.layout(400);
    view.layOutMore(std::numeric_limits<int>::max());
    SelectableTextView::setChunksForTesting(1 << 30, 8192);
    const auto whole = wholeLayout(styledProse(text, 7000));
    SelectableTextView::setChunksForTesting(3000, 1100);
    expectSameAsWhole(view, *whole, {0, 41, 799, 801, 2001, 9000, int(text.size())});
  }
}

// Composing in a long text is an edit as typing is: the lines before the
// composition stay, and laid out to its end the text answers as the same
// text and composition laid out at once. A long text that opens with a
// composition is laid out in chunks too.
TEST(SelectableText, ComposingInALongTextKeepsTheLinesBefore) {
  SmallChunks chunks;
  const QString text = prose(20000);
  const StyledText styled = styledProse(text, 7000);
  SelectableTextView view;
  view.setText(styled);
  view.layout(400);
  while (!view.layOutMore(1)) {
  }
  for (const QString &composing : {QStringLiteral("n"), QStringLiteral("ni"), QStringLiteral("nih"), QStringLiteral("你好")}) {
    SCOPED_TRACE(composing.toStdString());
    view.setPreedit(15000, composing, int(composing.size()));
    view.layout(400);
    EXPECT_GT(view.keptHeight(), 0);
    while (!view.layOutMore(1)) {
    }
    SelectableTextView::setChunksForTesting(1 << 30, 8192);
    SelectableTextView whole;
    whole.setText(styled);
    whole.setPreedit(15000, composing, int(composing.size()));
    whole.layout(400);
    SelectableTextView::setChunksForTesting(3000, 1100);
    expectSameAsWhole(view, whole, {0, 14999, 15000, 15001, int(text.size())});
  }
  SelectableTextView opened;
  opened.setText(styled);
  opened.setPreedit(100, QStringLiteral("x"), 1);
  opened.layout(400);
  EXPECT_TRUE(opened.isLayingOut());
}

// Texts made by the text model's edits tell the view where they changed;
// laid out after each edit (a composition shown or not, two edits between
// layouts, the first of them then unknown to the view), the text answers as
// the same text and composition laid out at once.
TEST(SelectableText, ModelEditsLayOutAsAWholeLayout) {
  SmallChunks chunks;
  const auto style = defaultStyleBuilder(EditorTheme::light());
  struct Step {
    const char *what;
    std::function<AttributedTextPtr(const AttributedText &)> edit;
    int preeditAt = -1;
    QString preedit;
    bool twice = false;
    bool keepsLines = true;  // the lines before the change stay (past the first chunk)
  };
  const std::vector<Step> steps = {
      {"type at the end", [](const AttributedText &t) { return t.insertString(QStringLiteral("a"), int(t.text().size())); }},
      {"type in the middle", [](const AttributedText &t) { return t.insertString(QStringLiteral("x"), 15000); }},
      {"delete across lines", [](const AttributedText &t) { return t.removeRegion(700, 900); }, -1, QString(), false,
       false},
      {"type at the top while composing", [](const AttributedText &t) { return t.insertString(QStringLiteral("字"), 40); },
       15000, QStringLiteral("ni"), false, false},
      {"type next to the composition", [](const AttributedText &t) { return t.insertString(QStringLiteral("y"), 14990); },
       15001, QStringLiteral("nih")},
      {"commit the composition", [](const AttributedText &t) { return t.insertString(QStringLiteral("你"), 15001); }},
      {"two edits between layouts", [](const AttributedText &t) { return t.insertString(QStringLiteral("z"), 9000); }, -1,
       QString(), true},
  };
  AttributedTextPtr text = AttributedText::create(prose(20000));
  SelectableTextView view;
  view.setText(text->computeTextSpan(style));
  view.layout(400);
  view.layOutMore(std::numeric_limits<int>::max());
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    text = step.edit(*text);
    if (step.twice) text = step.edit(*text);
    const StyledText styled = text->computeTextSpan(style);
    view.setText(styled);
    view.setPreedit(step.preeditAt, step.preedit, int(step.preedit.size()));
    view.layout(400);
    if (step.keepsLines) {
      EXPECT_GT(view.keptHeight(), 0);
    }
    view.layOutMore(std::numeric_limits<int>::max());
    SelectableTextView::setChunksForTesting(1 << 30, 8192);
    SelectableTextView whole;
    whole.setText(styled);
    whole.setPreedit(step.preeditAt, step.preedit, int(step.preedit.size()));
    whole.layout(400);
    SelectableTextView::setChunksForTesting(3000, 1100);
    expectSameAsWhole(view, whole, {0, 41, 699, 8999, 14990, 15001, int(text->text().size())});
  }
}

TEST(Caret, SnapsPositionAndHeightButNotWidth) {
  EXPECT_EQ(caret::snappedRect(QRectF(10.5, 20.4, 1.2, 17.6)), QRectF(11, 20, 1.2, 18));
  EXPECT_EQ(caret::paintColor(QColor(10, 20, 30, 40), true).alpha(), 255);
  EXPECT_EQ(caret::paintColor(QColor(10, 20, 30), false).alpha(), 0);
}

TEST(Caret, BlinksAndAMoveShowsItAgain) {
  CaretBlinkController controller(nullptr, 40);
  int toggles = 0;
  controller.addListener([&] { ++toggles; });
  controller.onCaretMoved();
  EXPECT_TRUE(controller.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isVisible(); }));
  const int seen = toggles;
  EXPECT_GE(seen, 1);
  controller.onCaretMoved();
  EXPECT_TRUE(controller.isVisible());  // shown at once, without a notification
  EXPECT_EQ(toggles, seen);
}
}  // namespace
