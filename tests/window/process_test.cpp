// The process around the game in the real window, each case repeated at
// varied moments of busy play (B held, the pointer moving, clicks): losing
// the X display or the window ends the game with its message and status 1,
// never by a signal, also when the server dies during start-up; SIGTERM,
// SIGINT and SIGHUP end it by that same signal, never by an abort and never
// through the library's own handler, also when they come during start-up or
// while the display never answers. No run leaves a shared-memory segment.
//
// TARVELLO_PROCESS_RUNS sets how many runs each case makes (default 20: for
// each signal too; the server killed during start-up makes five times as
// many; a longer run locally takes 100).
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "window_harness.h"

// After GoogleTest, whose names Xlib's macros would clash with.
#include <X11/Xlib.h>

namespace {

const char LOST[] = "Lost the connection to the X display!\n";

int runs(int by_default)
{
    const char *n = getenv("TARVELLO_PROCESS_RUNS");
    return n && atoi(n) > 0 ? atoi(n) : by_default;
}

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
        return segments_gone(run) && ok;
    }

    // Nothing of the run's game left in `ipcs -m`.
    bool segments_gone(const std::string &run)
    {
        ::testing::AssertionResult gone = no_segment_left_by({game_.pid});
        EXPECT_TRUE(gone) << run;
        return gone;
    }
};

std::string run_name(const std::string &what, int i)
{
    return what + " run " + std::to_string(i);
}

TEST_F(Process, TheXServerKilledDuringBusyPlayEndsTheGameWithItsMessageAndStatus1)
{
    int n = runs(20), ok = 0;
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
    int n = runs(20);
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
    int n = runs(20);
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
    int n = runs(20);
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

// The library's three-finger salute sends SIGTERM, which the game takes as it
// takes one from outside.
TEST_F(Process, CtrlAltEndEndsTheGameBySigterm)
{
    launch();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(busy_play(0.2)) << "the game ended early";
    release_input();
    for (unsigned long k : {XK_Control_L, XK_Alt_L, XK_End})
        key(k, true);
    for (unsigned long k : {XK_End, XK_Alt_L, XK_Control_L})
        key(k, false);
    ended_as(true, SIGTERM, "", "Ctrl+Alt+End");
}

TEST_F(Process, TheXServerKilledDuringStartUpEndsTheGameWithOneOfTwoMessagesAndStatus1)
{
    const std::string CANNOT_START = "Cannot start the library!";
    int n = 5 * runs(20), lost = 0, not_started = 0, opened = 0, other = 0;
    for (int i = 0; i < n; i++) {
        std::string run = run_name("server killed during start-up", i);
        launch(false);
        std::this_thread::sleep_for(std::chrono::microseconds(random(150001)));
        // The library creates its window as soon as the display is open: one
        // on the root window means the game had opened the display.
        Window root = DefaultRootWindow(display_.dpy()), parent, *kids = nullptr;
        unsigned int count = 0;
        XQueryTree(display_.dpy(), root, &root, &parent, &kids, &count);
        if (kids)
            XFree(kids);
        bool had_opened = count > 0;
        opened += had_opened;
        display_.kill_server(i % 2 ? SIGKILL : SIGTERM);
        game_.wait(10);
        ExitResult r = game_.result();
        if (!r.exited)
            game_.stop();
        std::string err = read_file(dir_ + "/game.err");
        bool is_lost = err == LOST;
        bool is_not_started = err.compare(0, CANNOT_START.size(), CANNOT_START) == 0 &&
                              err.find('\n') == err.size() - 1;
        lost += is_lost;
        not_started += is_not_started;
        bool ok = r.exited && !r.signalled && r.code == 1 &&
                  (had_opened ? is_lost : is_lost || is_not_started) &&
                  xmessage_calls(xmessage_log_).empty();
        other += !ok;
        EXPECT_TRUE(ok) << run << (had_opened ? " (the display had opened)" : "") << ": "
                        << how(r) << ", stderr: " << err;
        segments_gone(run);
        ASSERT_TRUE(display_.start(dir_ + "/xvfb.log")) << "Xvfb did not start again";
    }
    std::cout << n << " runs, the window seen before the kill in " << opened << ": " << lost
              << " lost the display, " << not_started << " could not start the library, "
              << other << " otherwise\n";
}

// An X display that takes connections and never answers them: a Unix socket
// at the number's place, under both of the names that Xlib tries. The number
// is claimed with a lock file as X servers claim theirs, so that no server
// started meanwhile takes it.
class SilentDisplay {
public:
    bool open()
    {
        mkdir("/tmp/.X11-unix", 01777);
        for (int n = 200 + getpid() % 500, tries = 0; tries < 500; tries++, n = n % 1000 + 1) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0)
                continue;
            char pid[16];
            int len = snprintf(pid, sizeof pid, "%10d\n", (int)getpid());
            bool written = write(fd, pid, (size_t)len) == len;
            close(fd);
            path_ = "/tmp/.X11-unix/X" + std::to_string(n);
            if (written && access(path_.c_str(), F_OK) != 0 && listen_on(path_, true) &&
                listen_on(path_, false)) {
                lock_ = lock;
                number_ = n;
                return true;
            }
            close_listeners();
            unlink(lock.c_str());
        }
        return false;
    }

    ~SilentDisplay()
    {
        drop();
        close_listeners();
        if (number_ >= 0) {
            unlink(path_.c_str());
            unlink(lock_.c_str());
        }
    }

    std::string name() const { return ":" + std::to_string(number_); }

    // True once a client has connected; the connection is kept, unanswered.
    bool wait_client(double seconds)
    {
        double deadline = now_seconds() + seconds;
        while (now_seconds() < deadline) {
            pollfd p[2];
            for (size_t i = 0; i < listeners_.size(); i++)
                p[i] = {listeners_[i], POLLIN, 0};
            if (poll(p, listeners_.size(), 20) > 0)
                for (size_t i = 0; i < listeners_.size(); i++)
                    if (p[i].revents & POLLIN) {
                        int c = accept(listeners_[i], nullptr, nullptr);
                        if (c >= 0) {
                            clients_.push_back(c);
                            return true;
                        }
                    }
        }
        return false;
    }

    void drop()
    {
        for (int c : clients_)
            close(c);
        clients_.clear();
    }

