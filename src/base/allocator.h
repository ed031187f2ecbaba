// How the process's allocator treats freed memory.
//
// By default glibc hands memory back to the system as soon as a large block
// or the top of the heap is free, so the next large note or layer faults all
// its pages in again; on a virtual machine that costs more than the parsing.
// Programs call keepFreedMemory() first thing in main(): blocks up to 32 MB
// come from the heap and are reused, and the heap shrinks only past 128 MB free.
#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace allocator {

inline void keepFreedMemory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace allocator
