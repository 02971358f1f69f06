// The benchmark's clock and statistics, and the floors a tick is held to:
// the pixel work no tick can avoid and one straight pass over the records.
#ifndef TARVELLO_BENCH_MEASURE_H
#define TARVELLO_BENCH_MEASURE_H

#include <chrono>
#include <vector>

typedef std::chrono::steady_clock Clock;

double ms_since(Clock::time_point t0);

// The value at q (0 to 1) of the sorted times, nearest rank.
double percentile(std::vector<double> v, double q);

// The process's peak resident memory so far, in MiB.
double peak_rss_mib();

// The median time of the straight pass over the store as it stands.
double records_floor_ms();

// The record floor of the store as it stands, printed as its own
// floor_records line with the bandwidth it stands for; returns the whole
// floor, the pixel work added.
double crowd_floor_ms(double pixel_floor);

// Clearing, copying and presenting memory of one tick's sizes, by memset and
// memcpy: the median of many.
double floor_median_ms();

#endif
