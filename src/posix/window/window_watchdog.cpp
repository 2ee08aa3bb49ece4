/*
 * A helper thread polls for a pending break and ends the process itself once ten checks in a row
 * have found one. Starting and stopping share one static record, whose lock guards the stopping
 * flag while the thread runs. Stopping wakes the thread and joins it.
 */
#include "window/window_watchdog.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/breaks.h"

static struct {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping;
} watchdog;

static sigset_t break_signals()
{
    sigset_t breaks;
    sigemptyset(&breaks);
    add_break_signals(breaks);
    return breaks;
}

static void watch()
{
    const auto check = std::chrono::milliseconds(break_check_milliseconds);
    const int checks_allowed = 10;
    int checks_since_break = 0;
    std::unique_lock<std::mutex> held(watchdog.lock);
    // False means the interval passed without a stop, so each pass is one check.
    while (!watchdog.wake.wait_for(held, check, [] { return watchdog.stopping; })) {
        checks_since_break = pending_break() ? checks_since_break + 1 : 0;
        if (checks_since_break >= checks_allowed) {
            sigset_t breaks = break_signals();
            // This thread inherited the breaks blocked.
            pthread_sigmask(SIG_UNBLOCK, &breaks, nullptr);
            end_by_pending_break();
            _exit(0);  // a break that ends the run normally
        }
    }
}

void start_watchdog()
{
    // The breaks go to the thread that acts on them, where they cut its
    // sleeps and waits short.
    sigset_t breaks = break_signals(), before;
    // A new thread inherits its creator's mask, so the block must precede it.
    pthread_sigmask(SIG_BLOCK, &breaks, &before);
    watchdog.stopping = false;
    watchdog.thread = std::thread(watch);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void stop_watchdog()
{
    // Joining a thread never started or already joined would throw.
    if (!watchdog.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> held(watchdog.lock);
        watchdog.stopping = true;
    }
    watchdog.wake.notify_one();
    watchdog.thread.join();
}
