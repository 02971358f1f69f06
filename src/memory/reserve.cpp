// The large arrays' memory: one anonymous mapping each, with a page after it
// that no access may touch.
#include "memory/reserve.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// Names the limit that stopped the mapping, when one is set: the usual
// reason memory cannot be had on a machine with plenty of it.
static void report_limit()
{
    struct Limit {
        int resource;
        const char *text;
    };
    static const Limit limits[] = {
        {RLIMIT_AS, "address space"},
        {RLIMIT_DATA, "data"},
    };
    for (const Limit &l : limits) {
        struct rlimit r;
        if (getrlimit(l.resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            fprintf(stderr, " The process's %s is limited to %llu kB (ulimit).", l.text,
                    (unsigned long long)(r.rlim_cur / 1024));
    }
}

void *memory_reserve(size_t bytes)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t span = (bytes + page - 1) / page * page;
    void *base = mmap(NULL, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
    if (base == MAP_FAILED) {
        int error = errno;
        fprintf(stderr, "Not enough memory to start! %.1f MB for the program's tables: %s.",
                bytes / 1048576.0, strerror(error));
        report_limit();
        fputc('\n', stderr);
        _exit(1);
    }
    unsigned char *start = (unsigned char *)base;
    // The array ends within 64 bytes of the closed page, so that a run past
    // its end faults at once, even without a sanitizer.
    mprotect(start + span, page, PROT_NONE);
    size_t slack = (span - bytes) & ~(size_t)63;
#if defined(__SANITIZE_ADDRESS__)
    // The bytes around the array are out of bounds, as around static data.
    ASAN_POISON_MEMORY_REGION(start, slack);
    ASAN_POISON_MEMORY_REGION(start + slack + bytes, span - slack - bytes);
#endif
    return start + slack;
}
