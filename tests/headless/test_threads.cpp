// The thread count: one thread where the process may use only one processor,
// two otherwise; a count set is the count the drawing passes use.
#include <pthread.h>
#include <sched.h>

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

// Each band runs once per split, on its own thread where two are set.
TEST(Threads, ASplitRunsEachBandOnceWithEitherCount)
{
    for (int n : {1, 2, 2, 1}) {
        pix_threads_set(n);
        struct Seen {
            int runs[2];
            pthread_t thread[2];
        } seen = {{0, 0}, {}};
        for (int rep = 0; rep < 100; rep++) {
            auto job = [&](int band) {
                seen.runs[band]++;
                seen.thread[band] = pthread_self();
            };
            pix_threads_split_each(job);
        }
        EXPECT_EQ(seen.runs[0], 100);
        EXPECT_EQ(seen.runs[1], 100);
        EXPECT_TRUE(pthread_equal(seen.thread[0], pthread_self()));
        EXPECT_EQ(pthread_equal(seen.thread[1], pthread_self()) != 0, n == 1) << n << " threads";
    }
    pix_threads_set(1);
}

} // namespace
