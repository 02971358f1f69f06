// The worker thread, the one thread beside the main thread. It waits in
// sigwait, for the signals handed to it at start-up and for SIGURG, the
// wake-up of a split: a standard signal sent to one thread, which the kernel
// never refuses (it sets the signal's bit, whatever the pending-signal limit),
// and whose default action elsewhere is to do nothing. Wake-ups may merge, or
// come late; neither costs a band, as the bands are claimed: the calling
// thread holds band 0 from the moment it posts the split, and band 1 goes to
// whichever thread claims it first, the worker once woken or the calling
// thread once band 0 is done. After a wake-up the worker watches for the
// next split for a while before it waits again, so that the splits of one
// tick need one wake-up, not one each. The calling thread waits only for a band the
// worker has claimed, which the worker is then running. Plain pthread objects
// with static initializers: nothing to destroy at exit while the worker still
// waits.
//
// Where other work keeps the processors busy, a worker that wakes late makes
// the calling thread wait for a band it would have finished sooner itself.
// So the worker runs as a batch thread, whose wake-up never preempts a
// running thread (it runs at once on an idle processor, else at a later
// scheduler tick, by when the calling thread has usually taken band 1), and
// it leaves band 1 alone once it wakes too late for the bands to end sooner
// side by side than one after the other.
#include "worker/worker.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

static int thread_count = 1;

static bool worker_started = false;
static pthread_t worker;
// What the worker waits for: the wake-up and the signals handed to it.
static sigset_t waited;
static void (*on_signal)(int);

static const int WAKE_UP = SIGURG;

// The latest split and its band 1: (split number << 1) | 1 once band 1 is
// claimed. Split 0 never runs, so its band counts as claimed from the start.
static std::atomic<uint64_t> claims(1);
// The job of the latest split: written before the split is posted, read by
// the worker only once it has claimed band 1, after which the split cannot
// end, and so the next cannot be posted, until the worker has finished.
static void (*job_fn)(void *, int);
static void *job_arg;
// The number (its low 32 bits) of the last split whose band 1 the worker
// finished, a futex word; and whether the calling thread sleeps on it.
static std::atomic<uint32_t> finished(0);
static std::atomic<bool> caller_sleeps(false);
static_assert(sizeof(finished) == sizeof(uint32_t), "a futex word is 32 bits");

// Tests only: a worker that the scheduler runs late.
static std::atomic<bool> held(false);
static pthread_mutex_t hold_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t hold_released = PTHREAD_COND_INITIALIZER;

static long futex(std::atomic<uint32_t> *word, int op, uint32_t value)
{
    return syscall(SYS_futex, (uint32_t *)word, op, value, nullptr, nullptr, 0);
}

static void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static void wait_while_held()
{
    if (!held.load())
        return;
    pthread_mutex_lock(&hold_lock);
    while (held.load())
        pthread_cond_wait(&hold_released, &hold_lock);
    pthread_mutex_unlock(&hold_lock);
}

static int64_t clock_ns(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// The processor time this thread has had; what band 1 took of the worker's,
// read by the caller once the band is finished.
static int64_t thread_cpu_ns()
{
    return clock_ns(CLOCK_THREAD_CPUTIME_ID);
}
static int64_t band1_cpu_ns = 0;

int64_t now_ns()
{
    return clock_ns(CLOCK_MONOTONIC);
}

// The last moment (CLOCK_MONOTONIC) at which claiming band 1 of the latest
// split still pays, set before the split is posted. A worker that reads it
// for a split that has ended meanwhile fails to claim that split anyway.
static std::atomic<int64_t> claim_by(INT64_MAX);

// Band 1 of the latest split, if it is still unclaimed.
static void take_band()
{
    wait_while_held();
    uint64_t seen = claims.load(std::memory_order_acquire);
    if (now_ns() > claim_by.load(std::memory_order_relaxed))
        return;
    while (!(seen & 1)) {
        if (claims.compare_exchange_weak(seen, seen | 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            int64_t cpu = thread_cpu_ns();
            job_fn(job_arg, 1);
            band1_cpu_ns = thread_cpu_ns() - cpu;
            finished.store((uint32_t)(seen >> 1));
            if (caller_sleeps.load())
                futex(&finished, FUTEX_WAKE_PRIVATE, 1);
            return;
        }
    }
}

// Whether the worker is watching for the next split, which then needs no
// wake-up: waking a sleeping thread on an idle processor takes tens of
// microseconds on a virtual machine, a split's band a few hundred.
static std::atomic<bool> worker_watches(false);
enum { WATCH_NS = 150000 };

// The splits of a tick come a few hundred microseconds apart or less: after
// a band the worker watches for the next for a while before it sleeps.
static void watch_for_splits()
{
    worker_watches.store(true);
    int64_t until = now_ns() + WATCH_NS;
    while (now_ns() < until) {
        if (!(claims.load(std::memory_order_acquire) & 1)) {
            take_band();
            until = now_ns() + WATCH_NS;
        }
        pause_briefly();
    }
    // The caller posts a split, then reads this; the worker clears this, then
    // (in take_band) reads the split: one of the two sees the other's write,
    // so a split is never left without a wake-up or a look.
    worker_watches.store(false);
}

static void *worker_main(void *)
{
    // Where this is refused, the wake-ups may preempt: it costs no band.
    struct sched_param batch = {};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    for (;;) {
        // Also on the way in: a split may have been posted before the worker
        // first ran.
        take_band();
        int sig;
        if (sigwait(&waited, &sig) == 0 && sig != WAKE_UP)
            on_signal(sig);
        else
            watch_for_splits();
    }
    return NULL;
}

// The worker is running band 1 of `split`: a short spin, as the bands of a
// split take about as long each, then asleep on the futex word.
static void wait_for_worker(uint32_t split)
{
    for (int spin = 0; spin < 2000; spin++) {
        if (finished.load(std::memory_order_acquire) == split)
            return;
        pause_briefly();
    }
    caller_sleeps.store(true);
    uint32_t seen;
    while ((seen = finished.load()) != split)
        futex(&finished, FUTEX_WAIT_PRIVATE, seen);
    caller_sleeps.store(false);
}

// A forked child has no worker: it draws alone, and may start one of its own.
static void child_without_worker()
{
    worker_started = false;
    worker_watches.store(false);
    thread_count = 1;
}

// Started with every signal blocked; it only ever takes what it waits for.
static bool start_worker(const sigset_t *signals, void (*handler)(int))
{
    static bool fork_handled = false;
    if (!fork_handled) {
        pthread_atfork(NULL, NULL, child_without_worker);
        fork_handled = true;
    }
    if (signals)
        waited = *signals;
    else
        sigemptyset(&waited);
    sigaddset(&waited, WAKE_UP);
    on_signal = handler;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    bool ok = pthread_create(&worker, NULL, worker_main, NULL) == 0;
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    if (ok)
        pthread_detach(worker);
    return ok;
}

bool pix_worker_start(const sigset_t *signals, void (*handler)(int))
{
    if (worker_started)
        return !signals; // it waits for what it was started with alone
    worker_started = start_worker(signals, handler);
    return worker_started;
}

void pix_worker_hold_for_tests(bool hold)
{
    pthread_mutex_lock(&hold_lock);
    held.store(hold);
    if (!hold)
        pthread_cond_broadcast(&hold_released);
    pthread_mutex_unlock(&hold_lock);
}

void pix_threads_set(int n)
{
    if (n >= 2)
        pix_worker_start(NULL, NULL);
    thread_count = n >= 2 && worker_started ? 2 : 1;
}

int pix_threads()
{
    return thread_count;
}

int pix_threads_for_this_process()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set) >= 2 ? 2 : 1;
}

