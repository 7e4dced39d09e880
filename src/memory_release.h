// memory_release: hand the memory freed inside the process back to the
// operating system. The allocator keeps freed blocks of a large structure for
// reuse; when the structure is gone for good (a sampling pass's state, before
// its rows are written out), keeping them would count twice in the peak.
#ifndef DYADIX_MEMORY_RELEASE_H
#define DYADIX_MEMORY_RELEASE_H

#if defined(__GLIBC__)
#include <malloc.h>
#endif

inline void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

#endif
