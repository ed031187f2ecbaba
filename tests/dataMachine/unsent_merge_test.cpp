// Local changes not sent yet against the service's copy of the note, line by
// line: who changed which line decides what the merged note holds.
#include "dataMachine/unsent_merge.h"

#include <gtest/gtest.h>

namespace {

// One merge and its expected outcome. A record is [index, text, base]: the line's index in the
// local copy, its text there, and its text before the local change. A null text means the line was
// removed locally, a null base that it was added. keptBeside counts the local lines kept in
// addition to the service's version.
struct Case {
  const char *name;
  QStringList service, local;
  OJson records;
  QStringList merged;
  int keptBeside;
};

// Builds a complete record; nullptr becomes a JSON null. The case for a record without a base
// writes its two-part array itself.
OJson rec(int index, const OJson &text, const OJson &base) { return OJson::array({index, text, base}); }

class UnsentMergeTest : public ::testing::TestWithParam<Case> {};

// Checks the merge, then the way back: the records made from the result are applied to the
// service's copy and must give exactly the merged lines.
TEST_P(UnsentMergeTest, MergesByLine) {
  const Case &c = GetParam();
  const unsent_merge::Lines m = unsent_merge::merge(c.service, c.local, c.records);
  EXPECT_EQ(m.lines, c.merged);
  EXPECT_EQ(m.keptBeside, c.keptBeside);
  // What goes up afterwards turns the service's copy into the merged one.
  QStringList after = c.service;
  for (const OJson &r : unsent_merge::recordsFrom(m.lines, c.service)) {
    const int i = r[0].get<int>();
    if (r[1].is_null()) {
      // A null text cuts the list at that index. The minimum matters when several lines go: after
      // a cut to 1 line, a record for index 2 must not grow the list again with an empty line.
      after.resize(std::min<qsizetype>(after.size(), i));
      continue;
    }
    while (after.size() <= i) after << QString();
    after[i] = QString::fromStdString(r[1].get<std::string>());
  }
  EXPECT_EQ(after, m.lines);
}

// When both sides changed a line, the service's comes first and the local one follows. Stretches
// of equal length pair up line by line, giving x2, x1, y2; where the service turned x, y into x2,
// m, y2, the local x1 comes after the whole stretch. A local removal gives way to a service change
// without counting as kept beside, and a record whose text no longer matches the local line is
// ignored.
const Case kCases[] = {
    {"OnlyLocalChanged", {"a", "b"}, {"a", "B2"}, OJson::array({rec(1, "B2", "b")}), {"a", "B2"}, 0},
    {"OnlyServiceChanged", {"A1", "b"}, {"a", "b"}, OJson::array(), {"A1", "b"}, 0},
    {"DifferentLines", {"A1", "b"}, {"a", "B2"}, OJson::array({rec(1, "B2", "b")}), {"A1", "B2"}, 0},
    {"SameLineBothChanged", {"a", "b-service"}, {"a", "b-local"}, OJson::array({rec(1, "b-local", "b")}),
     {"a", "b-service", "b-local"}, 1},
    {"SameLineSameText", {"a", "same"}, {"a", "same"}, OJson::array({rec(1, "same", "b")}), {"a", "same"}, 0},
    {"RecordWithoutBaseKeepsBoth", {"a", "b-service"}, {"a", "b-local"}, OJson::array({OJson::array({1, "b-local"})}),
     {"a", "b-service", "b-local"}, 1},
    {"LocalAddedAtTheEnd", {"a"}, {"a", "new"}, OJson::array({rec(1, "new", nullptr)}), {"a", "new"}, 0},
    {"BothAddedAtTheEnd", {"a", "theirs"}, {"a", "mine"}, OJson::array({rec(1, "mine", nullptr)}),
     {"a", "theirs", "mine"}, 1},
    {"LocalRemovedAnUnchangedLine", {"a", "b"}, {"a"}, OJson::array({rec(1, nullptr, "b")}), {"a"}, 0},
    {"LocalRemovedALineTheServiceChanged", {"a", "b2"}, {"a"}, OJson::array({rec(1, nullptr, "b")}), {"a", "b2"}, 0},
    {"BothChangedAndTheServiceAddedMore", {"a1", "b", "c"}, {"a2", "b"}, OJson::array({rec(0, "a2", "a")}),
     {"a1", "a2", "b", "c"}, 1},
    {"ARecordNoLongerStandingIsSkipped", {"a", "b"}, {"a", "b-later"}, OJson::array({rec(1, "b-earlier", "b")}),
     {"a", "b"}, 0},
    {"DamagedRecordsAreSkipped", {"a", "b"}, {"a", "x"}, OJson::array({"x", OJson::array({-1, "x", "b"}), 5}),
     {"a", "b"}, 0},
    // Lines the service added or removed elsewhere move no local change.
    {"ServiceAddedALineBeforeTheLocalChange", {"q", "a", "b"}, {"a", "b2"}, OJson::array({rec(1, "b2", "b")}),
     {"q", "a", "b2"}, 0},
    {"ServiceRemovedALineBeforeTheLocalChange", {"b", "c"}, {"a", "b", "c2"}, OJson::array({rec(2, "c2", "c")}),
     {"b", "c2"}, 0},
    {"LocalAddedAtTheEndAfterAServiceInsert", {"q", "a"}, {"a", "new"}, OJson::array({rec(1, "new", nullptr)}),
     {"q", "a", "new"}, 0},
    {"LocalInsertedAtTheTopAndTheServiceChangedALaterLine", {"a", "b2"}, {"n", "a", "b"},
     OJson::array({rec(0, "n", "a"), rec(1, "a", "b"), rec(2, "b", nullptr)}), {"n", "a", "b2"}, 0},
    {"BothChangedTheSameLineAfterAServiceInsert", {"q", "a", "b-service"}, {"a", "b-local"},
     OJson::array({rec(1, "b-local", "b")}), {"q", "a", "b-service", "b-local"}, 1},
    // Changes side by side: each line as the side that changed it has it.
    {"NeighbouringLinesChangedOnEachSide", {"a2", "b"}, {"a", "b1"}, OJson::array({rec(1, "b1", "b")}),
     {"a2", "b1"}, 0},
    {"NeighbouringLinesOneChangedOnBothSides", {"x2", "y2"}, {"x1", "y"}, OJson::array({rec(0, "x1", "x")}),
     {"x2", "x1", "y2"}, 1},
    // Where both changed a stretch to other lengths, the local lines of it are kept beside.
    {"BothChangedAStretchKeepsOnlyTheLocalLinesOfIt", {"x2", "m", "y2"}, {"x1", "y"},
     OJson::array({rec(0, "x1", "x")}), {"x2", "m", "y2", "x1"}, 1},
    {"RepeatedLinesLineUpInOrder", {"a", "a", "b", "a"}, {"a", "a2", "b"}, OJson::array({rec(1, "a2", "a")}),
     {"a", "a2", "b", "a"}, 0},
};

// Case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, UnsentMergeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
