// The pool that a layout's rows come from: slots apart from each other and
// aligned, taken again once given back, and blocks returned when empty.
#include "rich_editor/view/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {
struct SlotCase {
  std::size_t size;
  std::size_t align;
};

class BlockPoolTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(BlockPoolTest, SlotsAreApartAlignedAndBlocksGoBackWhenEmpty) {
  const SlotCase c = GetParam();
  BlockPool pool(c.size);
  // Enough slots for several blocks, each filled with its own byte.
  const int n = int(3 * BlockPool::kBlockBytes / c.size);
  std::vector<unsigned char *> taken;
  for (int i = 0; i < n; ++i) {
    auto *slot = static_cast<unsigned char *>(pool.take());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % c.align, 0u);
    std::memset(slot, i & 0xFF, c.size);
    taken.push_back(slot);
  }
  EXPECT_GE(pool.blockCount(), 3u);
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(std::all_of(taken[i], taken[i] + c.size, [&](unsigned char b) { return b == (i & 0xFF); })) << i;

  // Every other slot back, then as many taken: no new block, and no slot held twice.
  const std::size_t blocks = pool.blockCount();
  for (int i = 0; i < n; i += 2) pool.give(taken[i]);
  for (int i = 0; i < n; i += 2) taken[i] = static_cast<unsigned char *>(pool.take());
  EXPECT_EQ(pool.blockCount(), blocks);
  EXPECT_EQ(std::set<unsigned char *>(taken.begin(), taken.end()).size(), taken.size());

  // All back, in another order: one empty block is kept for the next slot.
  std::reverse(taken.begin(), taken.end());
  for (unsigned char *slot : taken) pool.give(slot);
  EXPECT_EQ(pool.blockCount(), 1u);
  pool.give(pool.take());
  EXPECT_EQ(pool.blockCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockPoolTest,
                         ::testing::Values(SlotCase{1, 8}, SlotCase{24, 8}, SlotCase{64, 16}, SlotCase{72, 8},
                                           SlotCase{200, 8}, SlotCase{4096, 16}));
}  // namespace
