// What a window's X connection does when something goes wrong under it: one
// line on stderr and the end of the run, never Xlib's own report of several
// lines.
#ifndef FLAG_POSIX_WINDOW_WINDOW_X_ERRORS_H
#define FLAG_POSIX_WINDOW_WINDOW_X_ERRORS_H

typedef struct _XDisplay Display;

// For every connection of the run. An error about `window` (another program
// destroyed it, or the host of a screensaver hack did) is told as its going.
void report_x_errors_in_one_line(unsigned long window);

// Errors are let pass while the window is given back, when it may be gone.
void ignore_x_errors();

#endif
