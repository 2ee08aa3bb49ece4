// Drawing into a window that another program owns, as the hosts of
// screensaver hacks ask: the window named by --window-id or the host's
// XSCREENSAVER_WINDOW, or the root window. The picture is laid out as in the
// program's own window, at the window's size as X reports it; keys are the
// host's, and the host ends the run with SIGTERM.
//
// Plain Xlib rather than SDL: SDL does not notice a foreign window being
// resized, and its X11 error path can hang when the window goes mid-frame.
#include <stdint.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <poll.h>
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "host/breaks.h"
#include "display.h"
#include "host/failure.h"
#include "host/pacing.h"
#include "window/window_frame.h"
#include "window/window_watchdog.h"
#include "window/window_x_errors.h"

static struct screensaver_state {
    Display* x;
    Window target;
    Visual* visual;
    int depth;
    int width, height;  // the window's size, as X last reported it
    GC gc;
    XImage* image;
    XShmSegmentInfo segment;
    bool shared;
} hack;

static bool attach_refused;

static int note_attach_refused(Display*, XErrorEvent*)
{
    attach_refused = true;
    return 0;
}

static void release_image()
{
    if (!hack.image)
        return;
    if (hack.shared) {
        XShmDetach(hack.x, &hack.segment);
        XSync(hack.x, False);
        shmdt(hack.segment.shmaddr);
        hack.image->data = nullptr;
    }
    XDestroyImage(hack.image);  // and the pixels, where they are not shared
    hack.image = nullptr;
}

// A server on another machine cannot attach the memory; it says so with an
// error.
static bool make_shared_image(int width, int height)
{
    hack.image = XShmCreateImage(hack.x, hack.visual, hack.depth, ZPixmap, nullptr, &hack.segment, width, height);
    if (!hack.image)
        return false;
    hack.segment.shmid = shmget(IPC_PRIVATE, (size_t)hack.image->bytes_per_line * height, IPC_CREAT | 0600);
    void* memory = hack.segment.shmid < 0 ? (void*)-1 : shmat(hack.segment.shmid, nullptr, 0);
    if (memory != (void*)-1) {
        hack.segment.shmaddr = hack.image->data = (char*)memory;
        hack.segment.readOnly = False;
        attach_refused = false;
        XErrorHandler before = XSetErrorHandler(note_attach_refused);
        XShmAttach(hack.x, &hack.segment);
        XSync(hack.x, False);
        XSetErrorHandler(before);
    }
    if (hack.segment.shmid >= 0)
        shmctl(hack.segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    if (memory != (void*)-1 && !attach_refused)
        return true;
    if (memory != (void*)-1)
        shmdt(memory);
    hack.image->data = nullptr;
    XDestroyImage(hack.image);
    hack.image = nullptr;
    return false;
}

// The screen's pixels, in memory shared with the server where it can attach
// it, else sent with each frame.
static window_pixels make_pixels(int width, int height)
{
    release_image();
    hack.shared = XShmQueryExtension(hack.x) && make_shared_image(width, height);
    if (!hack.shared) {
        char* pixels = (char*)calloc((size_t)width * height, 4);
        hack.image = pixels ? XCreateImage(hack.x, hack.visual, hack.depth, ZPixmap, 0, pixels, width, height, 32, 0)
                            : nullptr;
        if (!hack.image) {
            free(pixels);
            fail("cannot draw the picture: out of memory");
        }
    }
    return {(uint32_t*)hack.image->data, hack.image->bytes_per_line};
}

// Done with the pixels before the next frame writes them; an error about the
// window comes back here.
static void show(const screen_area& area)
{
    if (hack.shared)
        XShmPutImage(hack.x, hack.target, hack.gc, hack.image, area.x, area.y, area.x, area.y, area.width,
                     area.height, False);
    else
        XPutImage(hack.x, hack.target, hack.gc, hack.image, area.x, area.y, area.x, area.y, area.width, area.height);
    XSync(hack.x, False);
}

static void window_gone()
{
    char message[64];
    snprintf(message, sizeof message, "the window 0x%lx is gone", hack.target);
    fail(message);
}

static void take_window_events()
{
    while (XPending(hack.x)) {
        XEvent event;
        XNextEvent(hack.x, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == hack.target) {
            hack.width = event.xconfigure.width;
            hack.height = event.xconfigure.height;
        } else if (event.type == Expose) {
            repaint_window_pixels();
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == hack.target) {
            window_gone();
        }
    }
}

// Pixels of 8 bits a channel, red at bit 16, in this machine's byte order:
// what the scaler writes.
static bool draws_in(const XWindowAttributes& window)
{
    const uint32_t one = 1;
    const int byte_order = *(const uint8_t*)&one ? LSBFirst : MSBFirst;
    return (window.depth == 24 || window.depth == 32) && window.visual->red_mask == 0xFF0000 &&
           window.visual->green_mask == 0xFF00 && window.visual->blue_mask == 0xFF &&
           ImageByteOrder(hack.x) == byte_order;
}

static bool give_up(std::string& reason, const std::string& why)
{
    reason = why;
    XCloseDisplay(hack.x);
    hack = screensaver_state{};
    return false;
}

static bool screensaver_open(const settings& chosen, std::string& reason)
{
    const char* display_name = getenv("DISPLAY");
    hack.x = XOpenDisplay(nullptr);
    if (!hack.x) {
        reason = std::string("cannot open X display \"") + (display_name ? display_name : "") + "\"";
        return false;
    }
    hack.target = chosen.window_id ? chosen.window_id : DefaultRootWindow(hack.x);
    char named[32];
    snprintf(named, sizeof named, "0x%lx", hack.target);
    ignore_x_errors();
    XWindowAttributes window;
    if (!XGetWindowAttributes(hack.x, hack.target, &window))
        return give_up(reason, std::string("there is no window ") + named);
    if (!draws_in(window))
        return give_up(reason, std::string("the window ") + named + " does not take 24-bit true colour");
    hack.visual = window.visual;
    hack.depth = window.depth;
    hack.width = window.width;
    hack.height = window.height;
    XSelectInput(hack.x, hack.target, StructureNotifyMask | ExposureMask);
    hack.gc = XCreateGC(hack.x, hack.target, 0, nullptr);
    report_x_errors_in_one_line(hack.target);
    start_watchdog();
    return true;
}

static void screensaver_present(const uint8_t* picture, const colour_table& colours)
{
    take_window_events();
    present_in_window({make_pixels, show, nullptr}, hack.width, hack.height, picture, colours);
    pace_frame();
}

// Keys are the host's; only a break ends the run, or the window's going.
static int16_t screensaver_key_waiting()
{
    take_window_events();
    return 0;
}

static bool never()
{
    return false;
}

static void wait_for_window_events(int milliseconds)
{
    pollfd events = {ConnectionNumber(hack.x), POLLIN, 0};
    poll(&events, 1, milliseconds);
    take_window_events();
}

static uint16_t screensaver_read_key()
{
    wait_in_window(never, wait_for_window_events);
    return 0;
}

// The window may be gone by now: errors about it pass unreported.
static void screensaver_close()
{
    ignore_x_errors();
    release_image();
    forget_window_pixels();
    XFreeGC(hack.x, hack.gc);
    XCloseDisplay(hack.x);
    stop_watchdog();
    hack = screensaver_state{};
}

const display screensaver_display = {screensaver_open, screensaver_present, screensaver_key_waiting,
                                     screensaver_read_key, screensaver_close};