private:
    bool listen_on(const std::string &path, bool abstract)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        // The abstract name is the path behind a zero byte.
        memcpy(a.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        socklen_t len = (socklen_t)(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        if (fd < 0 || bind(fd, (sockaddr *)&a, len) != 0 || listen(fd, 16) != 0) {
            if (fd >= 0)
                close(fd);
            return false;
        }
        listeners_.push_back(fd);
        return true;
    }

    void close_listeners()
    {
        for (int fd : listeners_)
            close(fd);
        listeners_.clear();
    }

    int number_ = -1;
    std::string path_, lock_;
    std::vector<int> listeners_, clients_;
};

class Hang : public Process {
protected:
    Hang() { want_display_ = false; }

    // Starts the game on the silent display and waits until it has
    // connected and waits for the answer.
    bool launch_hanging(const std::string &run)
    {
        launch(false, {"DISPLAY=" + silent_.name()});
        bool connected = silent_.wait_client(10);
        EXPECT_TRUE(connected) << run << ": the game never connected; stderr: "
                               << read_file(dir_ + "/game.err");
        return connected;
    }

    // Ended by sig within half a second, nothing on standard error.
    bool ended_at_once_by(int sig, const std::string &run)
    {
        bool ended = game_.wait(0.5);
        bool ok = ended && ended_as(true, sig, "", run);
        EXPECT_TRUE(ended) << run << ": still running half a second after the signal";
        silent_.drop();
        return ok;
    }

    SilentDisplay silent_;
};

TEST_F(Hang, AStopSignalWhileTheDisplayNeverAnswersEndsTheGameByThatSignalAtOnce)
{
    ASSERT_TRUE(silent_.open()) << "no free display number for a silent socket";
    int n = runs(20);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int ok = 0;
        for (int i = 0; i < n; i++) {
            std::string run = run_name(strsignal(sig), i);
            if (!launch_hanging(run))
                return;
            // Still waiting a moment later, and then ended by the signal.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random(80)));
            EXPECT_FALSE(game_.wait(0)) << run << ": ended before the signal";
            kill(game_.pid, sig);
            ok += ended_at_once_by(sig, run);
        }
        std::cout << strsignal(sig) << ": " << ok << " of " << n
                  << " runs ended by that signal at once, with nothing on standard error\n";
    }
}

TEST_F(Hang, TheFirstOfSeveralStopSignalsIsTheOneTheGameEndsBy)
{
    ASSERT_TRUE(silent_.open()) << "no free display number for a silent socket";
    // Each first signal has a higher number than the ones after it, which
    // would be taken first if they all waited together.
    const int orders[][3] = {{SIGTERM, SIGINT, SIGHUP}, {SIGINT, SIGHUP, 0}, {SIGTERM, SIGHUP, 0}};
    int n = runs(20);
    for (const auto &order : orders) {
        std::string sequence;
        for (int sig : order)
            if (sig)
                sequence += std::string(sequence.empty() ? "" : ", then ") + strsignal(sig);
        int ok = 0;
        for (int i = 0; i < n; i++) {
            std::string run = run_name(sequence, i);
            if (!launch_hanging(run))
                return;
            for (int sig : order)
                if (sig) {
                    kill(game_.pid, sig);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            ok += ended_at_once_by(order[0], run);
        }
        std::cout << sequence << ": " << ok << " of " << n << " runs ended by the first\n";
    }
}

}  // namespace
