// The table block in the editor view: cells, field and focus, the tool menus,
// selection, scrolling and tables of odd shapes. Real widgets, QTest input.
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/table/contextual_menu.h"
#include "rich_editor/view/table/table_block.h"
#include "rich_editor/view/table/table_component.h"
#include "support/test_env.h"
#include "view_test_helpers.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
using Rows = QList<QStringList>;

// The page's side: the focus flag and block selection through the composer.
struct FakeTableHost : TableBlockHost {
  // Set by the fixture after the view exists. selectTableBlock dereferences it, so it must be
  // there before the first tap.
  RichEditor *view = nullptr;
  // Keeps the reports in order, so a test can check how often the flag was sent as well as its
  // last value.
  QList<bool> focus;
  QStringList selected;
  void setTableInputFocus(bool focused) override { focus << focused; }
  void selectTableBlock(const QString &nodeId) override {
    selected << nodeId;
    // Selecting through the composer lets the component learn of it as it would from a caret move,
    // by new inputs after a rebuild.
    view->composer().setSelection(DocumentSelection::collapsed({nodeId, BinaryNodePosition()}));
  }
};

// Puts a paragraph p before the table, so tests have somewhere to place the caret while the table
// is unselected. Members are destroyed in reverse order: blocks goes before the host it points to,
// and the view before its editor.
struct TableFixture {
  explicit TableFixture(std::shared_ptr<TableNode> node, qreal width = 860) : table(std::move(node)) {
    document = std::make_shared<MutableDocument>(QList<DocumentNodePtr>{para("p", "before"), table});
    // Tests that install their own callback replace this one and must go on counting in changes
    // themselves.
    document->setChangeCallback([this] { ++changes; });
    editor = std::make_unique<DocumentEditor>(document);
    view = std::make_unique<RichEditor>(editor.get());
    host.view = view.get();
    blocks = std::make_unique<TableBlocks>(&host);
    blocks->setWidth(width);
    QList<NodeComponentBuilder> builders = defaultComponentBuilders();
    // The table builder goes behind the first default builder and ahead of the rest. Index 1 needs
    // a list with at least one entry.
    builders.insert(1, blocks->builder());
    view->setComponentBuilders(builders);
    view->resize(960, 700);
    view->show();
    QApplication::setActiveWindow(view.get());
    // Lays out the whole document now, so component() can find the table widget before anything
    // has been painted.
    view->documentLayout().ensureLaidOut(0, 1e6);
  }
  // Looked up on each call, so it gives null once the table is gone. grid() dereferences the
  // result and needs a table on show.
  TableComponent *component() const { return view->findChild<TableComponent *>(); }
  Editable *grid() const { return component()->editor(); }
  // Settles the layout's queued rebuild.
  void settle() const {
    // The order matters: the queued rebuild has to run first, so that the layout pass works on the
    // components it leaves.
    testenv::runQueued();
    view->documentLayout().ensureLaidOut(0, 1e6);
  }
  void click(Editable *e, QRectF rect) const { QTest::mouseClick(e, Qt::LeftButton, {}, rect.center().toPoint()); }

  std::shared_ptr<TableNode> table;
  MutableDocumentPtr document;
  std::unique_ptr<DocumentEditor> editor;
  std::unique_ptr<RichEditor> view;
  FakeTableHost host;
  std::unique_ptr<TableBlocks> blocks;
  int changes = 0;
};

// Two rows of three columns, so valid column indexes are 0 to 2, and the menu tests use 3 for the
// tool beyond them.
std::shared_ptr<TableNode> smallTable(bool header = false) {
  return TableNode::create("t", {{"a", "b", "c"}, {"d", "e", "f"}}, std::nullopt, header);
}

