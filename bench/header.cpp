// The header line: what was built, from what, and where and when it runs.
#include "header.h"

#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "bench_commit.h"

const char *bench_version() { return TARVELLO_VERSION; }

// The first "model name" of /proc/cpuinfo, or unknown.
static std::string processor_model()
{
    FILE *f = fopen("/proc/cpuinfo", "r");
    if (!f)
        return "unknown";
    char line[512];
    std::string model = "unknown";
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "model name", 10) != 0)
            continue;
        const char *colon = strchr(line, ':');
        if (!colon)
            continue;
        model = colon + 1;
        size_t b = model.find_first_not_of(" \t"), e = model.find_last_not_of(" \t\n");
        model = b == std::string::npos ? "unknown" : model.substr(b, e - b + 1);
        break;
    }
    fclose(f);
    // Quoted on the line: a quote inside would end the value early.
    for (char &c : model)
        if (c == '"')
            c = '\'';
    return model;
}

// The processors of the affinity mask as ranges, "0-3,8"; its count in n.
static std::string processor_list(int *n)
{
    cpu_set_t set;
    *n = 0;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return "unknown";
    std::string list;
    for (int c = 0; c < CPU_SETSIZE; c++) {
        if (!CPU_ISSET(c, &set))
            continue;
        int last = c;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            last++;
        if (!list.empty())
            list += ",";
        list += std::to_string(c);
        if (last > c)
            list += "-" + std::to_string(last);
        *n += last - c + 1;
        c = last;
    }
    return list;
}

void print_header_line()
{
    int count = 0;
    std::string list = processor_list(&count);
    char date[32] = "unknown";
    time_t now = time(NULL);
    struct tm utc;
    if (gmtime_r(&now, &utc))
        strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    printf("bench version=%s commit=%s build=%s compiler=\"%s\" cpu=\"%s\" cpus=%d cpu_list=%s "
           "date=%s\n",
           TARVELLO_VERSION, TARVELLO_COMMIT, TARVELLO_BUILD_TYPE, TARVELLO_COMPILER,
           processor_model().c_str(), count, list.c_str(), date);
    fflush(stdout);
}
