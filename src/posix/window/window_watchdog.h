// A break is acted on between frames; while the window system does not answer
// (an X server stopped or hung) the run would wait with it for good. The
// watchdog ends such a run a second after the break, as the break would.
#ifndef FLAG_POSIX_WINDOW_WINDOW_WATCHDOG_H
#define FLAG_POSIX_WINDOW_WINDOW_WATCHDOG_H

void start_watchdog();
void stop_watchdog();

#endif
