// Memory for parse nodes that all go at once: a bump pointer through a first block the owner
// gives, then through heap blocks each twice the last. Nothing is freed before release() or the
// arena's end; an allocation is a few instructions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

namespace markdown {

class NodeArena final : public std::pmr::memory_resource {
 public:
  NodeArena(std::byte *first, size_t size) : first_(first), firstSize_(size) { release(); }
  NodeArena(const NodeArena &) = delete;
  NodeArena &operator=(const NodeArena &) = delete;
  ~NodeArena() override { freeBlocks(); }

  // Frees the heap blocks and starts again at the first block.
  void release() {
    freeBlocks();
    at_ = reinterpret_cast<std::uintptr_t>(first_);
    end_ = at_ + firstSize_;
    next_ = std::max<size_t>(firstSize_ * 2, 4096);
  }

 private:
  void *do_allocate(size_t bytes, size_t alignment) override {
    const std::uintptr_t p = (at_ + alignment - 1) & ~std::uintptr_t(alignment - 1);
    if (p + bytes > end_) return grow(bytes, alignment);
    at_ = p + bytes;
    return reinterpret_cast<void *>(p);
  }
  void do_deallocate(void *, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override { return this == &other; }

  void *grow(size_t bytes, size_t alignment) {
    size_t size = next_;
    while (size < bytes + alignment) size *= 2;
    auto *block = static_cast<std::byte *>(::operator new(size));
    blocks_.emplace_back(block, size);
    next_ = size * 2;
    at_ = reinterpret_cast<std::uintptr_t>(block);
    end_ = at_ + size;
    return do_allocate(bytes, alignment);
  }
  void freeBlocks() {
    for (const auto &[block, size] : blocks_) ::operator delete(block, size);
    blocks_.clear();
  }

  std::byte *first_;
  size_t firstSize_;
  std::uintptr_t at_ = 0, end_ = 0;
  size_t next_ = 0;
  std::vector<std::pair<std::byte *, size_t>> blocks_;
};

}  // namespace markdown
