// The thread count and the one worker thread beside the main thread.
//
// Owns the count and the worker. The worker is started once, by the game's
// start-up before the library starts (it also takes the stop signals there),
// or else by the first pix_threads_set(2), and is never started again; it
// sleeps while it has nothing to do. The deep drawing passes split their
// rows into two bands through pix_threads_split when two threads are set;
// each band is drawn exactly as the whole would be, so the pixels depend
// neither on the count nor on which thread drew which band.
#ifndef TARVELLO_WORKER_H
#define TARVELLO_WORKER_H

#include <signal.h>
#include <stdint.h>

enum { PIX_MAX_THREADS = 2 };

// Starts the worker, before any other thread is started: besides the drawing
// jobs it takes the signals of `signals` (which every other thread must keep
// blocked), calling handler(sig) on the worker for each. False when it could
// not be started, or was started before without these signals.
bool pix_worker_start(const sigset_t *signals, void (*handler)(int));

// 1 or 2; anything else is taken as the nearer of the two. Called between
// ticks only.
void pix_threads_set(int n);
int pix_threads();

// What a pass that splits should plan for: pix_threads(), but 1 for a while
// after a split whose bands did not run side by side (the worker ran late,
// not at all, or only while the caller did not), so that other work on the
// processors never makes two threads slower than one.
// Each call counts toward the end of that while. The pixels are the same
// either way.
int pix_threads_planned();

// What start-up sets: 2 where the process may run on two processors or more,
// 1 where it has only one (sched_getaffinity).
int pix_threads_for_this_process();

// Runs job(arg, 0) and job(arg, 1), and returns when both have finished.
// With two threads set, band 0 runs on the calling thread and band 1 on the
// worker if it is awake to claim it before band 0 is done, and early enough
// (by half of what this job's band 0 took last time) for the bands to end
// sooner side by side, else on the calling thread too, which never waits for
// a worker that has not begun the band. With one thread set, job(arg, 0) and
// then job(arg, 1) on the calling thread.
void pix_threads_split(void (*job)(void *arg, int band), void *arg);

// Tests only: with `judge` false every split's bands are planned for the
// threads set, and the worker claims band 1 however late it comes, whatever
// the splits before them took, so that a test on a busy or slowed machine (a
// sanitizer, counters) still runs the two-band ways it means to reach. True
// again is the game's own behaviour.
void pix_threads_judge_for_tests(bool judge);

// Tests only: while held, the worker, once woken, waits before it claims a
// band, as a worker that the scheduler runs late (the splits meanwhile run
// both bands on the calling thread).
void pix_worker_hold_for_tests(bool hold);

// The monotonic clock (CLOCK_MONOTONIC) in nanoseconds, which the splits are
// timed by.
int64_t now_ns();

// The same for a callable taking the band.
template <class Job>
inline void pix_threads_split_each(Job &job)
{
    pix_threads_split([](void *arg, int band) { (*(Job *)arg)(band); }, &job);
}

#endif
