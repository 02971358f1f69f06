// The line every run starts with, which tells two pasted runs apart.
#ifndef TARVELLO_BENCH_HEADER_H
#define TARVELLO_BENCH_HEADER_H

// The project's version.
const char *bench_version();

// "bench version=... commit=... build=... compiler=\"...\" cpu=\"...\"
// cpus=N cpu_list=... date=...": the commit built from (unknown outside a
// git checkout), the build type, the compiler and its version, the
// processor model, the processors this process may use and the time now,
// UTC, ISO 8601.
void print_header_line();

#endif
