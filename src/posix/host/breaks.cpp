/*
 * The handler that catch_breaks installs does no more than store the signal's number; code that
 * waits polls pending_break and leaves by itself. At the end, end_by_pending_break puts the
 * default actions back and raises the stored signal, so the parent process sees a death by that
 * signal.
 */
#include "host/breaks.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

static const int break_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static volatile sig_atomic_t break_signal;
static int normal_end_signal;

void add_break_signals(sigset_t& signals)
{
    for (int signal_number : break_signals)
        sigaddset(&signals, signal_number);
}

static void note_break(int signal_number)
{
    break_signal = signal_number;
}

static void end_at_once(int)
{
    _exit(0);
}

void end_at_once_on(int signal_number)
{
    struct sigaction action, before;
    memset(&action, 0, sizeof action);
    action.sa_handler = end_at_once;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, nullptr, &before);
    if (before.sa_handler != SIG_IGN)
        sigaction(signal_number, &action, nullptr);
}

void catch_breaks()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = note_break;
    sigemptyset(&action.sa_mask);
    for (int signal_number : break_signals) {
        struct sigaction before;
        sigaction(signal_number, nullptr, &before);
        if (before.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

int pending_break()
{
    return break_signal;
}

void request_break(int signal_number)
{
    // A break already noted is kept, so the run ends by that signal and not by the requested one.
    if (!break_signal)
        break_signal = signal_number;
}

void end_normally_on(int signal_number)
{
    normal_end_signal = signal_number;
}

void end_by_pending_break()
{
    for (int signal_number : break_signals) {
        struct sigaction now;
        sigaction(signal_number, nullptr, &now);
        // Signals left ignored do not have this handler, so they are not reset.
        if (now.sa_handler == note_break)
            signal(signal_number, SIG_DFL);
    }
    // For the normal-end signal nothing is raised: this returns and the caller's own exit status
    // stands.
    if (break_signal && break_signal != normal_end_signal)
        raise(break_signal);
}
