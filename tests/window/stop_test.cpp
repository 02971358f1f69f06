// Stop signals where the game cannot end the usual way: with the display
// server stopped (SIGSTOP) during play, SIGTERM, SIGINT and SIGHUP each end
// the game by that signal within a second, and the server, resumed, finds
// nothing of the game's left; with the fatal message box up (the real
// xmessage), the box ends with the game.
//
// TARVELLO_PROCESS_RUNS sets the runs of each signal (default 5).
#include <dirent.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

std::string how(const ExitResult &r)
{
    if (!r.exited)
        return "still running";
    return r.signalled ? std::string("killed by ") + strsignal(r.code)
                       : "status " + std::to_string(r.code);
}

// The pids whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> kids;
    DIR *d = opendir("/proc");
    while (dirent *e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        int ppid = 0;
        char state = 0;
        if (close != std::string::npos &&
            sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            kids.push_back(pid);
    }
    if (d)
        closedir(d);
    return kids;
}

// Gone, or a zombie that nobody has reaped yet.
bool process_gone(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

class StoppedServer : public GameWindow {};

TEST_F(StoppedServer, AStopSignalEndsTheGameByThatSignalWithinASecond)
{
    int n = process_runs(5);
    for (int sig : STOP_SIGNALS) {
        int ok = 0;
        for (int i = 0; i < n; i++) {
            std::string run = std::string(strsignal(sig)) + " run " + std::to_string(i);
            launch();
            if (HasFatalFailure())
                return;
            kill(display_.pid(), SIGSTOP);
            // Frames pile up unread until the game's writes to the server block.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            double sent = now_seconds();
            kill(game_.pid, sig);
            bool ended = game_.wait(1.0);
            double took = now_seconds() - sent;
            if (!ended)
                game_.wait(10);
            ExitResult r = game_.result();
            kill(display_.pid(), SIGCONT);
            bool right = ended && r.signalled && r.code == sig;
            EXPECT_TRUE(right) << run << ": " << how(r) << " " << took << " s after the signal";
            // The resumed server drops the game's window and its segment.
            EXPECT_TRUE(poll_until([&] { return !find_window(); }, 5.0)) << run << ": window left";
            EXPECT_TRUE(no_segment_left_by({game_.pid})) << run;
            ok += right;
            if (!game_.reaped)
                game_.stop();
        }
        std::cout << strsignal(sig) << ": " << ok << " of " << n
                  << " runs ended by it within a second with the server stopped\n";
    }
}

class MessageBox : public GameWindow {};

TEST_F(MessageBox, AStopSignalEndsTheBoxWithTheGame)
{
    // The real program, not the recording stub; an empty wall image.
    fs::remove(dir_ + "/bin/xmessage");
    std::ofstream(run_dir_ + "/wall.bmp", std::ios::trunc);
    int n = process_runs(5);
    for (int sig : STOP_SIGNALS) {
        int ok = 0;
        for (int i = 0; i < n; i++) {
            std::string run = std::string(strsignal(sig)) + " run " + std::to_string(i);
            launch(false);
            std::vector<pid_t> boxes;
            ASSERT_TRUE(poll_until([&] { return !(boxes = children_of(game_.pid)).empty(); }))
                << run << ": no message box; stderr: " << read_file(dir_ + "/game.err");
            // Its window up.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(game_.pid, sig);
            ASSERT_TRUE(game_.wait(5)) << run << ": the game still runs";
            ExitResult r = game_.result();
            EXPECT_TRUE(r.signalled && r.code == sig) << run << ": " << how(r);
            bool gone = poll_until([&] {
                for (pid_t box : boxes)
                    if (!process_gone(box))
                        return false;
                return true;
            }, 2.0);
            EXPECT_TRUE(gone) << run << ": the message box outlived the game";
            for (pid_t box : boxes)
                if (!gone)
                    kill(box, SIGKILL);
            ok += gone && r.signalled && r.code == sig;
        }
        std::cout << strsignal(sig) << ": " << ok << " of " << n
                  << " runs ended the game by it and the box with it\n";
    }
}

}  // namespace
