/*
 * Spaces presents evenly against the monotonic clock by keeping the time the next one is due. Each
 * call to pace_frame waits for that time, then moves it on by one frame, 14285714 ns at 70 a
 * second.
 */
#include "host/pacing.h"

#include <errno.h>
#include <time.h>

#include "host/breaks.h"

static long frame_nanoseconds = 1000000000L / 70;
static timespec next_present;
static bool pacing;

static bool later(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

static void advance(timespec& t, long nanoseconds)
{
    t.tv_nsec += nanoseconds;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        t.tv_sec++;
    }
}

void pace_at(int frames_per_second)
{
    frame_nanoseconds = 1000000000L / frames_per_second;
}

void pace_frame()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!pacing || later(now, next_present)) {
        // First frame, or more than a frame behind: start the count afresh
        // rather than rushing to catch up.
        next_present = now;
        pacing = true;
    } else {
        // The due time is absolute, so sleeping again after an unrelated signal does not lengthen
        // the wait.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_present, nullptr) == EINTR && !pending_break())
            ;
    }
    advance(next_present, frame_nanoseconds);
}

void stop_pacing()
{
    pacing = false;
}
