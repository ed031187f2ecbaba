// How the process's allocator treats freed memory.
//
// By default glibc hands memory back to the system as soon as a large block
// or the top of the heap is free, so the next large note or layer faults all
// its pages in again; on a virtual machine that costs more than the parsing.
// Programs call keepFreedMemory() first thing in main(): blocks up to 32 MB
// come from the heap and are reused, and the heap shrinks only past 128 MB free.
// Its first 64 MB are taken at once and backed by huge pages where the system
// allows them, so that a new note's nodes fault 2 MB at a time, not 4 KB.
// A large picture's pixels come from takeLarge(): huge pages where the
// system allows them, so that first touching them faults 2 MB at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A block freed at once leaves the heap's top this much larger; only
  // what is touched becomes resident.
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20, kBlock = std::uintptr_t(16) << 20;
  mallopt(M_TOP_PAD, 48 << 20);
  void *block = std::malloc(kBlock);
  const auto from = reinterpret_cast<std::uintptr_t>(block), end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(block);
  mallopt(M_TOP_PAD, 128 << 10);
  const std::uintptr_t first = (from + kHuge - 1) & ~(kHuge - 1), last = end & ~(kHuge - 1);
  // Only for a block from the heap, not a mapping of its own.
  if (block && end >= from + kBlock && last > first)
    madvise(reinterpret_cast<void *>(first), std::size_t(last - first), MADV_HUGEPAGE);
#endif
#endif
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

}  // namespace allocator
