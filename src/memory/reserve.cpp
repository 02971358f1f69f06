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

void memory_report_limits()
{
    struct Limit {
        int resource;
        const char *text;
    };
    static const Limit limits[] = {
        {RLIMIT_AS, "address space is limited to %llu kB (ulimit -v)"},
        {RLIMIT_DATA, "data is limited to %llu kB (ulimit -d)"},
    };
    for (const Limit &l : limits) {
        struct rlimit r;
        if (getrlimit(l.resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
            fputs(" The process's ", stderr);
            fprintf(stderr, l.text, (unsigned long long)(r.rlim_cur / 1024));
            fputc('.', stderr);
        }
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
        fprintf(stderr, "Not enough memory to start! Cannot reserve %.1f MB for the program's "
                "tables: %s.", bytes / 1048576.0, strerror(error));
        memory_report_limits();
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

bool memory_room(size_t bytes)
{
    // Writable, so that a data limit counts it too; never touched, so it
    // takes no memory.
    void *p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED)
        return false;
    munmap(p, bytes);
    return true;
}
