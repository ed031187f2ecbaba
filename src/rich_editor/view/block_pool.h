// Memory for many objects of one small size, such as a layout's rows (a long
// note has one a paragraph): slots in blocks of 64 KB, without the allocator's
// header and rounding on each. Freed slots are taken again first; a block goes
// back to the allocator when its last slot does, unless it is the only one
// with room. Any thread may take and give back slots.
#pragma once
#include <cstddef>
#include <mutex>

class BlockPool {
public:
  // Slots of at least `slotSize` bytes (at most 4 KB), aligned for any object of that size.
  explicit BlockPool(std::size_t slotSize);
  BlockPool(const BlockPool &) = delete;
  BlockPool &operator=(const BlockPool &) = delete;
  // Blocks still holding slots stay: give every slot back first.
  ~BlockPool();

  // Throws std::bad_alloc when no block can be had.
  void *take();
  // A slot this pool gave.
  void give(void *slot);
  std::size_t blockCount() const;

  static constexpr std::size_t kBlockBytes = std::size_t(64) << 10;

  struct Block;

private:
  void unlink(Block *block);

  std::size_t slotSize_;
  std::size_t slotsPerBlock_;
  mutable std::mutex mutex_;
  Block *open_ = nullptr;  // blocks with a free slot
  std::size_t blocks_ = 0;
};
