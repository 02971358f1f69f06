// The window's shared-memory segment on a shared machine: private to the
// game's user from the moment it exists, so that a process of another user
// that watches for it attaches nothing; gone after a SIGKILL at any moment of
// start-up; the library's drawing without shared memory where the display
// server cannot attach a private segment; and an early end that leaves alone
// the segment of another program that had the game's process id.
//
// TARVELLO_PROCESS_RUNS sets the repetitions (default 20 starts; the kills
// make five times as many).
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "window_harness.h"

namespace {

const std::vector<std::string> AS_NOBODY = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

struct SegmentRow {
    int id;
    unsigned mode;  // the permission bits
    pid_t creator;
    int attached;
};

// /proc/sysvipc/shm: key shmid perms size cpid lpid nattch ...
std::vector<SegmentRow> segment_rows()
{
    std::vector<SegmentRow> rows;
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        long long key, id, size, cpid, lpid, nattch;
        std::string perms;
        if (row >> key >> id >> perms >> size >> cpid >> lpid >> nattch)
            rows.push_back({(int)id, (unsigned)std::stoul(perms, nullptr, 8) & 0777u, (pid_t)cpid,
                            (int)nattch});
    }
    return rows;
}

// A process of user nobody that attaches, read-only, every segment it sees
// appear, and writes "id creator" to `out` for each one it could attach.
pid_t start_poller(const std::string &out)
{
    std::set<int> before;
    for (const SegmentRow &r : segment_rows())
        before.insert(r.id);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Opened first: the scratch folder is the test user's alone.
        FILE *f = fopen(out.c_str(), "w");
        if (!f || setgroups(0, nullptr) != 0 || setregid(65534, 65534) != 0 ||
            setreuid(65534, 65534) != 0)
            _exit(2);
        std::set<int> tried;
        for (;;) {
            for (const SegmentRow &r : segment_rows()) {
                if (before.count(r.id) || tried.count(r.id))
                    continue;
                void *at = shmat(r.id, nullptr, SHM_RDONLY);
                // Tried again on the next pass until it attaches or goes: its
                // rights may change after it appears.
                if (at != (void *)-1) {
                    tried.insert(r.id);
                    fprintf(f, "%d %d\n", r.id, (int)r.creator);
                    fflush(f);
                    shmdt(at);
                }
            }
        }
    }
    return pid;
}

// Ends the poller however the test leaves.
struct Poller {
    pid_t pid;
    ~Poller()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

class Privacy : public GameWindow {};

TEST_F(Privacy, AnotherUserAttachesNoneOfTheGamesSegmentsWhichAreMode600FromTheirFirstSight)
{
    std::string seen_file = dir_ + "/attached";
    Poller poller{start_poller(seen_file)};
    ASSERT_GT(poller.pid, 0);
    // The poller at work: it attaches a segment open to everyone.
    int open_one = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0666);
    ASSERT_GE(open_one, 0);
    bool poller_works = poll_until([&] {
        return read_file(seen_file).find(std::to_string(open_one) + " ") != std::string::npos;
    }, 5.0);
    shmctl(open_one, IPC_RMID, nullptr);
    ASSERT_TRUE(poller_works) << "the other user's poller attached nothing";
    int n = process_runs(20), attached = 0, shared = 0;
    for (int i = 0; i < n; i++) {
        std::string run = "start " + std::to_string(i);
        launch(false);
        // Every sight of the game's segments until its window is up.
        std::set<unsigned> modes;
        bool up = poll_until(
            [&] {
                for (const SegmentRow &r : segment_rows())
                    if (r.creator == game_.pid)
                        modes.insert(r.mode);
                return find_window() || game_.wait(0);
            },
            10.0);
        ASSERT_TRUE(up && window_) << run << ": no window";
        // The display server holds it too: the window is drawn through it.
        bool by_both = poll_until([&] {
            for (const SegmentRow &r : segment_rows())
                if (r.creator == game_.pid && r.attached == 2) {
                    modes.insert(r.mode);
                    return true;
                }
            return false;
        }, 3.0);
        shared += by_both;
        EXPECT_EQ(modes, std::set<unsigned>({0600})) << run;
        ASSERT_TRUE(escape_ends_with_status_0()) << run;
    }
    std::istringstream lines(read_file(seen_file));
    int id, creator;
    while (lines >> id >> creator)
        for (pid_t game : spawned_pids())
            attached += creator == game;
    EXPECT_EQ(attached, 0) << "segments of the game attached by another user";
    EXPECT_EQ(shared, n) << "runs whose segment the server held as well";
    std::cout << n << " starts: the poller attached " << attached
              << " of the game's segments; the server held the segment in " << shared << "\n";
}

