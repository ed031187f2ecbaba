// How the process's allocator treats freed memory.
//
// By default glibc hands memory back to the system as soon as a large block
// or the top of the heap is free, so the next large note or layer faults all
// its pages in again; on a virtual machine that costs more than the parsing.
// Programs call keepFreedMemory() first thing in main(): blocks up to 32 MB
// come from the heap and are reused, and the heap shrinks only past 128 MB free
// (or when returnFreedMemory() asks it to).
// Every thread but the first takes its blocks from a heap of its own. Small
// blocks freed past a thread's cache wait in their heap, unmerged, until a
// larger block is taken from that heap or a large one freed into it, and then
// merge all at once: many records are therefore freed by the thread that made
// them, the window's a slice at a time (release_in_slices.h), so that no heap
// holds a pile of them for the window's next paint to merge.
// A large picture's pixels come from takeLarge(): huge pages where the
// system allows them, so that first touching them faults 2 MB at a time;
// LargeBlocks is the same for a container's storage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace allocator {

inline void keepFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

// Gives the free pages of every thread's heap back to the system: for a reading
// whose temporaries (on the pools' threads) the process will not reuse soon,
// so that they do not stay counted after it.
inline void returnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Has this thread's heap merge the small blocks freed into it so far: a
// block above the thread cache's sizes is taken and given back, and glibc
// merges the waiting small blocks before it serves one (about a millisecond
// for a slice of records' worth).
inline void mergeFreedBlocks() {
  void *volatile block = std::malloc(4096);  // volatile: kept, not folded away
  std::free(block);
}

// Makes room for about `bytes` in this thread's heap at once. A thread's own heap
// (every thread but the first has one) otherwise grows a page at a time, a system
// call each that every thread of the process feels; the room is only address
// space until it is used, and stays for the thread's next allocations.
inline void growThreadHeap(std::size_t bytes) {
  constexpr std::size_t kMost = std::size_t(16) << 20;  // below the size that is mapped apart
  void *volatile room = std::malloc(bytes < kMost ? bytes : kMost);  // volatile: kept, not folded away
  std::free(room);
}

// Uninitialised memory of at least `bytes`, or null; std::free() frees it.
inline void *takeLarge(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  if (bytes < kHuge) return std::malloc(bytes);
  const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
  void *memory = std::aligned_alloc(kHuge, rounded);
#ifdef MADV_HUGEPAGE
  if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

// Has the system back the whole pages of [memory, memory + bytes) now, as a
// first write to each would (the contents stay): run on a job for storage
// the window's thread is about to fill, whose first touch is slow on some
// machines.
inline void populate(void *memory, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (std::uintptr_t(memory) + page - 1) & ~(page - 1);
  const std::uintptr_t to = (std::uintptr_t(memory) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)bytes;
#endif
}

// A standard allocator over takeLarge(), for containers of many megabytes
// that are filled at once.
template <typename T> struct LargeBlocks {
  using value_type = T;
  LargeBlocks() = default;
  template <typename U> LargeBlocks(const LargeBlocks<U> &) {}
  T *allocate(std::size_t n) {
    void *memory = takeLarge(n * sizeof(T));
    if (!memory) throw std::bad_alloc();
    return static_cast<T *>(memory);
  }
  void deallocate(T *memory, std::size_t) { std::free(memory); }
  template <typename U> bool operator==(const LargeBlocks<U> &) const { return true; }
};

}  // namespace allocator