// Where other work shares the processors, the worker may run late, or only
// while the caller does not (the scheduler may give this process one
// processor's time, whatever its threads): then a split costs more than
// drawing alone, and the passes are planned for one thread for a while, the
// while doubling each time it happens again.
enum { ALONE_FIRST = 16, ALONE_MOST = 1024 };
static int alone_for = 0, alone_next = ALONE_FIRST;
static bool judging = true;

void pix_threads_judge_for_tests(bool judge)
{
    judging = judge;
    alone_for = 0;
    alone_next = ALONE_FIRST;
}

// After a split that took `wall_ns`, its bands `busy_ns` of processor time
// together: whether running them side by side saved an eighth at least.
static void judge_split(int64_t wall_ns, int64_t busy_ns)
{
    if (!judging)
        return;
    if (wall_ns * 8 <= busy_ns * 7) {
        alone_next = ALONE_FIRST;
        return;
    }
    alone_for = alone_next;
    alone_next = alone_next * 2 < ALONE_MOST ? alone_next * 2 : ALONE_MOST;
}

// What band 0 of each kind of split (its job) last took of the calling
// thread's processor time. A worker that begins band 1 later than half of
// that after the split was posted would, running about as long, end it little
// sooner than the calling thread could, and perhaps later: it leaves the band.
enum { KINDS_KEPT = 8 };
static struct {
    void (*job)(void *, int);
    int64_t band0_ns;
} kinds[KINDS_KEPT];
static int kind_next = 0;

static int64_t *band0_taken(void (*job)(void *, int))
{
    for (int k = 0; k < KINDS_KEPT; k++)
        if (kinds[k].job == job)
            return &kinds[k].band0_ns;
    int k = kind_next;
    kind_next = (kind_next + 1) % KINDS_KEPT;
    kinds[k].job = job;
    kinds[k].band0_ns = -1; // not yet known: the worker claims however late
    return &kinds[k].band0_ns;
}

int pix_threads_planned()
{
    if (thread_count < 2)
        return 1;
    if (alone_for > 0) {
        alone_for--;
        return 1;
    }
    return 2;
}

void pix_threads_split(void (*job)(void *arg, int band), void *arg)
{
    if (thread_count < 2) {
        job(arg, 0);
        job(arg, 1);
        return;
    }
    int64_t start = now_ns(), own_cpu = thread_cpu_ns();
    int64_t *band0_ns = band0_taken(job);
    claim_by.store(judging && *band0_ns >= 0 ? start + *band0_ns / 2 : INT64_MAX,
                   std::memory_order_relaxed);
    job_fn = job;
    job_arg = arg;
    // The previous split's band 1 is claimed: its number + 1, unclaimed.
    uint64_t posted = claims.load(std::memory_order_relaxed) + 1;
    claims.store(posted);
    // Refused or merged, the wake-up costs nothing but the worker's help:
    // band 1 then stays unclaimed for this thread.
    if (!worker_watches.load())
        pthread_kill(worker, WAKE_UP);
    job(arg, 0);
    own_cpu = thread_cpu_ns() - own_cpu;
    *band0_ns = own_cpu;
    uint64_t expected = posted;
    if (claims.compare_exchange_strong(expected, posted | 1, std::memory_order_acq_rel)) {
        job(arg, 1);
        // Both bands here: nothing ran side by side.
        judge_split(1, 0);
    } else {
        wait_for_worker((uint32_t)(posted >> 1));
        judge_split(now_ns() - start, own_cpu + band1_cpu_ns);
    }
}
