// The display server replaced on the same display number, the way a session's
// restart does it: the first game on the new server, ended by Escape and
// SIGHUP at once, ends by the signal or with status 0, never by a crash; and
// the server replaced during the game's start-up ends the game with its
// message and status 1, or leaves it playing on the new server. The first key
// sent through XTest to a new server changes its keyboard mapping, which the
// library reads again on its input thread, also during its shutdown.
//
// TARVELLO_PROCESS_RUNS sets the runs of each case (default 20).
#include <X11/keysym.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "window_harness.h"

namespace {

const char LOST[] = "Lost the connection to the X display!\n";

class ReplacedServer : public GameWindow {
protected:
    // Escape pressed and SIGHUP sent at once.
    bool escape_and_hangup_end_it(const std::string &run)
    {
        key(XK_Escape, true);
        kill(game_.pid, SIGHUP);
        key(XK_Escape, false);
        bool ended = game_.wait(10);
        ExitResult r = game_.result();
        bool ok = ended && ((r.signalled && r.code == SIGHUP) || (!r.signalled && r.code == 0));
        EXPECT_TRUE(ok) << run << ": " << (r.signalled ? "killed by " : "status ")
                        << (r.signalled ? strsignal(r.code) : std::to_string(r.code));
        EXPECT_TRUE(no_segment_left_by({game_.pid})) << run;
        return ok;
    }
    uint32_t rng_ = 88172645u;
    int random(int n)
    {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return (int)(rng_ % (uint32_t)n);
    }
};

TEST_F(ReplacedServer, TheFirstGameOnTheNewServerEndsByEscapeAndSighupWithoutACrash)
{
    int n = process_runs(20), ok = 0;
    for (int i = 0; i < n; i++) {
        std::string run = "run " + std::to_string(i);
        ASSERT_TRUE(display_.replace(i % 2 ? SIGKILL : SIGTERM, dir_ + "/xvfb.log"))
            << "no server again on " << display_.name();
        launch();
        if (HasFatalFailure())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(random(100)));
        ok += escape_and_hangup_end_it(run);
    }
    std::cout << ok << " of " << n << " runs ended by SIGHUP or Escape\n";
}

TEST_F(ReplacedServer, TheServerReplacedDuringStartUpEndsTheGameWithItsMessageOrLeavesItPlaying)
{
    int n = process_runs(20), lost = 0, played = 0;
    for (int i = 0; i < n; i++) {
        std::string run = "run " + std::to_string(i);
        launch(false);
        std::this_thread::sleep_for(std::chrono::microseconds(random(150001)));
        ASSERT_TRUE(display_.replace(i % 2 ? SIGKILL : SIGTERM, dir_ + "/xvfb.log"))
            << "no server again on " << display_.name();
        // Connected to the new server only: then it plays there.
        bool window = poll_until([&] { return find_window() || game_.wait(0); }, 10) && window_;
        if (window && !game_.wait(0)) {
            played++;
            escape_and_hangup_end_it(run);
            continue;
        }
        game_.wait(10);
        ExitResult r = game_.result();
        std::string err = read_file(dir_ + "/game.err");
        bool ok = r.exited && !r.signalled && r.code == 1 &&
                  (err == LOST || err.compare(0, 25, "Cannot start the library!") == 0);
        EXPECT_TRUE(ok) << run << ": " << (r.signalled ? "killed by signal " : "status ") << r.code
                        << ", stderr: " << err;
        lost += ok;
        EXPECT_TRUE(no_segment_left_by({game_.pid})) << run;
    }
    std::cout << n << " runs: " << lost << " ended with the message and status 1, " << played
              << " played on the new server\n";
}

}  // namespace
