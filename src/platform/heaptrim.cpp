#include "heaptrim.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    // Trimming walks every arena's free chunks; with a large heap that takes a
    // few milliseconds, which the window need not wait for.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}
