// A long document is laid out where it is painted or asked about; estimated
// heights elsewhere. Answers must not depend on what was laid out before.
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/rich_editor.h"
#include "view_test_helpers.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Paragraphs of uneven length, so that estimates and real heights differ.
QList<DocumentNodePtr> longNote(int n) {
  QList<DocumentNodePtr> nodes;
  for (int i = 0; i < n; ++i) {
    QString text = QStringLiteral("段落 %1 ").arg(i);
    for (int k = 0; k < i % 7; ++k) text += QStringLiteral("一些中文文字 and some latin words ");
    nodes << para(QStringLiteral("n%1").arg(i), text);
  }
  return nodes;
}

void paintWindow(EditorView &view, qreal top, qreal height) {
  QImage image(int(view.width()), int(height), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.translate(0, -top);
  view.documentLayout().paint(painter, QRectF(0, top, view.width(), height));
}

TEST(LazyLayout, OnlyWhatIsPaintedIsLaidOut) {
  ViewFixture f(longNote(2000));
  EXPECT_GT(f.layout().contentHeight(), 2000 * DefaultDocumentLayout::kMinRowHeight);
  EXPECT_EQ(f.layout().laidOutRowCount(), 0);
  paintWindow(*f.view, 0, 600);
  EXPECT_GT(f.layout().laidOutRowCount(), 5);
  EXPECT_LT(f.layout().laidOutRowCount(), 40);
  // The painted rows are the first ones, laid out one after another without overlap.
  for (int i = 0; i < 5; ++i)
    EXPECT_LE(f.row(QStringLiteral("n%1").arg(i)).bottom(), f.row(QStringLiteral("n%1").arg(i + 1)).top()) << i;
}

// Rows of several sorts, some of them long, estimated before any is laid out:
// each estimate follows the row's own text and sort, so the whole comes close
// to the real height.
TEST(LazyLayout, EstimatesFollowEachRowsTextAndSort) {
  QList<DocumentNodePtr> nodes;
  for (int i = 0; i < 400; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    const QString text = QStringLiteral("行 %1 ").arg(i) + QStringLiteral("一些中文 and some words ").repeated(i % 7 == 3 ? 40 : 1);
    switch (i % 5) {
    case 0: nodes << para(id, text); break;
    case 1: nodes << para(id, text, blockType(header1Attribution)); break;
    case 2: nodes << item(ListItemType::blockquote, id, 0, text); break;
    case 3: nodes << item(ListItemType::unordered, id, i % 2, text); break;
    default: nodes << item(ListItemType::code, id, 0, text); break;
    }
  }
  ViewFixture f(nodes);
  const qreal estimated = f.layout().contentHeight();
  EXPECT_EQ(f.layout().laidOutRowCount(), 0);
  for (int i = 0; i < 400; ++i) f.layout().rowRect(QStringLiteral("n%1").arg(i));
  const qreal real = f.layout().contentHeight();
  EXPECT_NEAR(estimated, real, real * 0.2);
}

TEST(LazyLayout, QueriesLayOutTheRowTheyAskAbout) {
  ViewFixture f(longNote(2000));
  const QString id = QStringLiteral("n1503");
  // Every kind of question about a row not laid out yet gets a laid-out answer.
  const auto rect = f.layout().getRectForPosition(textPos(id, 4));
  ASSERT_TRUE(rect);
  const QRectF row = *f.layout().rowRect(id);
  EXPECT_TRUE(row.contains(rect->center()));
  EXPECT_TRUE(f.layout().getComponentByNodeId(id));
  EXPECT_EQ(f.layout().nodeIdAtOffset(row.center()), id);
  EXPECT_EQ(f.layout().getDocumentPositionAtOffset(rect->center() + QPointF(1, 0)), textPos(id, 4));
  const auto region = f.layout().getDocumentSelectionInRegion(rect->center(), rect->center() + QPointF(0, 200));
  ASSERT_TRUE(region);
  EXPECT_EQ(region->base, textPos(id, 4));
  EXPECT_LT(f.layout().laidOutRowCount(), 30);
}

TEST(LazyLayout, GeometryDoesNotDependOnTheOrderOfLayout) {
  ViewFixture down(longNote(400)), up(longNote(400)), painted(longNote(400));
  for (int i = 0; i < 400; ++i) down.layout().rowRect(QStringLiteral("n%1").arg(i));
  for (int i = 399; i >= 0; --i) up.layout().rowRect(QStringLiteral("n%1").arg(i));
  for (qreal y = 0; y < painted.layout().contentHeight(); y += 500) paintWindow(*painted.view, y, 500);
  for (int i = 0; i < 400; i += 37) {
    const QString id = QStringLiteral("n%1").arg(i);
    EXPECT_EQ(down.row(id), up.row(id)) << i;
    EXPECT_EQ(down.row(id), painted.row(id)) << i;
  }
  EXPECT_EQ(down.layout().contentHeight(), up.layout().contentHeight());
  EXPECT_EQ(down.layout().contentHeight(), painted.layout().contentHeight());
}

TEST(LazyLayout, SelectionAcrossRowsNotLaidOut) {
  ViewFixture f(longNote(2000));
  f.view->setSelection(DocumentSelection{textPos("n3", 1), textPos("n1800", 2)});
  paintWindow(*f.view, 0, 600);
  auto shareOf = [&](const char *id) { return static_cast<TextComponent *>(f.layout().componentState(id))->view().textSelection; };
  ASSERT_TRUE(shareOf("n1000"));
  EXPECT_EQ(shareOf("n1000")->start(), 0);
  EXPECT_EQ(shareOf("n1800")->end(), 2);
  f.view->setSelection(collapsedAt(textPos("n3", 1)));
  EXPECT_FALSE(shareOf("n1000"));
  EXPECT_FALSE(shareOf("n1500"));
}

TEST(LazyLayout, FarRowsDropTheirLayoutAndKeepTheirHeight) {
  ViewFixture f(longNote(3000));
  f.view->setSelection(collapsedAt(textPos("n10", 1)));
  const ComponentState *caretRow = f.layout().componentState("n10");
  const qreal total = [&] {
    for (qreal y = 0; y < f.layout().contentHeight(); y += 700) paintWindow(*f.view, y, 700);
    return f.layout().contentHeight();
  }();
  EXPECT_LE(f.layout().laidOutRowCount(), DefaultDocumentLayout::kKeptLayouts + 100);
  EXPECT_EQ(f.layout().componentState("n10"), caretRow);
  const QRectF early = f.row("n20");  // laid out again from its text
  // Everything was measured once: laying rows out again changes nothing.
  EXPECT_EQ(f.layout().contentHeight(), total);
  paintWindow(*f.view, 0, 700);
  EXPECT_EQ(f.row("n20"), early);
  EXPECT_EQ(f.layout().contentHeight(), total);
  // The caret's row keeps its layout wherever the painting went.
  EXPECT_EQ(f.layout().componentState("n10"), caretRow);
}

TEST(LazyLayout, AKeystrokeRepaintsOnlyItsRow) {
  ViewFixture f(longNote(2000));
  QList<QRectF> repaints;
  f.layout().setRepaintCallback([&](const QRectF &r) { repaints << r; });
  f.view->setSelection(collapsedAt(textPos("n1001", 3)));
  paintWindow(*f.view, f.row("n1001").top() - 200, 700);
  f.layout().ensureLayout();
  repaints.clear();
  const int layouts = f.layout().layoutCount();
  auto node = std::static_pointer_cast<TextNode>(f.document->getNodeById("n1001"));
  node->setText(node->text()->insertString(QStringLiteral("字"), 3));
  f.view->setSelection(collapsedAt(textPos("n1001", 4)));
  f.layout().ensureLayout();
  EXPECT_EQ(f.layout().layoutCount() - layouts, 1);
  ASSERT_FALSE(repaints.isEmpty());
  const QRectF row = f.row("n1001").translated(f.layout().origin());
  for (const QRectF &r : repaints) EXPECT_TRUE(row.adjusted(-3, -3, 3, 12).contains(r)) << r.top() << " " << r.height();
}

// The board scrolled to the middle of a long note; rows above the visible part
// take their real height when asked about, and what is on screen stays put.
TEST(LazyLayout, TheViewStaysPutWhenRowsAboveItAreLaidOut) {
  auto document = std::make_shared<MutableDocument>(longNote(3000));
  DocumentEditor editor(document);
  auto *view = new RichEditor(&editor);
  EditorBoard board(view);
  board.resize(700, 500);
  board.show();
  QScrollBar *bar = board.verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  QCoreApplication::processEvents();
  view->repaint();
  const qreal top = view->toLayout(view->mapFrom(board.viewport(), QPoint(0, 0))).y();
  // The first row a little below the top (gaps between rows belong to none).
  std::optional<QString> firstOnScreen;
  for (qreal y = top + 30; !firstOnScreen && y < top + 90; y += 4) firstOnScreen = view->documentLayout().nodeIdAtOffset(QPointF(100, y));
  ASSERT_TRUE(firstOnScreen);
  auto screenY = [&] {
    return view->mapTo(board.viewport(), view->fromLayout(view->documentLayout().rowRect(*firstOnScreen)->topLeft()).toPoint()).y();
  };
  const int before = screenY();
  const int index = document->getNodeIndexById(*firstOnScreen);
  for (int i = index - 60; i < index - 5; ++i) view->documentLayout().getRectForPosition(textPos(QStringLiteral("n%1").arg(i), 0));
  EXPECT_EQ(screenY(), before);
}

// A paragraph far longer than the window: showing it lays out its first
// chunks and the part around a caret at its end (which is revealed at once),
// the event loop's turns the rest, and then every row stands where a whole
// layout puts it.
TEST(LazyLayout, ALongParagraphIsLaidOutInTurnsOfTheEventLoop) {
  const QString longText = QStringLiteral("一些中文文字 and some latin words ").repeated(800);
  struct Shown {
    explicit Shown(const QString &text)
        : document(std::make_shared<MutableDocument>(QList<DocumentNodePtr>{
              para("a", QStringLiteral("开头")), para("long", text), para("z", QStringLiteral("结尾"))})),
          editor(document), view(new RichEditor(&editor)), board(view) {
      board.resize(700, 500);
    }
    DefaultDocumentLayout &layout() { return view->documentLayout(); }
    MutableDocumentPtr document;
    DocumentEditor editor;
    RichEditor *view;
    EditorBoard board;
  };
  Shown whole(longText);
  whole.board.show();
  whole.layout().ensureLaidOut(0, std::numeric_limits<qreal>::max());
  ASSERT_FALSE(whole.layout().isLayingOut());

  SelectableTextView::setChunksForTesting(3000, 1100);
  Shown chunked(longText);
  QSignalSpy reveals(chunked.view, &EditorView::caretRectChanged);
  const DocumentPosition end = textPos("long", int(longText.size()));
  chunked.view->composer().setSelection(collapsedAt(end));
  chunked.board.show();
  chunked.view->repaint();
  chunked.view->revealCaret();
  EXPECT_FALSE(reveals.isEmpty());
  EXPECT_TRUE(chunked.layout().isLayingOut());
  EXPECT_TRUE(chunked.layout().isLaidOutAt(end));
  EXPECT_TRUE(chunked.layout().isLaidOutAt(textPos("long", 10)));
  EXPECT_FALSE(chunked.layout().isLaidOutAt(textPos("long", int(longText.size()) / 2)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chunked.layout().isLayingOut(); }, 30000));
  SelectableTextView::setChunksForTesting(65536, 8192);
  for (const char *id : {"a", "long", "z"}) EXPECT_EQ(*chunked.layout().rowRect(id), *whole.layout().rowRect(id)) << id;
  EXPECT_EQ(chunked.layout().contentHeight(), whole.layout().contentHeight());
  // The caret is on screen once the text before it has come.
  auto caretOnScreen = [&] {
    const auto caret = chunked.layout().getRectForPosition(end);
    if (!caret) return false;
    const QRectF shown = caret->translated(chunked.layout().origin());
    const int scroll = chunked.board.verticalScrollBar()->value();
    return shown.top() >= scroll && shown.bottom() <= scroll + chunked.board.viewport()->height();
  };
  EXPECT_TRUE(QTest::qWaitFor(caretOnScreen, 5000));
}

