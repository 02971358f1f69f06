// The test programs' command line: GoogleTest takes its own flags (and
// answers --help); whatever it leaves is refused with a usage line and
// status 2, as every other tool does, instead of being ignored. So is a bad
// value of a setting from the environment (settings.h).
#ifndef TARVELLO_TEST_OPTIONS_H
#define TARVELLO_TEST_OPTIONS_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "settings.h"

inline bool refuse_unknown_arguments(int argc, char **argv)
{
    if (argc <= 1)
        return false;
    // GoogleTest has printed its help for these and runs no test; it leaves
    // them in place. Alone, that is the answer; with more, the usage line.
    const char *a = argv[1];
    if (argc == 2 && (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0 ||
                      strcmp(a, "-?") == 0 || strcmp(a, "--gtest_help") == 0))
        return false;
    fprintf(stderr,
            "unknown argument: %s\nusage: %s [--gtest_filter=PATTERN] [--gtest_...]"
            " (--help lists them)\n",
            argv[1], argv[0]);
    return true;
}

// Called after GoogleTest has read its flags. Listing the tests runs none
// (the build lists them), so the settings matter only when tests run.
inline bool refuse_bad_settings()
{
    return !GTEST_FLAG_GET(list_tests) && !check_settings();
}

#endif
