// The game on one processor and on two, started through taskset: on one it
// still plays (B makes a crate under the pointer) and Escape ends it with
// status 0; on either it has the same threads, its one worker among them
// (which draws only where two processors are free, and takes the stop
// signals on both), none started during play.
#include <X11/keysym.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "window_harness.h"

namespace {

class Processors : public GameWindow {
protected:
    // Starts the game allowed only on `count` processors from this process's
    // first one, through a wrapper that is the launched command.
    bool launch_on(int count)
    {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return false;
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &set))
            first++;
        for (int c = first; c < first + count; c++)
            if (c >= CPU_SETSIZE || !CPU_ISSET(c, &set))
                return false;
        std::string list = std::to_string(first);
        if (count > 1)
            list += "-" + std::to_string(first + count - 1);
        std::string wrapper = dir_ + "/bin/on_cpus_" + std::to_string(count);
        std::ofstream(wrapper) << "#!/bin/sh\nexec taskset -c " << list << " " << TARVELLO_GAME
                               << "\n";
        chmod(wrapper.c_str(), 0755);
        command_ = wrapper;
        launch();
        return !HasFatalFailure();
    }

    int threads_of_game() const
    {
        int n = 0;
        std::error_code ec;
        for (const auto &e :
             std::filesystem::directory_iterator("/proc/" + std::to_string(game_.pid) + "/task", ec))
            n += e.is_directory();
        return n;
    }
};

TEST_F(Processors, OnOneTheGamePlaysAndOnEitherItHasTheSameThreads)
{
    if (!launch_on(1))
        GTEST_SKIP() << "taskset could not start the game on one processor";
    int on_one = threads_of_game();
    ASSERT_GT(on_one, 0);

    const int PX = 650, PY = 200; // world (450, 100): open field
    move_pointer(PX, PY);
    ASSERT_TRUE(wait_frame([&](const Picture &g) { return cross_at(g, PX, PY); }));
    key(XK_b, true);
    bool made = wait_frame([&](const Picture &g) { return crate_at(g, PX, PY); });
    key(XK_b, false);
    EXPECT_TRUE(made) << "no crate appeared under the pointer on one processor";
    EXPECT_EQ(threads_of_game(), on_one) << "a thread came or went during play";
    EXPECT_TRUE(escape_ends_with_status_0());

    if (!launch_on(2))
        GTEST_SKIP() << "fewer than two neighbouring processors to start the game on";
    EXPECT_EQ(threads_of_game(), on_one);
    EXPECT_TRUE(escape_ends_with_status_0());
}

} // namespace
