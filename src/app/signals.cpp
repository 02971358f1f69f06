// The stop signals, from start-up through the loop to the end by the same
// signal, all taken by the worker thread, which waits for them between its
// drawing jobs.
#include "app/signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "app/segment.h"
#include "worker/worker.h"

static const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// No stop signal can come any more without ending the process at once.
static const int CLOSED = -1;

static bool ignored_at_start[3];
static sigset_t watched;      // the stop signals not ignored at start
static sigset_t mask_at_start;
static std::atomic<bool> catching(false);
static std::atomic<int> caught(0);
static pid_t game_pid;

// A shutdown that cannot finish (a display server that has stopped answering
// holds the library's last calls) must not hold the process: this long after
// the first stop signal recorded, it ends by that signal anyway.
static const long SHUTDOWN_MOST_NS = 500000000;
static int deadline_signal() { return SIGRTMIN + 2; }
static timer_t deadline;
static bool deadline_made = false;

static void set_action(int sig, void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// In a child that the library forks (the message box's program): the signals
// as this process found them, so that the child can be stopped as usual, and
// its end bound to the game's, so that no box outlives the game.
static void child_as_at_start()
{
    for (int i = 0; i < 3; i++)
        set_action(STOP_SIGNALS[i], ignored_at_start[i] ? SIG_IGN : SIG_DFL);
    pthread_sigmask(SIG_SETMASK, &mask_at_start, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The game may have ended before the binding was made.
    if (getppid() != game_pid)
        _exit(1);
}

// The process never goes on after a stop signal that it does not record: the
// segments are released first, as no shutdown of the library follows.
[[noreturn]] static void end_now(int sig)
{
    segments_release();
    end_by_signal(sig);
}

// On the worker, for each stop signal, and for the shutdown's deadline.
static void on_stop_signal(int sig)
{
    if (sig == deadline_signal()) {
        int first = caught.load();
        if (first > 0)
            end_now(first);
        return;
    }
    if (!catching.load())
        end_now(sig);
    int none = 0;
    if (!caught.compare_exchange_strong(none, sig))
        end_now(sig);
    if (deadline_made) {
        struct itimerspec once = {};
        once.it_value.tv_nsec = SHUTDOWN_MOST_NS;
        timer_settime(deadline, 0, &once, nullptr);
    }
}

void stop_signals_watch()
{
    game_pid = getpid();
    sigemptyset(&watched);
    int watching = 0;
    for (int i = 0; i < 3; i++) {
        struct sigaction old;
        sigaction(STOP_SIGNALS[i], nullptr, &old);
        ignored_at_start[i] = old.sa_handler == SIG_IGN;
        if (!ignored_at_start[i]) {
            sigaddset(&watched, STOP_SIGNALS[i]);
            watching++;
        }
    }
    // All three, the ignored ones too, until the library has set its
    // handlers and they are taken away again.
    sigset_t all;
    sigemptyset(&all);
    for (int s : STOP_SIGNALS)
        sigaddset(&all, s);
    // The deadline's signal too, which goes to the process and so to the
    // one thread that waits for it.
    if (watching) {
        struct sigevent ev = {};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = deadline_signal();
        deadline_made = timer_create(CLOCK_MONOTONIC, &ev, &deadline) == 0;
        if (deadline_made) {
            sigaddset(&all, deadline_signal());
            sigaddset(&watched, deadline_signal());
        }
    }
    pthread_sigmask(SIG_BLOCK, &all, &mask_at_start);
    pthread_atfork(nullptr, nullptr, child_as_at_start);
    // Threads started from here on, the library's among them, inherit the
    // mask; the worker waits for the signals. Without it they go back to the
    // default action rather than wait unseen.
    if (watching && !pix_worker_start(&watched, on_stop_signal))
        pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
}

void stop_signals_after_library_start()
{
    sigset_t ignored;
    sigemptyset(&ignored);
    for (int i = 0; i < 3; i++) {
        set_action(STOP_SIGNALS[i], ignored_at_start[i] ? SIG_IGN : SIG_DFL);
        if (ignored_at_start[i])
            sigaddset(&ignored, STOP_SIGNALS[i]);
    }
    // An ignored one that came meanwhile went with its new action.
    pthread_sigmask(SIG_UNBLOCK, &ignored, nullptr);
}

void stop_signals_catch()
{
    catching.store(true);
}

int stop_signal()
{
    int sig = caught.load();
    return sig > 0 ? sig : 0;
}

void stop_signals_end()
{
    int sig = caught.exchange(CLOSED);
    if (sig > 0)
        end_by_signal(sig);
}

void end_by_signal(int sig)
{
    set_action(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // To this thread alone, which now takes it: the default action ends the
    // whole process.
    raise(sig);
    // Not reached while the default action is to end the process.
    _exit(128 + sig);
}
