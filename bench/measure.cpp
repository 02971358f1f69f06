// The clock, the percentiles, the peak memory and the floors.
#include "measure.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>

#include "instances/store.h"

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(q * (double)(v.size() - 1) + 0.5);
    return v[i];
}

double peak_rss_mib()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_maxrss / 1024.0;
}

// What a resting crate's tick must read of each record, in one straight
// pass: its kind, position, previous position and speeds (marking reads the
// kind and position, the step the rest to find it resting). Counts the
// resting crates without a branch, so that every field read counts and the
// pass runs at the speed of the memory, not of the tests.
static_assert(sizeof(Instance) == 9 * sizeof(uint32_t), "the record is nine words");
__attribute__((noinline)) static int resting_crates(const Instance *r, int n)
{
    int count = 0;
    for (int i = 0; i < n; i++) {
        uint32_t w[9];
        memcpy(w, &r[i], sizeof w);
        // x, y, xprevious, yprevious, xspeed, yspeed, direction, id, type:
        // both speeds zero (either sign), at rest where it was, a crate.
        count += (((w[4] | w[5]) << 1) == 0) & (w[2] == w[0]) & (w[3] == w[1]) &
                 (w[8] == KIND_CRATE);
    }
    return count;
}

// Records 0 to obiects - 1, repeated often enough to settle.
double records_floor_ms()
{
    int reps = std::max(20, std::min(400, 40000000 / std::max(obiects, 1)));
    std::vector<double> times;
    for (int rep = 0; rep < reps; rep++) {
        Clock::time_point t0 = Clock::now();
        int count = resting_crates(obj, obiects);
        // The count is used and the store may have changed in between, so the
        // pass can neither be dropped nor hoisted out of the repetitions.
        asm volatile("" : : "r"(count) : "memory");
        times.push_back(ms_since(t0));
    }
    return percentile(times, 0.5);
}

double crowd_floor_ms(double pixel_floor)
{
    double records = records_floor_ms();
    printf("floor_records n=%d median_ms=%.3f gb_per_s=%.1f\n", obiects, records,
           (double)obiects * sizeof(Instance) / (records * 1e6));
    return records + pixel_floor;
}

// Clear the back buffer, copy a field into it, copy it to the screen, clear
// the map: plain memory work of the same sizes as one tick's.
double floor_median_ms()
{
    const size_t screen_bytes = 800 * 600 * 4, map_bytes = 1000 * 800 * 4;
    std::vector<unsigned char> back(screen_bytes), field(screen_bytes), out(screen_bytes),
        map(map_bytes);
    for (size_t i = 0; i < field.size(); i++)
        field[i] = (unsigned char)(i * 7);
    std::vector<double> times;
    for (int rep = 0; rep < 3000; rep++) {
        Clock::time_point t0 = Clock::now();
        memset(back.data(), 0x96, screen_bytes);
        memcpy(back.data(), field.data(), screen_bytes);
        memcpy(out.data(), back.data(), screen_bytes);
        memset(map.data(), 0, map_bytes);
        asm volatile("" : : "r"(back.data()), "r"(out.data()), "r"(map.data()) : "memory");
        times.push_back(ms_since(t0));
    }
    return percentile(times, 0.5);
}
