// The game under overload in the real window: with every frame's copy to the
// window slowed by 30 ms (a shim loaded with LD_PRELOAD), each tick takes
// longer than 1/60 s and the backlog of due ticks never runs down. A held
// Escape still ends the game after the tick that is running, and so does a
// stop signal.
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "window_harness.h"

namespace {

class Overload : public GameWindow {
protected:
    std::string count_file_;

    void SetUp() override
    {
        GameWindow::SetUp();
        if (HasFatalFailure())
            return;
        count_file_ = dir_ + "/presents";
        launch(true, {std::string("LD_PRELOAD=") + TARVELLO_SLOW_PRESENT,
                      "TARVELLO_SLOW_PRESENT_COUNT=" + count_file_});
        if (HasFatalFailure())
            return;
        // The shim is in place and the frames come slower than 60 a second.
        long before = presents();
        double t0 = now_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        double rate = (presents() - before) / (now_seconds() - t0);
        ASSERT_GT(before, 0) << "the shim was not loaded";
        ASSERT_LT(rate, 40) << "frames a second";
        std::cout << rate << " frames a second\n";
    }

    long presents() { return atol(read_file(count_file_).c_str()); }
};

TEST_F(Overload, AHeldEscapeEndsTheGameWithStatus0)
{
    EXPECT_TRUE(escape_ends_with_status_0(2.0));
}

TEST_F(Overload, AStopSignalEndsTheGameByThatSignal)
{
    kill(game_.pid, SIGTERM);
    ASSERT_TRUE(game_.wait(2.0)) << "SIGTERM did not end the game within 2 s";
    ExitResult r = game_.result();
    EXPECT_TRUE(r.signalled && r.code == SIGTERM) << "ended with " << r.code;
    EXPECT_EQ(read_file(dir_ + "/game.err"), "");
}

}  // namespace
