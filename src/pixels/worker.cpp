// The worker thread: one job at a time, handed over under a mutex; between
// jobs it sleeps on a condition variable. Plain pthread objects with static
// initializers: nothing to destroy at exit while the worker still waits.
#include "pixels/worker.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

static int thread_count = 1;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t job_posted = PTHREAD_COND_INITIALIZER;
static pthread_cond_t job_finished = PTHREAD_COND_INITIALIZER;
static bool worker_started = false;
// Jobs posted and finished so far; the worker runs while they differ.
static unsigned long posted = 0, finished = 0;
static void (*job_fn)(void *, int);
static void *job_arg;

static void *worker_main(void *)
{
    pthread_mutex_lock(&lock);
    for (;;) {
        while (finished == posted)
            pthread_cond_wait(&job_posted, &lock);
        void (*fn)(void *, int) = job_fn;
        void *arg = job_arg;
        pthread_mutex_unlock(&lock);
        fn(arg, 1);
        pthread_mutex_lock(&lock);
        finished++;
        pthread_cond_signal(&job_finished);
    }
    return NULL;
}

// Started with every signal blocked, so that the stop signals keep going to
// the threads that were there before it.
static bool start_worker()
{
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    bool ok = pthread_create(&t, NULL, worker_main, NULL) == 0;
    pthread_sigmask(SIG_SETMASK, &old, NULL);
    if (ok)
        pthread_detach(t);
    return ok;
}

void pix_threads_set(int n)
{
    if (n >= 2 && !worker_started)
        worker_started = start_worker();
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
    pthread_cond_signal(&job_posted);
    pthread_mutex_unlock(&lock);
    job(arg, 0);
    pthread_mutex_lock(&lock);
    while (finished != posted)
        pthread_cond_wait(&job_finished, &lock);
    pthread_mutex_unlock(&lock);
}
