// Breaks: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run through the normal
// shutdown steps, after which the process ends by that same signal. Those
// ignored at the start stay ignored.
#ifndef FLAG_POSIX_HOST_BREAKS_H
#define FLAG_POSIX_HOST_BREAKS_H

#include <signal.h>

// How long a wait goes at most before it looks for a break again.
const int break_check_milliseconds = 100;

// Adds the signals of a break to `signals`.
void add_break_signals(sigset_t& signals);

void catch_breaks();

// The signal of a break waiting to end the run, or 0. Whatever waits checks it.
int pending_break();

// Ends the run as that signal would, as when the terminal goes away.
void request_break(int signal_number);

// Until catch_breaks, this signal ends the run at once with status 0: before
// a display opens there is nothing to give back. Ignored at the start, it
// stays ignored.
void end_at_once_on(int signal_number);

// A break by this signal ends the run with status 0, as the hosts of
// screensaver hacks expect of the signal they end them with.
void end_normally_on(int signal_number);

// Once the screen is given back: the default actions again for those caught,
// and the end by the pending break if there is one.
void end_by_pending_break();

#endif
