#include "base/heaprelease.h"

// Any C library header defines __GLIBC__ for the choice below.
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_HEAPRELEASE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_HEAPRELEASE_ASAN 1
#endif
#endif

#if !defined(VESK_HEAPRELEASE_ASAN) && defined(__GLIBC__)
#include <malloc.h>
#endif

bool CanReleaseFreedHeapMemory()
{
#if !defined(VESK_HEAPRELEASE_ASAN) && defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

void ReleaseFreedHeapMemory()
{
    // Under the address sanitizer nothing is done: its allocator holds freed blocks back on purpose, so that
    // a use after a free is caught, and a load is where stale pointers are most likely.
#if !defined(VESK_HEAPRELEASE_ASAN) && defined(__GLIBC__)
    malloc_trim(0);
#endif
}
