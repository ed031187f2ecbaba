#include "diagram_editor/utils/area_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

namespace {

struct Item {
  QRectF area;
};

// Areas of every sort: small and cell-sized ones, across the cell lines and
// the origin, very long ones, and ones beyond any grid.
QRectF randomArea(std::mt19937 &rng) {
  std::uniform_real_distribution<double> at(-5000, 5000), side(0, 1500);
  switch (rng() % 10) {
  case 0:
    return QRectF(at(rng), at(rng), side(rng) * 100, 10);  // a long line
  case 1:
    return QRectF(at(rng), at(rng), 1e12, 1e12);
  case 2:
    return QRectF(at(rng), std::numeric_limits<double>::quiet_NaN(), 10, 10);
  case 3:
    return QRectF(512 * double(int(rng() % 9) - 4), 512, 512, 0.5);  // on the cell lines
  default:
    return QRectF(at(rng), at(rng), side(rng), side(rng));
  }
}

TEST(AreaGrid, AQueryGivesEveryKeptAreaMeetingItOnceAndNothingRemoved) {
  std::mt19937 rng(3);
  std::vector<Item> items(3000);
  AreaGrid<Item> grid;
  for (Item &i : items) {
    i.area = randomArea(rng);
    grid.insert(&i, i.area);
  }
  std::set<const Item *> removed;
  for (size_t k = 0; k < items.size(); k += 3) {
    grid.remove(&items[k], items[k].area);
    removed.insert(&items[k]);
  }
  for (int q = 0; q < 300; ++q) {
    const QRectF query = q % 50 == 0 ? QRectF(-1e9, -1e9, 2e9, 2e9) : randomArea(rng);
    const std::vector<Item *> found = grid.query(query);
    const std::set<const Item *> unique(found.begin(), found.end());
    ASSERT_EQ(unique.size(), found.size()) << "a query gave an item twice";
    for (const Item &i : items) {
      if (removed.count(&i)) {
        EXPECT_FALSE(unique.count(&i)) << "a removed item came back";
      } else if (i.area.intersects(query)) {
        EXPECT_TRUE(unique.count(&i)) << "missed an area meeting the query; query " << q;
      }
    }
  }
}

// An item is held for an area when every cell the area meets keeps it.
TEST(AreaGrid, HoldsAnItemForTheAreasItsCellsCover) {
  Item a{QRectF(10, 10, 20, 20)}, wide{QRectF(0, 0, 1e12, 1e12)};
  AreaGrid<Item> grid;
  grid.insert(&a, a.area);
  grid.insert(&wide, wide.area);
  const struct {
    const char *name;
    const Item *item;
    QRectF area;
    bool held;
  } cases[] = {
      {"where it was put", &a, a.area, true},
      {"moved within its cell", &a, QRectF(400, 300, 50, 50), true},
      {"reaching into the next cell", &a, QRectF(500, 10, 30, 20), false},
      {"in another cell", &a, QRectF(600, 10, 5, 5), false},
      {"a null area", &a, QRectF(), false},
      {"kept apart and asked so", &wide, QRectF(-5, 0, 1e12, 1e12), true},
      {"kept apart, asked in a cell", &wide, QRectF(10, 10, 5, 5), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid.holds(c.item, c.area), c.held);
  }
}

// Covering a further area keeps the item also in the cells it lacked, once:
// it is held and found there and where it was put, and a removal of that
// area takes it from those cells.
TEST(AreaGrid, CoveringAFurtherAreaKeepsTheItemThereOnce) {
  Item a{QRectF(10, 10, 20, 20)}, wide{QRectF(0, 0, 1e12, 1e12)};
  AreaGrid<Item> grid;
  grid.insert(&a, a.area);
  const QRectF further(500, 10, 600, 20);  // its own cell and two more
  grid.cover(&a, further);
  grid.cover(&a, further);
  grid.cover(&wide, wide.area);
  grid.cover(&wide, wide.area);
  EXPECT_TRUE(grid.holds(&a, further));
  EXPECT_TRUE(grid.holds(&a, a.area));
  std::vector<Item *> both{&a, &wide};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(grid.query(QRectF(1000, 10, 5, 5)), both);
  EXPECT_EQ(grid.query(QRectF(10, 10, 5, 5)), both);
  // Removed as far as it reaches: no copy is left behind in a cell.
  grid.remove(&a, further);
  grid.remove(&wide, wide.area);
  EXPECT_EQ(grid.query(QRectF(600, 10, 500, 5)), std::vector<Item *>{});
  EXPECT_EQ(grid.query(QRectF(10, 10, 5, 5)), std::vector<Item *>{});
}

TEST(AreaGrid, NullAreasAreNotKeptAndClearEmptiesIt) {
  Item a{QRectF(10, 10, 5, 5)}, b{QRectF()};
  AreaGrid<Item> grid;
  grid.insert(&a, a.area);
  grid.insert(&b, b.area);
  EXPECT_EQ(grid.query(QRectF(-1e6, -1e6, 2e6, 2e6)), std::vector<Item *>{&a});
  grid.remove(&b, b.area);
  grid.clear();
  EXPECT_TRUE(grid.query(QRectF(0, 0, 100, 100)).empty());
}

}  // namespace
