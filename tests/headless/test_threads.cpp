// The thread count: one thread where the process may use only one processor,
// two otherwise; a count set is the count the drawing passes use. The split:
// each band once, never held back by a worker that is late, and a worker that
// is woken whatever the signal queue's limit.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "harness.h"

#include "worker/worker.h"

namespace {

// Sets the calling thread's processors for the test's length.
class Affinity : public ::testing::Test {
protected:
    cpu_set_t saved;
    void SetUp() override { ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0); }
    void TearDown() override
    {
        sched_setaffinity(0, sizeof saved, &saved);
        pix_threads_set(1);
    }
    static void only(int first, int count)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = first; c < first + count; c++)
            CPU_SET(c, &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    }
};

TEST_F(Affinity, OneProcessorGivesOneThreadAndTwoGiveTwo)
{
    int cpus = CPU_COUNT(&saved);
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        first++;
    only(first, 1);
    EXPECT_EQ(pix_threads_for_this_process(), 1);
    if (cpus < 2 || !CPU_ISSET(first + 1, &saved))
        GTEST_SKIP() << "fewer than two neighbouring processors to try two on";
    only(first, 2);
    EXPECT_EQ(pix_threads_for_this_process(), 2);
}

TEST(Threads, TheCountSetIsTheCountUsedAndOnlyOneOrTwo)
{
    const struct {
        int asked, got;
    } cases[] = {{2, 2}, {1, 1}, {0, 1}, {-3, 1}, {7, 2}, {2, 2}, {1, 1}};
    for (const auto &c : cases) {
        pix_threads_set(c.asked);
        EXPECT_EQ(pix_threads(), c.got) << "asked for " << c.asked;
    }
}

// Records which thread ran each band of a split, and lets band 0 wait, for
// at most five seconds, until band 1 has begun elsewhere: only a worker that
// was woken and took the band can begin it while band 0 still runs.
struct Bands {
    std::atomic<int> runs[2] = {{0}, {0}};
    std::atomic<bool> band1_began{false}, band1_done{false};
    pthread_t thread[2] = {};
    bool band0_waits = false;
    bool band1_seen_elsewhere = false;

    void operator()(int band)
    {
        thread[band] = pthread_self();
        if (band == 1) {
            band1_began.store(true);
            // Long enough that a split which did not wait for it would end first.
            usleep(20000);
            band1_done.store(true);
        } else if (band0_waits) {
            for (int ms = 0; ms < 5000 && !band1_began.load(); ms++)
                usleep(1000);
            band1_seen_elsewhere = band1_began.load();
        }
        runs[band]++;
    }
};

// Each band runs once per split, band 0 on the calling thread; with one
// thread set band 1 too, with two the split returns only once band 1 is done,
// wherever it ran.
TEST(Threads, ASplitRunsEachBandOnceAndReturnsWhenBothAreDone)
{
    for (int n : {1, 2, 2, 1}) {
        pix_threads_set(n);
        for (int rep = 0; rep < 20; rep++) {
            Bands bands;
            pix_threads_split_each(bands);
            ASSERT_EQ(bands.runs[0].load(), 1) << n << " threads";
            ASSERT_EQ(bands.runs[1].load(), 1) << n << " threads";
            ASSERT_TRUE(bands.band1_done.load()) << n << " threads";
            EXPECT_TRUE(pthread_equal(bands.thread[0], pthread_self()));
            if (n == 1) {
                EXPECT_TRUE(pthread_equal(bands.thread[1], pthread_self()));
            }
        }
    }
    pix_threads_set(1);
}

// The hand-off itself, whatever the splits before took: a test's band 0 may
// run far longer than the same job's last one did, which in the game would
// leave band 1 to the calling thread.
struct NotJudged {
    NotJudged() { pix_threads_judge_for_tests(false); }
    ~NotJudged() { pix_threads_judge_for_tests(true); }
};

// With two threads the worker takes band 1 while band 0 runs, and the split
// waits for it to finish.
TEST(Threads, TheWorkerTakesBandOneWhileBandZeroRuns)
{
    NotJudged hand_off;
    pix_threads_set(2);
    for (int rep = 0; rep < 5; rep++) {
        Bands bands;
        bands.band0_waits = true;
        pix_threads_split_each(bands);
        EXPECT_TRUE(bands.band1_seen_elsewhere) << "the worker never began band 1";
        EXPECT_FALSE(pthread_equal(bands.thread[1], pthread_self()));
        EXPECT_TRUE(bands.band1_done.load());
        EXPECT_EQ(bands.runs[1].load(), 1);
    }
    pix_threads_set(1);
}

