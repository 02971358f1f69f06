// An input flood in the real window: the pointer moved 8,000 times a second
// through XTest, more than the library's own input thread takes (50 events
// every 10 ms). The game keeps its input drained: its memory stays flat over
// the flood, and Escape, pressed while the flood goes on, ends it within
// 0.5 s with status 0.
//
// TARVELLO_FLOOD_SECONDS sets the length of the flood before Escape (default
// 5; the figures for 30 s are in the docs).
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "window_harness.h"

// After GoogleTest, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Seconds of flood before Escape: a whole number from 1 to 600.
int flood_seconds()
{
    const char *v = getenv("TARVELLO_FLOOD_SECONDS");
    if (!v)
        return 5;
    char *end = nullptr;
    long n = strtol(v, &end, 10);
    if (end == v || *end || n < 1 || n > 600) {
        ADD_FAILURE() << "TARVELLO_FLOOD_SECONDS=" << v << ": not a whole number from 1 to 600";
        return 0;
    }
    return (int)n;
}

// The process's anonymous memory in resident pages, in kB: where the queued
// input lies; -1 if unknown.
long anon_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long kb = -1;
    while (std::getline(status, line))
        if (sscanf(line.c_str(), "RssAnon: %ld kB", &kb) == 1)
            break;
    return kb;
}

class Flood : public GameWindow {
protected:
    // Moves the pointer across the window at `rate` moves a second, in slots
    // of 10 ms, each ended by a round trip so that the server has sent every
    // event of the slot, until `stop` holds or `seconds` pass. Gives the moves
    // a second that the server took.
    double flood(double rate, double seconds,
                 const std::function<bool()> &stop = [] { return false; })
    {
        Display *dpy = display_.dpy();
        const int per_slot = (int)(rate / 100);
        const double t0 = now_seconds();
        long moves = 0;
        for (int slot = 0; now_seconds() - t0 < seconds && !stop(); slot++) {
            for (int i = 0; i < per_slot; i++, moves++)
                XTestFakeMotionEvent(dpy, -1, win_root_x_ + 100 + (int)(moves % 600),
                                     win_root_y_ + 200 + (int)(moves % 2) * 200, CurrentTime);
            XSync(dpy, False);
            double next = t0 + (slot + 1) * 0.01, now = now_seconds();
            if (next > now)
                std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
        }
        return moves / (now_seconds() - t0);
    }
};

TEST_F(Flood, EightThousandPointerMovesASecondLeaveMemoryFlatAndEscapeWorking)
{
    int seconds = flood_seconds();
    ASSERT_GT(seconds, 0);
    launch();
    if (HasFatalFailure())
        return;

    // A first second for the memory the game takes once, whatever the rate.
    flood(8000, 1.0);
    long before = anon_kb(game_.pid);
    double rate = flood(8000, seconds);
    long after = anon_kb(game_.pid);

    // Escape while the flood goes on, for up to 10 s; then the game has up to
    // a minute to work off what it has queued, so that the figure is known
    // even when it fails.
    key(XK_Escape, true);
    double pressed = now_seconds();
    flood(8000, 10.0, [&] { return game_.wait(0); });
    game_.wait(60.0);
    double latency = now_seconds() - pressed;
    key(XK_Escape, false);
    ASSERT_TRUE(game_.wait(0)) << "still running 70 s after Escape";

    std::cout << seconds << " s of flood: " << (long)rate << " pointer moves a second; memory "
              << before << " kB before, " << after << " kB after (" << after - before
              << " kB); Escape ended the game in " << latency << " s\n";
    EXPECT_GE(rate, 7600) << "the flood fell short of 8,000 moves a second";
    ASSERT_GE(before, 0) << "no RssAnon in /proc";
    EXPECT_LT(after - before, 2048) << "kB of memory more after the flood";
    EXPECT_LT(latency, 0.5) << "s from Escape to the end";
    ExitResult r = game_.result();
    EXPECT_FALSE(r.signalled) << "killed by signal " << r.code;
    EXPECT_EQ(r.code, 0);
}

}  // namespace