TEST(TableSizes, CellsFollowTheWidthBetween60And150) {
  EXPECT_EQ(TableBlocks::widthFor(1200, false), 860);
  EXPECT_EQ(TableBlocks::widthFor(1000, true), 725);
  EXPECT_EQ(TableBlocks::widthFor(2000, false), 860);
  struct Case {
    int columns;
    bool selected;
    qreal cell, grid;
    // The cell width is 714 divided by the columns, held between 60 and 150. Three columns would
    // get 238 and are cut to 150, five get 142.8, and twelve would get 59.5 and are raised to 60,
    // making a grid of 720. A grid of exactly 714 already counts as overflowing, but in these
    // cases not while unselected.
    bool overflow;
  } cases[] = {{3, true, 150, 450, false}, {5, true, 142.8, 714, true}, {5, false, 142.8, 714, false},
               {12, true, 60, 720, true},  {12, false, 60, 720, false}};
  for (const Case &c : cases) {
    const TableSizes s = TableSizes::of(860, c.columns, c.selected);
    EXPECT_EQ(s.available, 714);
    EXPECT_NEAR(s.cellWidth, c.cell, 1e-9) << c.columns;
    EXPECT_NEAR(s.gridWidth, c.grid, 1e-9) << c.columns;
    EXPECT_EQ(s.overflow, c.overflow) << c.columns << " " << c.selected;
  }
  const TableSizes wide = TableSizes::of(860, 20, true);  // G = 1200, A = 714
  EXPECT_FALSE(wide.leftShadow(0));
  EXPECT_TRUE(wide.leftShadow(10));
  EXPECT_TRUE(wide.rightShadow(0, true));
  // The grid sticks out by 1200 - 714 = 486. The right shadow holds for 15 more: it still shows at
  // offset 500 and is gone at 501.
  EXPECT_FALSE(wide.rightShadow(1200 - 714 + 15, true));
  EXPECT_TRUE(wide.rightShadow(1200 - 714 + 14, true));
  // One row would come to 36 + 35 = 71, so a minimum of 74 applies. Three rows give 143.
  EXPECT_EQ(TableComponent::heightFor(1), 74);
  EXPECT_EQ(TableComponent::heightFor(3), 3 * 36 + 35);
}

TEST(ContextualMenu, OpensAboveOrBelowTheAnchorInsideTheWindow) {
  // Six entries make a menu 180 wide, centred on the anchor and kept 10 from the window's sides.
  // For centre 960 the left edge would be 870, so 1000 - 180 - 10 = 810 is used instead.
  struct Case {
    QRect anchor;
    int count, windowWidth;
    // The menu's top left corner. It normally sits 30 above the anchor's top, as in 200 - 30 =
    // 170, and otherwise starts at the anchor's bottom edge, as in 80 + 16 = 96.
    QPoint at;
  } cases[] = {
      {QRect(40, 200, 20, 16), 6, 1000, {10, 170}},      // centre 50: x would be -40
      {QRect(950, 200, 20, 16), 6, 1000, {810, 170}},    // centre 960
      {QRect(400, 80, 20, 16), 6, 1000, {320, 96}},      // 80 - 30 is not below the bar: under it
      {QRect(400, 100, 20, 16), 6, 1000, {320, 70}},
      {QRect(20, 200, 20, 16), 6, 150, {10, 170}},       // no room either side: stays at 10
  };
  for (const Case &c : cases)
    EXPECT_EQ(ContextualMenu::placement(c.anchor, c.count, c.windowWidth, 0), c.at) << c.anchor.x() << "," << c.anchor.y();
}

