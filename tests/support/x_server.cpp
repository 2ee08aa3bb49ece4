#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "process.h"

// Windows come and go while the test looks at them; a request about one that
// has just gone fails, and that is no error of the test's.
static int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

x_server::x_server(int width, int height, int depth) : width_(width), height_(height)
{
    XSetErrorHandler(ignore_error);
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        end_with_parent();
        dup2(ready[1], 3);
        int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        dup2(null_output, 2);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               (char*)nullptr);
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd wait_ready = {ready[0], POLLIN, 0};
    char c;
    while (poll(&wait_ready, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    connection_ = XOpenDisplay(name_.c_str());
    if (!connection_)
        throw std::runtime_error("cannot connect to Xvfb on " + name_);
}

x_server::~x_server()
{
    if (connection_)
        XCloseDisplay(connection_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

void x_server::kill_server()
{
    XCloseDisplay(connection_);  // this test's own connection would die with it
    connection_ = nullptr;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// A pixel of any true-colour depth as 0xRRGGBB, each channel scaled to 8 bits.
static uint32_t rgb_of(const XImage* image, unsigned long pixel)
{
    uint32_t rgb = 0;
    for (unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask}) {
        int shift = 0;
        while (!(mask >> shift & 1))
            shift++;
        unsigned long largest = mask >> shift;
        rgb = rgb << 8 | (uint32_t)(((pixel & mask) >> shift) * 255 / largest);
    }
    return rgb;
}

std::vector<uint32_t> x_server::screenshot()
{
    XImage* image = XGetImage(connection_, DefaultRootWindow(connection_), 0, 0, width_, height_, AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels((size_t)width_ * height_);
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++)
            pixels[(size_t)y * width_ + x] = rgb_of(image, XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

unsigned long x_server::find_window(const std::string& title)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    XSync(connection_, False);
    if (!XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(connection_, children[i], &name) && name) {
            if (title == name && XGetWindowAttributes(connection_, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

bool x_server::window_shown(const std::string& title)
{
    return find_window(title) != 0;
}

bool x_server::wait_for_window(const std::string& title, int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        Window window = find_window(title), focus;
        int revert;
        XGetInputFocus(connection_, &focus, &revert);
        if (window && (focus == window || focus == PointerRoot))
            return true;
        usleep(20000);
    }
    return false;
}

bool x_server::close_window(const std::string& title)
{
    Window window = find_window(title);
    if (!window)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(connection_, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection_, window, False, NoEventMask, &event);
    XFlush(connection_);
    return true;
}

void x_server::press_key(const std::string& key_name)
{
    process_result typed = run_process({"xdotool", "key", key_name}, {display_variable()});
    if (!typed.exited_with(0))
        throw std::runtime_error("xdotool key " + key_name + " failed: " + typed.err);
}

void x_server::cover_screen()
{
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(connection_, DefaultScreen(connection_));
    Window cover = XCreateWindow(connection_, DefaultRootWindow(connection_), 0, 0, width_, height_, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(connection_, cover);
    XSync(connection_, False);
    usleep(200000);
    XDestroyWindow(connection_, cover);
    XSync(connection_, False);
}
