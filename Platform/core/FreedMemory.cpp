#include "Platform/core/FreedMemory.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::keepForReuse()
{
#if defined(__GLIBC__)
    // The ceilings the allocator would reach by itself only after such blocks were freed once.
    constexpr int largestBlockFromTheHeap = 32 * 1024 * 1024;
    constexpr int freeTopKept = 2 * largestBlockFromTheHeap;
    mallopt(M_MMAP_THRESHOLD, largestBlockFromTheHeap);
    mallopt(M_TRIM_THRESHOLD, freeTopKept);
    // A heap of its own for each of the program's threads (the store's readers, the fonts',
    // the pool's) kept some 3 MB more resident than a few shared, for what is mostly made once:
    // the heap of the main thread and three others, enough for a store read in parts.
    constexpr int heaps = 4;
    mallopt(M_ARENA_MAX, heaps);
#endif
}

void FreedMemory::returnFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