TEST_F(Privacy, ASigkillAtAnyMomentOfStartUpLeavesNoSegment)
{
    int n = 5 * process_runs(20), left = 0;
    uint32_t rng = 2463534242u;
    for (int i = 0; i < n; i++) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        launch(false);
        std::this_thread::sleep_for(std::chrono::microseconds(rng % 300000));
        kill(game_.pid, SIGKILL);
        game_.wait(10);
        ::testing::AssertionResult gone = no_segment_left_by({game_.pid});
        left += !gone;
        EXPECT_TRUE(gone) << "kill " << i;
    }
    std::cout << n << " kills over the first 300 ms: " << left << " left a segment\n";
}

// A display server of another user cannot attach a segment that only the
// game's user may use: the game draws without shared memory.
class ServerOfAnotherUser : public GameWindow {
protected:
    ServerOfAnotherUser() { want_display_ = false; }
};

TEST_F(ServerOfAnotherUser, TheGamePlaysWithoutSharedMemory)
{
    ASSERT_TRUE(display_.start(dir_ + "/xvfb.log", AS_NOBODY)) << read_file(dir_ + "/xvfb.log");
    launch();
    if (HasFatalFailure())
        return;
    for (const SegmentRow &r : segment_rows())
        EXPECT_NE(r.creator, game_.pid) << "segment " << r.id;
    // The window is drawn: a bullet's streak fired at the cross-hair.
    button(1, true);
    EXPECT_TRUE(wait_frame([](const Picture &f) {
        for (const Rgb &c : f.px)
            if (is_yellow(c))
                return true;
        return false;
    })) << "no streak drawn";
    button(1, false);
    EXPECT_TRUE(escape_ends_with_status_0()) << read_file(dir_ + "/game.err");
}

// In a process-id namespace of its own, a program that runs as process 5000
// makes a segment and ends; the game, started next as process 5000, is stopped
// during start-up. The segment is still there afterwards.
TEST_F(Privacy, AnEarlyEndLeavesTheSegmentOfAnEarlierProcessWithTheSameIdAlone)
{
    std::string script = dir_ + "/reuse.sh";
    std::ofstream(script)
        << "cd '" << run_dir_ << "'\n"
        << "echo 4999 > /proc/sys/kernel/ns_last_pid || exit 90\n"
        << "python3 -c 'import ctypes, os; print(os.getpid(), "
           "ctypes.CDLL(None).shmget(0, 4096, 0o1600))' > '"
        << dir_ << "/other' || exit 91\n"
        << "echo 4999 > /proc/sys/kernel/ns_last_pid\n"
        << "'" << TARVELLO_GAME << "' & game=$!\n"
        << "sleep 0.01; kill -TERM $game; wait $game; echo $game $? > '" << dir_ << "/game'\n";
    Child c = spawn({"unshare", "--pid", "--fork", "--mount-proc", "bash", script}, "",
                    {"DISPLAY=" + display_.name()}, dir_ + "/reuse.out", dir_ + "/reuse.err");
    ASSERT_TRUE(c.wait(20)) << "the namespace's script did not end";
    ASSERT_EQ(c.result().code, 0) << read_file(dir_ + "/reuse.err");
    int other_pid = 0, other_id = -1, game_pid = 0, game_status = 0;
    std::istringstream(read_file(dir_ + "/other")) >> other_pid >> other_id;
    std::istringstream(read_file(dir_ + "/game")) >> game_pid >> game_status;
    ASSERT_GE(other_id, 0) << "no segment made";
    struct shmid_ds ds;
    bool still_there = shmctl(other_id, IPC_STAT, &ds) == 0;
    shmctl(other_id, IPC_RMID, nullptr);
    ASSERT_EQ(other_pid, 5000);
    ASSERT_EQ(game_pid, 5000);
    EXPECT_EQ(game_status, 128 + SIGTERM) << "the game's end";
    EXPECT_TRUE(still_there) << "the other program's segment was removed";
}

}  // namespace