// A worker that is late (held before it claims anything) holds no split back:
// the calling thread runs both bands and returns. Once it runs again it takes
// nothing of the splits that have ended, and takes band 1 of the next.
TEST(Threads, ALateWorkerHoldsNoSplitBackAndHelpsAgainAfterwards)
{
    NotJudged hand_off;
    pix_threads_set(2);
    pix_worker_hold_for_tests(true);
    for (int rep = 0; rep < 20; rep++) {
        Bands bands;
        pix_threads_split_each(bands);
        ASSERT_EQ(bands.runs[0].load(), 1);
        ASSERT_EQ(bands.runs[1].load(), 1);
        EXPECT_TRUE(pthread_equal(bands.thread[1], pthread_self()))
            << "band 1 ran on a worker that was held";
    }
    pix_worker_hold_for_tests(false);
    Bands bands;
    bands.band0_waits = true;
    pix_threads_split_each(bands);
    EXPECT_TRUE(bands.band1_seen_elsewhere) << "the worker did not help again";
    EXPECT_EQ(bands.runs[1].load(), 1);
    pix_threads_set(1);
}

// A split whose band 1 the worker never ran plans the next passes for one
// thread, for a while; then two again.
TEST(Threads, ASplitThatRanAloneIsPlannedAloneForAWhile)
{
    pix_threads_judge_for_tests(true); // nothing left of the tests before
    pix_threads_set(2);
    EXPECT_EQ(pix_threads_planned(), 2);
    pix_worker_hold_for_tests(true);
    Bands bands;
    pix_threads_split_each(bands);
    pix_worker_hold_for_tests(false);
    int alone = 0;
    while (alone < 100000 && pix_threads_planned() == 1)
        alone++;
    EXPECT_GT(alone, 0);
    EXPECT_LT(alone, 100000);
    EXPECT_EQ(pix_threads_planned(), 2);
    // Without the judging, nothing is planned alone.
    pix_threads_judge_for_tests(false);
    pix_worker_hold_for_tests(true);
    Bands again;
    pix_threads_split_each(again);
    pix_worker_hold_for_tests(false);
    EXPECT_EQ(pix_threads_planned(), 2);
    pix_threads_judge_for_tests(true);
    pix_threads_set(1);
}

// Band 0 spins for `spin_ms` of its thread's processor time; or lets a held
// worker go `release_ms` after it began; then watches for band 1 to begin
// elsewhere for up to `watch_ms`.
struct Paced {
    int spin_ms = 0, release_ms = -1, watch_ms = 0;
    std::atomic<bool> band1_began{false};
    pthread_t band1_thread = {};
    bool band1_seen_elsewhere = false;

    static int64_t processor_ns()
    {
        struct timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
    }
    void operator()(int band)
    {
        if (band == 1) {
            band1_thread = pthread_self();
            band1_began.store(true);
            return;
        }
        for (int64_t end = processor_ns() + spin_ms * 1000000LL; processor_ns() < end;) {
        }
        if (release_ms >= 0) {
            usleep(release_ms * 1000);
            pix_worker_hold_for_tests(false);
        }
        for (int ms = 0; ms < watch_ms && !band1_began.load(); ms++)
            usleep(1000);
        band1_seen_elsewhere = band1_began.load();
    }
};

// A worker that comes to a split later than half of what the same job's band
// 0 took last time leaves band 1 to the calling thread, which ends it about
// as soon; one that comes sooner takes it.
TEST(Threads, AWorkerTooLateForBandOneLeavesItToTheCallingThread)
{
    pix_threads_judge_for_tests(true);
    pix_threads_set(2);
    Paced first;
    first.spin_ms = 200;
    pix_threads_split_each(first);
    pix_worker_hold_for_tests(true);
    Paced late;
    late.release_ms = 150;
    late.watch_ms = 100;
    pix_threads_split_each(late);
    pix_worker_hold_for_tests(false);
    EXPECT_FALSE(late.band1_seen_elsewhere) << "a worker 150 ms late took band 1";
    EXPECT_TRUE(pthread_equal(late.band1_thread, pthread_self()));

    Paced again;
    again.spin_ms = 200;
    pix_threads_split_each(again);
    Paced in_time;
    in_time.watch_ms = 5000;
    pix_threads_split_each(in_time);
    EXPECT_TRUE(in_time.band1_seen_elsewhere) << "the worker never began band 1";
    EXPECT_FALSE(pthread_equal(in_time.band1_thread, pthread_self()));
    pix_threads_set(1);
}

// Where no signal may be queued (RLIMIT_SIGPENDING at 0, as when the user's
// quota is used up), the worker is still woken and a split still ends. In a
// forked copy, which starts a worker of its own; an alarm ends a copy that
// hangs.
TEST(Threads, TheWorkerIsWokenWhereNoSignalMayBeQueued)
{
    fflush(NULL);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20);
        struct rlimit none = {0, 0};
        if (setrlimit(RLIMIT_SIGPENDING, &none) != 0)
            _exit(3);
        NotJudged hand_off;
        pix_threads_set(2);
        if (pix_threads() != 2)
            _exit(4);
        // Asleep, so that only a wake-up can bring it to the next split.
        Bands first;
        pix_threads_split_each(first);
        usleep(200000);
        Bands bands;
        bands.band0_waits = true;
        pix_threads_split_each(bands);
        _exit(bands.runs[1].load() == 1 && bands.band1_seen_elsewhere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the copy hung and was ended by signal "
                                      << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the worker never began band 1; 3, 4: not set up";
}

} // namespace
