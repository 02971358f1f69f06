// The worker thread, the one thread beside the main thread: it waits in
// sigwait, woken by a real-time signal for each job posted, and the signals
// handed to it at start-up reach it the same way, so that one thread both
// draws and watches. Jobs are handed over under a mutex. Plain pthread
// objects with static initializers: nothing to destroy at exit while the
// worker still waits.
#include "worker/worker.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

static int thread_count = 1;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t job_finished = PTHREAD_COND_INITIALIZER;
static bool worker_started = false;
static pthread_t worker;
// What the worker waits for: the job signal and the signals handed to it.
static sigset_t waited;
static void (*on_signal)(int);
// Jobs posted and finished so far; the worker runs while they differ.
static unsigned long posted = 0, finished = 0;
static void (*job_fn)(void *, int);
static void *job_arg;

// Above the one the stop signals' code parks the main thread with.
static int job_signal() { return SIGRTMIN + 1; }

static void run_posted_jobs()
{
    pthread_mutex_lock(&lock);
    while (finished != posted) {
        void (*fn)(void *, int) = job_fn;
        void *arg = job_arg;
        pthread_mutex_unlock(&lock);
        fn(arg, 1);
        pthread_mutex_lock(&lock);
        finished++;
        pthread_cond_signal(&job_finished);
    }
    pthread_mutex_unlock(&lock);
}

static void *worker_main(void *)
{
    for (;;) {
        int sig;
        if (sigwait(&waited, &sig) != 0)
            continue;
        if (sig == job_signal())
            run_posted_jobs();
        else
            on_signal(sig);
    }
    return NULL;
}

// A forked child has no worker: it draws alone, and may start one of its own.
static void child_without_worker()
{
    worker_started = false;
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
    sigaddset(&waited, job_signal());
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

void pix_threads_split(void (*job)(void *arg, int band), void *arg)
{
    if (thread_count < 2) {
        job(arg, 0);
        job(arg, 1);
        return;
    }
    pthread_mutex_lock(&lock);
    job_fn = job;
    job_arg = arg;
    posted++;
    pthread_mutex_unlock(&lock);
    pthread_kill(worker, job_signal());
    job(arg, 0);
    pthread_mutex_lock(&lock);
    while (finished != posted)
        pthread_cond_wait(&job_finished, &lock);
    pthread_mutex_unlock(&lock);
}