// A tap shows the field at once, while block selection and keyboard focus follow through the event
// loop. The test therefore checks the state in between before it waits for each later step.
TEST(TableBlock, TappingACellEditsItSelectsTheBlockAndFocusesTheField) {
  TableFixture f(smallTable());
  f.view->setFocus();
  f.view->composer().setSelection(DocumentSelection::collapsed({"p", TextNodePosition(1)}));
  TableComponent *component = f.component();
  ASSERT_TRUE(component);
  Editable *grid = f.grid();
  EXPECT_FALSE(component->inputs().selected);
  EXPECT_EQ(grid->columnCount(), 3);
  f.click(grid, grid->cellRect(1, 2));
  // At once: the field over the cell, not yet focused, the block not yet selected.
  ASSERT_TRUE(grid->field());
  EXPECT_TRUE(grid->field()->isVisible());
  EXPECT_EQ(grid->field()->toPlainText(), "f");
  EXPECT_FALSE(grid->field()->hasFocus());
  // Comparing the whole list also shows that one tap asked for the selection once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.host.selected == QStringList{"t"}; }, 30000));
  f.settle();
  // A replacement would take the field being edited with it, and the component and grid pointers
  // held by this test would dangle.
  EXPECT_EQ(f.component(), component);  // the same widget takes the new inputs
  EXPECT_TRUE(component->inputs().selected);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->field()->hasFocus(); }, 30000));
  EXPECT_EQ(f.host.focus, QList<bool>{true});
  EXPECT_FALSE(component->isBlinking());  // no blink while a cell has the focus
  f.settle();
  EXPECT_TRUE(component->inputs().selected);  // the cell's focus is the editor's own
  // Every keystroke is the node's text and one change.
  grid->field()->selectAll();
  QTest::keyClick(grid->field(), Qt::Key_Delete);
  EXPECT_EQ(f.table->rows()[1][2], "");
  const int before = f.changes;
  QStringList seen;
  // Reads the cell inside the callback, which shows that the node already holds the new text when
  // the change is announced.
  f.document->setChangeCallback([&] {
    ++f.changes;
    seen << f.table->rows()[1][2];
  });
  QTest::keyClicks(grid->field(), "ab");
  EXPECT_EQ(seen, (QStringList{"a", "ab"}));
  EXPECT_EQ(f.changes - before, 2);
  // The field gives up the focus: the cell shows its text again and the blink returns.
  grid->field()->clearFocus();
  EXPECT_FALSE(grid->field()->isVisible());
  EXPECT_EQ(f.host.focus, (QList<bool>{true, false}));
  EXPECT_TRUE(component->isBlinking());
  // A table that goes while its cell has the focus gives the flag back.
  f.click(grid, grid->cellRect(0, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->field()->hasFocus(); }, 30000));
  f.document->deleteNode(*f.table);
  f.settle();
  // Widgets released with deleteLater can still be found as children until this event is
  // delivered, so it is sent here before the lookup below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.host.focus.last(), false);
  EXPECT_FALSE(f.view->findChild<TableComponent *>());
}

TEST(TableBlock, TheBlinkRunsOnlyWhileTheBlockIsSelected) {
  TableFixture f(smallTable());
  TableComponent *component = f.component();
  EXPECT_FALSE(component->isBlinking());
  f.view->composer().setSelection(DocumentSelection::collapsed({"t", BinaryNodePosition()}));
  f.settle();
  EXPECT_TRUE(component->isBlinking());
  // Blinking alternates between shown and hidden, so the test waits for a moment when the caret is
  // visible.
  ASSERT_TRUE(QTest::qWaitFor([&] { return component->caretShown(); }, 30000));
  f.view->composer().setSelection(DocumentSelection::collapsed({"p", TextNodePosition(0)}));
  f.settle();
  EXPECT_FALSE(component->isBlinking());
  // Stopping must also hide the caret, whichever phase of the blink it was in.
  EXPECT_FALSE(component->caretShown());
}

struct MenuCase {
  bool header;
  int row;  // -1: a column tool
  int column;
  QStringList tips;
};

// The header command belongs to row 0, and a header row offers no insertion above itself. Column
// 3, one past the last, stands for the whole table and offers alignment alone. The tooltips are
// compared in order, so moving an entry fails too.
TEST(TableBlock, ToolMenusOfferTheirCommands) {
  const MenuCase cases[] = {
      {false, 0, -1, {"上方插入行", "设置为表头", "删除行", "下方插入行"}},
      {true, 0, -1, {"取消表头", "删除行", "下方插入行"}},
      {true, 1, -1, {"上方插入行", "删除行", "下方插入行"}},
      {false, -1, 1, {"左侧插入列", "左对齐", "居中", "右对齐", "删除列", "右侧插入列"}},
      {false, -1, 3, {"整体居左", "整体居中", "整体居右"}},
  };
  for (const MenuCase &c : cases) {
    TableFixture f(smallTable(c.header));
    const auto items = c.row >= 0 ? f.grid()->rowMenu(c.row) : f.grid()->columnMenu(c.column);
    QStringList tips;
    for (const auto &item : items) tips << item.tooltip;
    EXPECT_EQ(tips, c.tips) << c.header << " " << c.row << " " << c.column;
  }
}

