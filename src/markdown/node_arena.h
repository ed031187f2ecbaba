// Memory for parse nodes that all go at once: a bump pointer through a first block the owner
// gives, then through heap blocks each twice the last. Nothing is freed before release() or the
// arena's end; an allocation is a few instructions. The small list nodes an ArenaAllocator gives
// back are taken again by the next of their size, so a list that grows and shrinks stays in the
// memory it had, which the caches still hold.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace markdown {

class NodeArena final : public std::pmr::memory_resource {
 public:
  NodeArena(std::byte *first, size_t size)
      : first_(first),
        firstSize_(size),
        at_(reinterpret_cast<std::uintptr_t>(first)),
        end_(at_ + size),
        next_(std::max<size_t>(size * 2, 4096)) {
    given_.fill(nullptr);
  }
  NodeArena(const NodeArena &) = delete;
  NodeArena &operator=(const NodeArena &) = delete;
  ~NodeArena() override { freeBlocks(); }

  // allocate() without the virtual call, for ArenaAllocator: a block given back of the same size
  // first.
  void *take(size_t bytes, size_t alignment) {
    const size_t k = bytes / 8 - 1;
    if (bytes % 8 == 0 && k < given_.size() && given_[k] && alignment <= 8) {
      void *block = given_[k];
      given_[k] = *static_cast<void **>(block);
      return block;
    }
    return do_allocate(bytes, alignment);
  }
  // Keeps a block ArenaAllocator no longer needs for the next take() of its size (small sizes).
  void give(void *block, size_t bytes) {
    const size_t k = bytes / 8 - 1;
    if (bytes % 8 != 0 || k >= given_.size()) return;
    *static_cast<void **>(block) = given_[k];
    given_[k] = block;
  }

  // Frees the heap blocks and starts again at the first block.
  void release() {
    freeBlocks();
    given_.fill(nullptr);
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
  std::uintptr_t at_, end_;
  size_t next_;
  std::vector<std::pair<std::byte *, size_t>> blocks_;
  // Blocks given back, by size in steps of 8 bytes up to 64, each holding the next.
  std::array<void *, 8> given_;
};

// A standard allocator over an arena, for containers that live no longer than it: direct calls,
// and what it gives back the arena reuses.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  explicit ArenaAllocator(NodeArena *arena) : arena_(arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U> &other) : arena_(other.arena()) {}
  T *allocate(size_t n) { return static_cast<T *>(arena_->take(n * sizeof(T), alignof(T))); }
  void deallocate(T *p, size_t n) { arena_->give(p, n * sizeof(T)); }
  NodeArena *arena() const { return arena_; }
  template <typename U>
  bool operator==(const ArenaAllocator<U> &other) const {
    return arena_ == other.arena();
  }

 private:
  NodeArena *arena_;
};

// An arena that what is made in it keeps: each allocation holds a reference until it is given
// back, and the maker holds one, so nodes may outlive the parse that made them and be dropped
// on any thread. Memory is not reused before the last reference goes. Child lists made here may
// grow after the parse, on any thread.
class SharedNodeMemory final : public std::pmr::memory_resource {
 public:
  // Made with one reference, the maker's.
  static SharedNodeMemory *create() { return new SharedNodeMemory; }
  SharedNodeMemory(const SharedNodeMemory &) = delete;
  SharedNodeMemory &operator=(const SharedNodeMemory &) = delete;

  // The maker's reference, given back before anything made here leaves the maker's thread.
  void releaseMaker() {
    makerOnly_ = false;
    release();
  }

 private:
  SharedNodeMemory() = default;
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  void *do_allocate(size_t bytes, size_t alignment) override {
    // While the maker holds it, allocation is for the maker's thread alone and nothing made
    // here has left it: the count needs no locked step.
    if (makerOnly_) [[likely]] {
      refs_.store(refs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      return arena_.allocate(bytes, alignment);
    }
    const std::lock_guard lock(mutex_);
    refs_.fetch_add(1, std::memory_order_relaxed);
    return arena_.allocate(bytes, alignment);
  }
  void do_deallocate(void *, size_t, size_t) override { release(); }
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override { return this == &other; }

  std::atomic<long> refs_{1};
  // Set by the maker's thread before the nodes leave it, so whoever gets them sees it.
  bool makerOnly_ = true;
  std::mutex mutex_;
  // Room for the nodes of a short text; small enough that the object is a small heap block.
  std::array<std::byte, 768> first_;
  NodeArena arena_{first_.data(), first_.size()};
};

}  // namespace markdown