// Ink in the upper half of a widget's picture: pixels far from the colour
// at its right edge.
int inkInUpperHalf(QWidget *widget) {
  const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb background = shot.pixel(shot.width() - 1, shot.height() / 4);
  int ink = 0;
  for (int y = 0; y < shot.height() / 2; ++y)
    for (int x = 0; x < shot.width(); ++x) ink += std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 80 ? 1 : 0;
  return ink;
}

// A paragraph far longer than the window, shown at its end straight after it
// opens (a jump past all that is laid out, as a scroll bar's drag makes):
// one paint lays out what is on screen there and draws it, the rest still
// to come; as the rest comes in order, what is on screen stays where it is.
TEST(LazyLayout, AJumpToALongParagraphsEndDrawsTheTextThere) {
  SelectableTextView::setChunksForTesting(3000, 1100);
  const QString longText = QStringLiteral("一些中文文字 and some latin words ").repeated(1500);
  auto document = std::make_shared<MutableDocument>(QList<DocumentNodePtr>{para("long", longText)});
  DocumentEditor editor(document);
  auto *view = new RichEditor(&editor);
  EditorBoard board(view);
  board.resize(700, 500);
  board.show();
  DefaultDocumentLayout &layout = view->documentLayout();
  const DocumentPosition end = textPos("long", int(longText.size()));
  ASSERT_TRUE(layout.isLayingOut());
  ASSERT_FALSE(layout.isLaidOutAt(end));
  // The bar's end moves as the estimate is replaced: taken again until it stays.
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    board.verticalScrollBar()->setValue(board.verticalScrollBar()->maximum());
    board.viewport()->grab();
  }
  EXPECT_TRUE(layout.isLaidOutAt(end));
  EXPECT_TRUE(layout.isLayingOut()) << "the part before the end is laid out later, not at once";
  EXPECT_GT(inkInUpperHalf(board.viewport()), 200);
  const int top = board.verticalScrollBar()->value() + 40;
  const auto shown = layout.getDocumentPositionAtOffset(view->toLayout(QPointF(120, top)));
  ASSERT_TRUE(shown);
  const qreal before = layout.getRectForPosition(*shown)->top() - board.verticalScrollBar()->value();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !layout.isLayingOut(); }, 30000));
  SelectableTextView::setChunksForTesting(65536, 8192);
  const qreal after = layout.getRectForPosition(*shown)->top() - board.verticalScrollBar()->value();
  EXPECT_NEAR(after, before, 30) << "what was on screen moved while the rest came";
  EXPECT_GT(inkInUpperHalf(board.viewport()), 200);
}
}  // namespace