// Selects the table block, lets the rebuild settle and then clicks the tool. Returns null if no
// menu opened, so callers must check before using it.
ContextualMenu *openToolMenu(TableFixture &f, const QRectF &tool) {
  f.view->composer().setSelection(DocumentSelection::collapsed({"t", BinaryNodePosition()}));
  f.settle();
  f.click(f.grid(), tool);
  ContextualMenu *menu = f.grid()->openMenu();
  if (menu) {
    // Mouse events are sent straight after this, so the menu window has to be on screen first.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
  }
  return menu;
}

// Finds an entry by its tooltip, so the tests don't depend on positions in the menu. Gives -1 when
// there is none.
int entry(const ContextualMenu &menu, const QString &tip) {
  for (int i = 0; i < menu.count(); ++i)
    if (menu.tooltipAt(i) == tip) return i;
  return -1;
}

TEST(TableBlock, AMenuEntryRunsItsCommandAndTheBlockShowsIt) {
  TableFixture f(smallTable());
  const qreal height = f.component()->height();
  ContextualMenu *menu = openToolMenu(f, f.grid()->rowToolRect(1));
  ASSERT_TRUE(menu);
  const int changes = f.changes;
  // A QPointer turns null when its object is destroyed, so the wait below proves that the menu was
  // deleted and not merely hidden.
  QPointer<ContextualMenu> alive(menu);
  const int i = entry(*menu, "下方插入行");
  ASSERT_GE(i, 0);
  // Press and release are sent separately because the highlight exists only between them.
  QTest::mousePress(menu, Qt::LeftButton, {}, menu->cellRect(i).center());
  EXPECT_EQ(menu->pressedIndex(), i);  // highlighted while pressed
  QTest::mouseRelease(menu, Qt::LeftButton, {}, menu->cellRect(i).center());
  EXPECT_EQ(f.table->rows(), (Rows{{"a", "b", "c"}, {"d", "e", "f"}, {"", "", ""}}));
  // One command must announce one change, even though it fills three new cells.
  EXPECT_EQ(f.changes, changes + 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 30000));  // closed
  f.settle();
  EXPECT_EQ(f.component()->height(), height + 36);

  // Alignment of every column from the tool above the row tools.
  menu = openToolMenu(f, f.grid()->columnToolRect(3));
  ASSERT_TRUE(menu);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->cellRect(entry(*menu, "整体居中")).center());
  EXPECT_EQ(f.table->colAlign(), (QStringList{"center", "center", "center"}));
  f.settle();
  // The node was checked above; this checks that the grid took over the new alignment, down to the
  // last column.
  EXPECT_EQ(f.grid()->alignmentOf(2), "center");
}

TEST(TableBlock, ADragStartedOnAMenuCellClosesItWithoutRunningIt) {
  TableFixture f(smallTable());
  ContextualMenu *menu = openToolMenu(f, f.grid()->rowToolRect(0));
  ASSERT_TRUE(menu);
  QPointer<ContextualMenu> alive(menu);
  // Deleting a row is a telling choice: had the command run, one row would be left instead of two.
  const QPoint start = menu->cellRect(entry(*menu, "删除行")).center();
  QTest::mousePress(menu, Qt::LeftButton, {}, start);
  // Built by hand so that the move reports the left button as still held. The pointer goes 20 down
  // from the pressed point.
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 20)), menu->mapToGlobal(QPointF(start + QPoint(0, 20))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(menu, &move);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 30000));
  EXPECT_EQ(f.table->rows().size(), 2);
}

