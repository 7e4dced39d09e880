// huge_pages: ask the operating system to back a large, not yet touched block
// of memory with huge pages, which cuts page faults and TLB misses where the
// block is written once and read at random. A hint only; no effect elsewhere.
#ifndef DYADIX_HUGE_PAGES_H
#define DYADIX_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

inline void prefer_huge_pages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::uintptr_t huge = std::uintptr_t(2) << 20;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (first + huge - 1) / huge * huge;
  const std::uintptr_t end = (first + bytes) / huge * huge;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

#endif
