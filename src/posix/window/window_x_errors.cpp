#include "window/window_x_errors.h"

#include <stdio.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

static unsigned long watched_window;

// Xlib's own handler prints several lines and exits; a lost X server is one
// line and the end of the run.
static int lost_x_server(Display*)
{
    fputs("flag: lost the connection to the X server\n", stderr);
    _exit(1);
}

// An error handler may make no requests of the server, so the run ends here:
// the server takes the window away with the connection.
static int refused_request(Display* x, XErrorEvent* error)
{
    // The keyboard asked for a window that was unmapped again before the
    // request arrived: it goes to the window when it is next shown.
    if (error->request_code == X_SetInputFocus && error->error_code == BadMatch)
        return 0;
    bool window_gone = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                       error->resourceid == watched_window;
    if (window_gone) {
        fprintf(stderr, "flag: the window 0x%lx is gone\n", watched_window);
    } else {
        char text[128];
        XGetErrorText(x, error->error_code, text, sizeof text);
        fprintf(stderr, "flag: the X server refused a request: %s\n", text);
    }
    _exit(1);
}

static int no_report(Display*, XErrorEvent*)
{
    return 0;
}

void report_x_errors_in_one_line(unsigned long window)
{
    watched_window = window;
    XSetIOErrorHandler(lost_x_server);
    XSetErrorHandler(refused_request);
}

void ignore_x_errors()
{
    XSetErrorHandler(no_report);
}
