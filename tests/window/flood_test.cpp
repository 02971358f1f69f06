// An input flood in the real window: the pointer moved 8,000 times a second
// through XTest, more than the library's own input thread takes (50 events
// every 10 ms), and 100,000 times a second to a game on two processors that
// two other processes keep busy, where it falls behind. The game keeps its input
// drained: its memory stays flat over the flood, and Escape, pressed while
// the flood goes on, ends it within 0.5 s with status 0.
//
// TARVELLO_FLOOD_SECONDS sets the length of the flood before Escape (default
// 5; the figures for 30 s are in the docs).
#include <X11/keysym.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "window_harness.h"
#include "../support/settings.h"

// After GoogleTest, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// Seconds of flood before Escape.
NumberSetting flood_seconds_setting("TARVELLO_FLOOD_SECONDS", 1, 600);

int flood_seconds()
{
    return (int)setting_value(flood_seconds_setting, 5);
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

    const cpu_set_t *game_cpus_ = nullptr;

    // The flood at `rate`, then Escape under it: memory and the time to the
    // end checked. The rate reached must be at least `least`.
    void flood_and_escape(double rate, double least)
    {
        int seconds = flood_seconds();
        // The game started on game_cpus_ where given: it inherits them.
        cpu_set_t mine;
        sched_getaffinity(0, sizeof mine, &mine);
        if (game_cpus_)
            sched_setaffinity(0, sizeof *game_cpus_, game_cpus_);
        launch();
        sched_setaffinity(0, sizeof mine, &mine);
        if (HasFatalFailure())
            return;

        // A first second for the memory the game takes once, whatever the rate.
        flood(rate, 1.0);
        long before = anon_kb(game_.pid);
        double reached = flood(rate, seconds);
        long after = anon_kb(game_.pid);

        // Escape while the flood goes on, for up to 10 s; then the game has up to
        // a minute to work off what it has queued, so that the figure is known
        // even when it fails.
        key(XK_Escape, true);
        double pressed = now_seconds();
        flood(rate, 10.0, [&] { return game_.wait(0); });
        game_.wait(60.0);
        double latency = now_seconds() - pressed;
        key(XK_Escape, false);
        ASSERT_TRUE(game_.wait(0)) << "still running 70 s after Escape";

        std::cout << seconds << " s of flood: " << (long)reached << " pointer moves a second; memory "
                  << before << " kB before, " << after << " kB after (" << after - before
                  << " kB); Escape ended the game in " << latency << " s\n";
        EXPECT_GE(reached, least) << "the flood fell short of " << rate << " moves a second";
        ASSERT_GE(before, 0) << "no RssAnon in /proc";
        EXPECT_LT(after - before, 2048) << "kB of memory more after the flood";
        EXPECT_LT(latency, 0.5) << "s from Escape to the end";
        ExitResult r = game_.result();
        EXPECT_FALSE(r.signalled) << "killed by signal " << r.code;
        EXPECT_EQ(r.code, 0);
    }
};

TEST_F(Flood, EightThousandPointerMovesASecondLeaveMemoryFlatAndEscapeWorking)
{
    flood_and_escape(8000, 7600);
}

// Two processes that spin, on the processors given.
struct Burners {
    std::vector<pid_t> pids;
    explicit Burners(const cpu_set_t &cpus)
    {
        for (int i = 0; i < 2; i++) {
            pid_t p = fork();
            if (p == 0) {
                sched_setaffinity(0, sizeof cpus, &cpus);
                for (volatile unsigned long n = 0;; n++) {
                }
            }
            pids.push_back(p);
        }
    }
    ~Burners()
    {
        for (pid_t p : pids)
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
    }
};

TEST_F(Flood, AHundredThousandMovesASecondOnTwoBusyProcessorsLeaveMemoryFlat)
{
    // The game and two spinning processes share two processors; the server
    // and the flood run on the others, so that the flood comes at its full
    // rate while the game falls behind.
    cpu_set_t all, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            n++;
        }
    if (CPU_COUNT(&two) < 2)
        GTEST_SKIP() << "fewer than two processors";
    Burners busy(two);
    game_cpus_ = &two;
    flood_and_escape(100000, 95000);
}

}  // namespace
