#include "rich_editor/view/block_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

// A block starts with this header; its slots follow.
struct BlockPool::Block {
  Block *prev = nullptr, *next = nullptr;  // in the list of blocks with a free slot
  void *free = nullptr;                    // freed slots, each holding the next
  std::size_t used = 0;                    // slots taken now
  std::size_t fresh = 0;                   // slots ever handed out (the rest were never touched)
};

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t slotBytes(std::size_t size) {
  // Aligned as the largest power of two that divides the size (at most kAlign), as the
  // object's own alignment does.
  std::size_t step = 8;
  while (step < kAlign && size % (step * 2) == 0) step *= 2;
  const std::size_t bytes = std::max(size, sizeof(void *));
  return (bytes + step - 1) / step * step;
}
}  // namespace

// The slots start past the header, at an address aligned for any object.
constexpr std::size_t kHeader = (sizeof(BlockPool::Block) + kAlign - 1) / kAlign * kAlign;

BlockPool::BlockPool(std::size_t slotSize)
    : slotSize_(slotBytes(slotSize)), slotsPerBlock_((kBlockBytes - kHeader) / slotSize_) {}

BlockPool::~BlockPool() {
  // Blocks with no slot taken are freed; others belong to their slots' holders.
  for (Block *b = open_; b;) {
    Block *next = b->next;
    if (b->used == 0) std::free(b);
    b = next;
  }
}

void *BlockPool::take() {
  std::lock_guard lock(mutex_);
  if (!open_) {
    void *memory = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (!memory) throw std::bad_alloc();
    open_ = new (memory) Block;
    ++blocks_;
  }
  Block *b = open_;
  void *slot;
  if (b->free) {
    slot = b->free;
    b->free = *static_cast<void **>(slot);
  } else {
    slot = reinterpret_cast<char *>(b) + kHeader + b->fresh++ * slotSize_;
  }
  if (++b->used == slotsPerBlock_) unlink(b);
  return slot;
}

void BlockPool::give(void *slot) {
  if (!slot) return;
  std::lock_guard lock(mutex_);
  auto *b = reinterpret_cast<Block *>(reinterpret_cast<std::uintptr_t>(slot) & ~(kBlockBytes - 1));
  const bool wasFull = b->used == slotsPerBlock_;
  *static_cast<void **>(slot) = b->free;
  b->free = slot;
  --b->used;
  if (wasFull) {
    b->prev = nullptr;
    b->next = open_;
    if (open_) open_->prev = b;
    open_ = b;
  }
  if (b->used == 0 && (b->prev || b->next)) {
    unlink(b);
    std::free(b);
    --blocks_;
  }
}

void BlockPool::unlink(Block *block) {
  if (block->prev) block->prev->next = block->next;
  else open_ = block->next;
  if (block->next) block->next->prev = block->prev;
  block->prev = block->next = nullptr;
}

std::size_t BlockPool::blockCount() const {
  std::lock_guard lock(mutex_);
  return blocks_;
}
