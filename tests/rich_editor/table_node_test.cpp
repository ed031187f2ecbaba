// The table block's operations on its node: the document hears every one
// through its change callback, and tables of any shape are taken as they are.
#include "rich_editor/core/document.h"
#include "rich_editor/default_editor/table_node.h"

#include <gtest/gtest.h>
#include <functional>

namespace {
using Rows = QList<QStringList>;

// One parameter of the suite below: a starting table, one operation on it and the state it must
// leave. A case whose operation does not apply, such as a cell outside the table, repeats the
// starting values as the expected ones.
struct TableCase {
  const char *name;
  Rows rows;
  // No list at all differs from an empty list: a column inserted beside an empty list leaves it
  // empty, while the first changeColAlign on a table without a list creates one.
  std::optional<QStringList> align;
  std::function<void(TableNode &)> op;
  Rows expectedRows;
  std::optional<QStringList> expectedAlign;
};

// gtest prints a parameter through this operator when a case fails, so the name stands in for the
// whole table.
std::ostream &operator<<(std::ostream &os, const TableCase &c) { return os << c.name; }

class TableOperations : public testing::TestWithParam<TableCase> {};

// The operation is called on the node itself, not through the document, so the count shows that
// the node's change reaches the document holding it. The callback is set after the document is
// built, which keeps the construction out of the count.
TEST_P(TableOperations, ChangeTheNodeAndCallTheChangeCallbackOnce) {
  const TableCase &c = GetParam();
  auto table = TableNode::create("t", c.rows, c.align);
  MutableDocument doc({table});
  int callbacks = 0;
  doc.setChangeCallback([&] { ++callbacks; });
  const quint64 before = table->editCount();
  c.op(*table);
  EXPECT_EQ(table->rows(), c.expectedRows);
  EXPECT_EQ(table->colAlign(), c.expectedAlign);
  EXPECT_EQ(callbacks, 1);
  // The count has to rise even where rows and alignments stay as they were, as in cellOutside. The
  // size of the step is left open.
  EXPECT_GT(table->editCount(), before);
}

// The alignment list of one-column tables that must come back unchanged.
const QStringList L{"left"};
// Inserted columns are aligned left: "right", "center" with a column put left of index 1 gives
// "right", "left", "center". Rows and lists too short for the index get the new entry at their
// end, so {"d"} becomes {"d", ""}. A removal passes over rows and lists that do not reach the
// column. In changeColAlign, -1 sets every column, -3 changes nothing, and a short list is first
// filled with "left": "center" with column 2 of 3 set to "right" gives "center", "left", "right".
INSTANTIATE_TEST_SUITE_P(
    Cases, TableOperations,
    testing::Values(
        TableCase{"cell", {{"a", "b"}, {"c", "d"}}, {}, [](TableNode &t) { t.setCell(1, 0, "x"); },
                  {{"a", "b"}, {"x", "d"}}, {}},
        TableCase{"cellOutside", {{"a", "b"}, {"c"}}, {}, [](TableNode &t) { t.setCell(1, 1, "x"); },
                  {{"a", "b"}, {"c"}}, {}},
        TableCase{"rowAfter", {{"a", "b"}, {"c", "d"}}, {}, [](TableNode &t) { t.insertRow(0, false); },
                  {{"a", "b"}, {"", ""}, {"c", "d"}}, {}},
        TableCase{"rowBefore", {{"a", "b"}}, {}, [](TableNode &t) { t.insertRow(0, true); },
                  {{"", ""}, {"a", "b"}}, {}},
        TableCase{"rowOfTheLastRowsLength", {{"a", "b"}, {"c"}}, {}, [](TableNode &t) { t.insertRow(1, false); },
                  {{"a", "b"}, {"c"}, {""}}, {}},
        TableCase{"onlyRowStays", {{"a", "b"}}, {}, [](TableNode &t) { t.removeRow(0); }, {{"a", "b"}}, {}},
        TableCase{"removeRow", {{"a"}, {"b"}}, {}, [](TableNode &t) { t.removeRow(0); }, {{"b"}}, {}},
        TableCase{"removeRowOutside", {{"a"}, {"b"}}, {}, [](TableNode &t) { t.removeRow(3); }, {{"a"}, {"b"}}, {}},
        TableCase{"columnLeft", {{"a", "b"}, {"c", "d"}}, QStringList{"right", "center"},
                  [](TableNode &t) { t.insertColumn(1, true); }, {{"a", "", "b"}, {"c", "", "d"}},
                  QStringList{"right", "left", "center"}},
        TableCase{"columnPastAShortRow", {{"a", "b", "c"}, {"d"}}, QStringList{"right"},
                  [](TableNode &t) { t.insertColumn(2, false); }, {{"a", "b", "c", ""}, {"d", ""}},
                  QStringList{"right", "left"}},
        TableCase{"columnIntoAnEmptyAlignmentList", {{"a"}}, QStringList{}, [](TableNode &t) { t.insertColumn(0, false); },
                  {{"a", ""}}, QStringList{}},
        TableCase{"onlyColumnStays", {{"a"}, {"b"}}, L, [](TableNode &t) { t.removeColumn(0); }, {{"a"}, {"b"}}, L},
        TableCase{"removeColumnSkipsShortRows", {{"a", "b", "c"}, {"d"}}, QStringList{"left", "right"},
                  [](TableNode &t) { t.removeColumn(2); }, {{"a", "b"}, {"d"}}, QStringList{"left", "right"}},
        TableCase{"removeColumn", {{"a", "b"}, {"c", "d"}}, QStringList{"left", "right"},
                  [](TableNode &t) { t.removeColumn(0); }, {{"b"}, {"d"}}, QStringList{"right"}},
        TableCase{"firstAlignment", {{"a", "b", "c"}}, {}, [](TableNode &t) { t.changeColAlign(1, "center"); },
                  {{"a", "b", "c"}}, QStringList{"left", "center", "left"}},
        TableCase{"everyColumn", {{"a", "b"}}, QStringList{"left", "center"},
                  [](TableNode &t) { t.changeColAlign(-1, "right"); }, {{"a", "b"}}, QStringList{"right", "right"}},
        TableCase{"alignmentPastTheListsEnd", {{"a", "b", "c"}}, QStringList{"center"},
                  [](TableNode &t) { t.changeColAlign(2, "right"); }, {{"a", "b", "c"}},
                  QStringList{"center", "left", "right"}},
        TableCase{"badAlignmentIndex", {{"a"}}, L, [](TableNode &t) { t.changeColAlign(-3, "right"); }, {{"a"}}, L}),
    [](const testing::TestParamInfo<TableCase> &info) { return std::string(info.param.name); });

// A new table has no header, so setting false is silent, the toggle to true notifies once, and
// setting true again is silent: one call in total.
TEST(TableNode, TheHeaderSetterNotifiesOnlyForANewValue) {
  TableNode table("t", {{"a"}});
  int notified = 0;
  table.addListener([&] { ++notified; });
  table.setHasHeader(false);
  table.toggleHeader();
  EXPECT_TRUE(table.hasHeader());
  table.setHasHeader(true);
  EXPECT_EQ(notified, 1);
}

// repairShape returns whether it changed anything, and it changes the rows without calling the
// listeners.
TEST(TableNode, RepairGivesEmptyTablesAndRowsOneCell) {
  TableNode none("a", {});
  int notified = 0;
  none.addListener([&] { ++notified; });
  EXPECT_TRUE(none.repairShape());
  EXPECT_EQ(none.rows(), Rows({{""}}));
  // One cell per alignment, so the row is written with the columns.
  TableNode aligned("c", {}, QStringList{"center", "right", "left"});
  EXPECT_TRUE(aligned.repairShape());
  EXPECT_EQ(aligned.rows(), Rows({{"", "", ""}}));
  TableNode hollow("b", {{}, {"x", "y"}, {}});
  EXPECT_TRUE(hollow.repairShape());
  EXPECT_EQ(hollow.rows(), Rows({{""}, {"x", "y"}, {""}}));
  // A second repair finds nothing to do. Rows of different lengths are no reason for one: {""}
  // beside {"x", "y"} stays at one cell.
  EXPECT_FALSE(hollow.repairShape());
  EXPECT_EQ(notified, 0);
}
}  // namespace