// Editing is bound to a row and column, not to the text that was there when it began. The place
// stays (1, 1) while the table changes around it.
TEST(TableBlock, TheEditedFieldShowsWhatLiesAtItsPlaceAfterAChange) {
  TableFixture f(smallTable());
  Editable *grid = f.grid();
  f.click(grid, grid->cellRect(1, 1));
  ASSERT_EQ(grid->field()->toPlainText(), "e");
  f.table->insertRow(0, true);  // row 1 now holds a, b, c
  f.settle();
  EXPECT_EQ(grid->field()->toPlainText(), "b");
  // Row 1 loses b and becomes a, c, so column 1 now holds c.
  f.table->removeColumn(1);
  f.settle();
  EXPECT_EQ(grid->field()->toPlainText(), "c");
  f.table->removeColumn(1);  // the place is gone: the editing ends
  f.settle();
  EXPECT_FALSE(grid->editingCell());
  EXPECT_FALSE(grid->field()->isVisible());
}

TEST(TableBlock, OddTablesAreShownAndScrollSideways) {
  // 200 rows of 50 columns, with the running number r * 50 + c as text, so no two cells start out
  // alike.
  Rows big;
  for (int r = 0; r < 200; ++r) {
    QStringList row;
    for (int c = 0; c < 50; ++c) row << QString::number(r * 50 + c);
    big << row;
  }
  // One very long text, to show that painting copes with a cell far wider than its column.
  big[3][7] = QString(100000, u'x');
  const std::shared_ptr<TableNode> tables[] = {
      TableNode::create("t", {}),
      TableNode::create("t", {{}, {}}),
      TableNode::create("t", {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h"}}, QStringList{"right"}),
      TableNode::create("t", big),
  };
  // The nodes outlive the fixtures: each round shows its table in a document of its own, and the
  // last two are shown again below.
  for (const auto &table : tables) {
    TableFixture f(table);
    ASSERT_TRUE(f.component());
    f.component()->grab();  // paints every cell without failing
    // Holds even for the tables created with no rows or with empty rows, so code that reads the
    // rows can count on at least one cell in each.
    EXPECT_FALSE(table->rows().isEmpty());
    for (const QStringList &row : table->rows()) EXPECT_FALSE(row.isEmpty());
  }
  // A short row shows filler cells that are not edited; long rows keep their cells.
  TableFixture ragged(tables[2]);
  Editable *grid = ragged.grid();
  // The count is that of the first row, 3, and not of the longest row, 4.
  EXPECT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->alignmentOf(0), "right");
  // The table was given an alignment for column 0 alone; columns without one fall back to left.
  EXPECT_EQ(grid->alignmentOf(1), "left");
  // Row 1 holds just d, so column 2 is filler there and a click must not start editing.
  ragged.click(grid, grid->cellRect(1, 2));
  EXPECT_FALSE(grid->editingCell());
  // The fourth cell has no column to appear in, but showing the table must not remove it from the
  // node.
  EXPECT_EQ(tables[2]->rows()[2].size(), 4);
  // 50 columns of 60 overflow: scrolling shows the shadows.
  TableFixture wide(tables[3]);
  Editable *g = wide.grid();
  EXPECT_TRUE(wide.component()->sizes().overflow);
  EXPECT_FALSE(wide.component()->leftShadow());
  EXPECT_TRUE(wide.component()->rightShadow());
  QList<qreal> reported;
  QObject::connect(g, &Editable::scrolled, [&](qreal x) { reported << x; });
  g->setScrollOffset(g->maxScrollOffset());
  // One jump gives one report, carrying the offset that was reached.
  EXPECT_EQ(reported, QList<qreal>{g->maxScrollOffset()});
  EXPECT_TRUE(wide.component()->leftShadow());
  EXPECT_FALSE(wide.component()->rightShadow());
  // The far column is where the scroll brought it.
  EXPECT_LT(g->cellRect(0, 49).right(), g->width() + 1);
}
}  // namespace
