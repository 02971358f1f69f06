// The process around the game in the real window, each case repeated at
// varied moments of busy play (B held, the pointer moving, clicks): losing
// the X display or the window ends the game with its message and status 1,
// never by a signal; SIGTERM, SIGINT and SIGHUP end it by that same signal,
// never by an abort and never through the library's own handler, also when
// they come during start-up.
//
// TARVELLO_PROCESS_RUNS sets how many runs each case makes (default 20: for
// each signal too, which is some 30 s; a longer run locally takes 100).
#include <X11/keysym.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "window_harness.h"

// After GoogleTest, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>

namespace {

const char LOST[] = "Lost the connection to the X display!\n";

std::string how(const ExitResult &r)
{
    if (!r.exited)
        return "still running";
    if (r.signalled)
        return std::string("killed by ") + strsignal(r.code);
    return "status " + std::to_string(r.code);
}

class Process : public GameWindow {
protected:
    uint32_t rng_ = 12345;

    int random(int n) { return (int)(xorshift() % (uint32_t)n); }
    uint32_t xorshift()
    {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return rng_;
    }

    // B held, then the pointer moved and the button clicked for the given
    // time. False once the game has ended.
    bool busy_play(double seconds)
    {
        key(XK_b, true);
        double until = now_seconds() + seconds;
        while (now_seconds() < until) {
            if (game_.wait(0))
                return false;
            move_pointer(20 + random(760), 20 + random(560));
            if (random(4) == 0) {
                button(1, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(random(20)));
                button(1, false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + random(8)));
        }
        return true;
    }

    void release_input()
    {
        key(XK_b, false);
        button(1, false);
    }

    // Waits for the game's end and checks it: by a signal or not, with that
    // signal or status, and exactly want_err on standard error.
    bool ended_as(bool by_signal, int code, const std::string &want_err, const std::string &run)
    {
        game_.wait(10);
        ExitResult r = game_.result();
        if (!r.exited)
            game_.stop();
        std::string err = read_file(dir_ + "/game.err");
        bool ok = r.exited && r.signalled == by_signal && r.code == code && err == want_err;
        EXPECT_TRUE(ok) << run << ": " << how(r) << ", stderr: " << err;
        return ok;
    }
};

std::string run_name(const std::string &what, int i)
{
    return what + " run " + std::to_string(i);
}

TEST_F(Process, TheXServerKilledDuringBusyPlayEndsTheGameWithItsMessageAndStatus1)
{
    int n = process_runs(20), ok = 0;
    for (int i = 0; i < n; i++) {
        launch();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(busy_play(0.05 + random(400) / 1000.0)) << "run " << i << ": the game ended early";
        // Alternately the hard way and the way a session's end takes it.
        display_.kill_server(i % 2 ? SIGKILL : SIGTERM);
        ok += ended_as(false, 1, LOST, run_name("server killed", i));
        ASSERT_TRUE(display_.start(dir_ + "/xvfb.log")) << "Xvfb did not start again";
    }
    std::cout << ok << " of " << n << " runs ended with status 1 and the message\n";
}

TEST_F(Process, TheWindowKilledOrDestroyedByAnotherClientEndsTheGameWithItsMessageAndStatus1)
{
    struct Way {
        const char *what;
        int (*act)(Display *, XID);
    };
    const Way ways[] = {
        // What a window manager's force-quit does: the server drops the
        // client that owns the window.
        {"client killed", XKillClient},
        // The connection stays; every frame drawn after it fails.
        {"window destroyed", XDestroyWindow},
    };
    int n = process_runs(20);
    for (const Way &way : ways) {
        int ok = 0;
        for (int i = 0; i < n; i++) {
            launch();
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(busy_play(0.05 + random(400) / 1000.0))
                << way.what << " run " << i << ": the game ended early";
            way.act(display_.dpy(), window_);
            XSync(display_.dpy(), False);
            ok += ended_as(false, 1, LOST, run_name(way.what, i));
            release_input();
        }
        std::cout << way.what << ": " << ok << " of " << n
                  << " runs ended with status 1 and the message\n";
    }
}

TEST_F(Process, AStopSignalDuringBusyPlayEndsTheGameByThatSignal)
{
    int n = process_runs(20);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int ok = 0;
        for (int i = 0; i < n; i++) {
            launch();
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(busy_play(0.02 + random(300) / 1000.0))
                << strsignal(sig) << " run " << i << ": the game ended early";
            kill(game_.pid, sig);
            // The library's own handler would end it by the same signal too,
            // but says so on standard error.
            ok += ended_as(true, sig, "", run_name(strsignal(sig), i));
            release_input();
        }
        std::cout << strsignal(sig) << ": " << ok << " of " << n
                  << " runs ended by that signal, with nothing on standard error\n";
    }
}

TEST_F(Process, AStopSignalDuringStartUpEndsTheGameByThatSignalAtOnce)
{
    int n = process_runs(20);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int ok = 0;
        for (int i = 0; i < n; i++) {
            // From the first instructions through the library's start, the
            // window's opening and the images' loading: the first frame
            // comes some 40 ms after the start here.
            launch(false);
            std::this_thread::sleep_for(std::chrono::microseconds(random(50000)));
            kill(game_.pid, sig);
            ok += ended_as(true, sig, "", run_name(strsignal(sig), i));
        }
        std::cout << strsignal(sig) << ": " << ok << " of " << n
                  << " runs ended by that signal, with nothing on standard error\n";
    }
}

}  // namespace
