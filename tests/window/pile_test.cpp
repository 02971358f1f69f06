// A pile of more than 32,768 crates, made by holding B, played by the real
// game where no signal may be queued (prlimit --sigpending=0, as when the
// user's quota of pending signals is used up): passes that large are split
// between the two drawing threads, and the game goes on playing them; a stop
// signal still ends it by that signal. The library's timer runs fast (a shim
// loaded with LD_PRELOAD), so that the pile grows by a crate a tick at the
// machine's full tick rate.
#include <X11/keysym.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "window_harness.h"

namespace {

class Pile : public GameWindow {
protected:
    std::string count_file_;

    long presents() { return atol(read_file(count_file_).c_str()); }

    // The game's own limit on pending signals, as /proc shows it; -1 if unread.
    long pending_limit()
    {
        std::istringstream limits(read_file("/proc/" + std::to_string(game_.pid) + "/limits"));
        std::string line;
        while (std::getline(limits, line))
            if (line.rfind("Max pending signals", 0) == 0)
                return atol(line.c_str() + 20);
        return -1;
    }
};

TEST_F(Pile, MoreThan32768CratesPlayWhereNoSignalMayBeQueued)
{
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    if (CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "one processor: the game draws alone and splits nothing";
    count_file_ = dir_ + "/presents";
    std::string wrapper = dir_ + "/bin/no_pending_signals";
    std::ofstream(wrapper) << "#!/bin/sh\nexec prlimit --sigpending=0 " << TARVELLO_GAME << "\n";
    chmod(wrapper.c_str(), 0755);
    command_ = wrapper;
    launch(true, {std::string("LD_PRELOAD=") + TARVELLO_FAST_TICKS,
                  "TARVELLO_FAST_TICKS_COUNT=" + count_file_});
    if (HasFatalFailure())
        return;
    ASSERT_EQ(pending_limit(), 0) << "prlimit did not set the limit";

    const int PX = 650, PY = 200; // world (450, 100): open field
    move_pointer(PX, PY);
    ASSERT_TRUE(wait_frame([&](const Picture &g) { return cross_at(g, PX, PY); }));
    // A crate a tick while B is held, a frame a tick; a margin for the ticks
    // before the press is seen.
    const long PILE = 33500;
    long start = presents(), last = start;
    double t0 = now_seconds(), last_change = t0;
    key(XK_b, true);
    while (last - start < PILE && now_seconds() - last_change < 15 && now_seconds() - t0 < 600) {
        usleep(100000);
        long now = presents();
        if (now != last) {
            last = now;
            last_change = now_seconds();
        }
    }
    key(XK_b, false);
    std::cout << last - start << " ticks with B held in " << now_seconds() - t0 << " s\n";
    ASSERT_GE(last - start, PILE) << "the game stopped presenting frames for 15 s at "
                                  << last - start << " ticks with B held";

    // Still playing the whole pile, tick after tick, and drawing it.
    long after = presents();
    EXPECT_TRUE(poll_until([&] { return presents() >= after + 200; }, 15.0))
        << "no more ticks once B was released";
    EXPECT_TRUE(wait_frame([&](const Picture &g) { return crate_at(g, PX, PY); }));

    kill(game_.pid, SIGTERM);
    ASSERT_TRUE(game_.wait(5.0)) << "SIGTERM did not end the game within 5 s";
    ExitResult r = game_.result();
    EXPECT_TRUE(r.signalled && r.code == SIGTERM) << "ended with " << r.code;
}

} // namespace
