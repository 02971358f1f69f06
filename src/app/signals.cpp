// The stop signals, from start-up through the loop to the end by the same
// signal.
#include "app/signals.h"

#include <signal.h>
#include <unistd.h>

static const int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Set by the handler, read by the loop; the library's threads block every
// signal, so the handler runs on the main thread.
static volatile sig_atomic_t caught = 0;
static bool ignored_at_start[3];

static void set_action(int sig, void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int s : STOP_SIGNALS)
        sigaddset(&sa.sa_mask, s);
    // Interrupted calls of the library and of Xlib carry on.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

static void set_mask(int how)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : STOP_SIGNALS)
        sigaddset(&set, s);
    sigprocmask(how, &set, nullptr);
}

static void on_stop_signal(int sig)
{
    if (caught) {
        // Asked again while stopping: it stays pending until this handler
        // returns, then takes its default action.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    caught = sig;
}

void stop_signals_hold()
{
    for (int i = 0; i < 3; i++) {
        struct sigaction old;
        sigaction(STOP_SIGNALS[i], nullptr, &old);
        ignored_at_start[i] = old.sa_handler == SIG_IGN;
    }
    set_mask(SIG_BLOCK);
}

void stop_signals_default()
{
    for (int i = 0; i < 3; i++)
        set_action(STOP_SIGNALS[i], ignored_at_start[i] ? SIG_IGN : SIG_DFL);
    set_mask(SIG_UNBLOCK);
}

void stop_signals_catch()
{
    for (int i = 0; i < 3; i++)
        if (!ignored_at_start[i])
            set_action(STOP_SIGNALS[i], on_stop_signal);
}

int stop_signal()
{
    return caught;
}

void end_by_signal(int sig)
{
    set_action(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), sig);
    // Not reached while the default action is to end the process.
    _exit(128 + sig);
}
