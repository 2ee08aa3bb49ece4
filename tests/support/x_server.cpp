/*
 * Starts Xvfb as a child process, and openbox on it if asked, then watches and handles other
 * programs' windows over an Xlib connection of its own. Windows are named by title and looked up
 * afresh in the window tree at each call, so no window id is kept from one call to the next.
 * Pictures are fetched in one request and turned from the server's pixel format into 0xRRGGBB. The
 * destructor undoes the start in reverse: window manager, connection, server.
 */
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "process.h"

// Windows come and go while the test looks at them; a request about one that
// has just gone fails, and that is no error of the test's.
static int ignore_error(Display*, XErrorEvent*)
{
    // Xlib ignores the value. What matters is that the handler returns, as Xlib's default one
    // would end the test process.
    return 0;
}

x_server::x_server(int width, int height, manager managed, int depth) : width_(width), height_(height)
{
    XSetErrorHandler(ignore_error);
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        end_with_parent();
        // Descriptor 3 is the one named to -displayfd below: Xvfb writes its display number and a
        // newline there once it is ready.
        dup2(ready[1], 3);
        int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        dup2(null_output, 2);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               (char*)nullptr);
        // Reached only if execlp failed. _exit leaves out the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    // With the parent's copy of the write end closed, a child that dies early shows as end of
    // file, and the loop below stops at once instead of waiting for the timeout.
    close(ready[1]);
    std::string number;
    pollfd wait_ready = {ready[0], POLLIN, 0};
    char c;
    // "3" and a newline give the number "3" and so the name ":3". The 10 seconds apply to each
    // byte, not to the whole number.
    while (poll(&wait_ready, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
    connection_ = XOpenDisplay(name_.c_str());
    if (!connection_)
        throw std::runtime_error("cannot connect to Xvfb on " + name_);
    if (managed == with_window_manager)
        start_window_manager();
}

// Started, and known to run once it names its check window on the root.
void x_server::start_window_manager()
{
    manager_pid_ = fork();
    if (manager_pid_ == 0) {
        end_with_parent();
        int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        dup2(null_output, 2);
        // Set in the child only, so the tests' own DISPLAY stays as it was.
        setenv("DISPLAY", name_.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", (char*)nullptr);
        _exit(127);
    }
    Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
    for (int waited = 0; waited < patient_milliseconds; waited += 20) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        XGetWindowProperty(connection_, DefaultRootWindow(connection_), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &left, &data);
        if (data)
            XFree(data);
        // The property holds one window id, so a count of 1 means that openbox has set it; while
        // it is absent the count is 0.
        if (count == 1)
            return;
        usleep(20000);
    }
    throw std::runtime_error("openbox did not start");
}

x_server::~x_server()
{
    // The window manager is a client of the server and ends first. After kill_server() it still
    // has to be reaped here, while the two steps below find nothing left to do.
    if (manager_pid_ > 0) {
        kill(manager_pid_, SIGTERM);
        waitpid(manager_pid_, nullptr, 0);
    }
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
    // Keeps the destructor from signalling a process id that has been reaped and may be in use
    // again.
    pid_ = -1;
}

// A pixel of any true-colour depth as 0xRRGGBB, each channel scaled to 8 bits.
static uint32_t rgb_of(const XImage* image, unsigned long pixel)
{
    uint32_t rgb = 0;
    // At 16 bits a red mask of 0xF800 gives shift 11 and largest 31, so a red of 16 becomes 16 *
    // 255 / 31 = 131 and a red of 31 becomes 255. Each mask must have a bit set, or the search for
    // its lowest one would not end.
    for (unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask}) {
        int shift = 0;
        while (!(mask >> shift & 1))
            shift++;
        unsigned long largest = mask >> shift;
        rgb = rgb << 8 | (uint32_t)(((pixel & mask) >> shift) * 255 / largest);
    }
    return rgb;
}

// One request, which the server carries out between two of anyone else's: a
// picture that came in one request is seen whole or not at all.
static std::vector<uint32_t> picture_of(Display* connection, Window window, int width, int height)
{
    std::vector<uint32_t> pixels;
    // The server refuses a window that is not viewable, or an area reaching beyond the window or
    // the screen. As ignore_error() lets the refusal pass, it arrives here as null and the caller
    // gets an empty picture.
    XImage* image = XGetImage(connection, window, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.resize((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[(size_t)y * width + x] = rgb_of(image, XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

std::vector<uint32_t> x_server::screenshot()
{
    return picture_of(connection_, DefaultRootWindow(connection_), width_, height_);
}

std::vector<uint32_t> x_server::window_picture(const std::string& title_start, int& width, int& height)
{
    width = height = 0;
    Window window = find_window(title_start, true);
    XWindowAttributes attributes;
    std::vector<uint32_t> pixels;
    // The size comes from a request before the picture's. If the window shrinks in between, the
    // area no longer fits and the picture stays empty.
    if (window && XGetWindowAttributes(connection_, window, &attributes))
        pixels = picture_of(connection_, window, attributes.width, attributes.height);
    // The window may have gone, or changed its size, in between.
    if (!pixels.empty()) {
        width = attributes.width;
        height = attributes.height;
    }
    return pixels;
}

// A window manager puts each window into a frame of its own, so a window may
// be a child of the root's child. Bottom first, as the server stacks them.
static void find_in(Display* connection, Window parent, const std::string& title, bool title_start, int depth,
                    std::vector<Window>& found)
{
    Window root, grandparent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection, parent, &root, &grandparent, &children, &count))
        return;
    // A window is added before its own descendants and after its lower siblings, so the last one
    // found is the topmost.
    for (unsigned int i = 0; i < count; i++) {
        // The name's bytes, whether its type is STRING or UTF8_STRING (as
        // SDL's message box sets it), the same for a title in ASCII.
        XTextProperty name;
        XWindowAttributes attributes;
        if (XGetWMName(connection, children[i], &name) && name.value) {
            std::string named((const char*)name.value, name.format == 8 ? name.nitems : 0);
            bool matches = name.format == 8 && (title_start ? named.rfind(title, 0) == 0 : named == title);
            // IsViewable asks that the window and all its ancestors are mapped, so a window inside
            // a hidden frame does not count.
            if (matches && XGetWindowAttributes(connection, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found.push_back(children[i]);
            XFree(name.value);
        }
        // From the root with a depth of 2 this reaches three levels: the root's children, their
        // children and the children of those.
        if (depth > 0)
            find_in(connection, children[i], title, title_start, depth - 1, found);
    }
    if (children)
        XFree(children);
}

static std::vector<Window> windows_titled(Display* connection, const std::string& title, bool title_start = false)
{
    std::vector<Window> found;
    // Has the server deal with everything this connection asked for earlier before the tree is
    // read.
    XSync(connection, False);
    find_in(connection, DefaultRootWindow(connection), title, title_start, 2, found);
    return found;
}

unsigned long x_server::find_window(const std::string& title, bool title_start)
{
    std::vector<Window> found = windows_titled(connection_, title, title_start);
    // With several matches the topmost wins. 0 stands for none, as X gives no window that id.
    return found.empty() ? 0 : found.back();
}

int x_server::windows_shown(const std::string& title)
{
    return (int)windows_titled(connection_, title).size();
}

bool x_server::has_keyboard(const std::string& title)
{
    Window focus;
    int revert;
    XGetInputFocus(connection_, &focus, &revert);
    // The focus must be on the titled window itself; unlike in wait_for_window(), a focus of
    // PointerRoot is not enough.
    for (Window window : windows_titled(connection_, title))
        if (focus == window)
            return true;
    return false;
}

window_geometry x_server::geometry_of(const std::string& title)
{
    Window window = find_window(title), child;
    XWindowAttributes attributes;
    window_geometry geometry = {0, 0, 0, 0};
    // The attributes' own x and y count from the parent, which may be a window manager's frame.
    // For a window at 1, 20 inside a borderless frame at 100, 100 the translation gives 101, 120,
    // its place on the screen.
    if (window && XGetWindowAttributes(connection_, window, &attributes) &&
        XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &geometry.x, &geometry.y,
                              &child)) {
        geometry.width = attributes.width;
        geometry.height = attributes.height;
    }
    return geometry;
}

std::vector<uint32_t> x_server::icon_of(const std::string& title, int& size)
{
    Window window = find_window(title);
    Atom type;
    int format;
    unsigned long count = 0, left;
    unsigned char* data = nullptr;
    std::vector<uint32_t> pixels;
    size = 0;
    // The length limit counts 32-bit items. A longer property comes back cut, and the count check
    // below then turns down an icon that is not whole.
    if (window && XGetWindowProperty(connection_, window, XInternAtom(connection_, "_NET_WM_ICON", False), 0,
                                     1 << 20, False, XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count >= 2) {
        // Xlib hands 32-bit items over as longs.
        const unsigned long* items = (const unsigned long*)data;
        // The property starts with width and height, then the pixels: a 48 x 48 icon needs at
        // least 2 + 2304 items. Only the first icon is looked at, and one that is not square
        // leaves size at 0.
        if (items[0] == items[1] && count >= 2 + items[0] * items[1]) {
            size = (int)items[0];
            pixels.assign(items + 2, items + 2 + items[0] * items[1]);
        }
    }
    if (data)
        XFree(data);
    return pixels;
}

bool x_server::resize_window(const std::string& title, int width, int height)
{
    Window window = find_window(title);
    if (!window)
        return false;
    XResizeWindow(connection_, window, (unsigned)width, (unsigned)height);
    // Sends the request without waiting for it, so true means asked, not resized. A window manager
    // may still choose another size.
    XFlush(connection_);
    return true;
}

bool x_server::unmap_and_map(const std::string& title)
{
    Window window = find_window(title);
    if (!window)
        return false;
    XUnmapWindow(connection_, window);
    XSync(connection_, False);
    // Leaves time for others to notice that the window is gone. The id from before has to serve
    // for mapping it again, since find_window() sees only viewable windows.
    usleep(200000);
    XMapWindow(connection_, window);
    XSync(connection_, False);
    return true;
}

bool x_server::destroy_window(const std::string& title)
{
    Window window = find_window(title);
    if (!window)
        return false;
    XDestroyWindow(connection_, window);
    XSync(connection_, False);
    return true;
}

void x_server::stop_server()
{
    // The process stays alive but answers nothing, so any method here that needs a reply blocks
    // until continue_server() is called.
    kill(pid_, SIGSTOP);
}

void x_server::continue_server()
{
    kill(pid_, SIGCONT);
}

bool x_server::window_shown(const std::string& title)
{
    return find_window(title) != 0;
}

bool x_server::wait_for_window(const std::string& title, int milliseconds)
{
    // Looks once even with a wait of 0. The time counted is the sleeps alone, so slow requests
    // make the real wait longer.
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        Window window = find_window(title), focus;
        int revert;
        XGetInputFocus(connection_, &focus, &revert);
        // PointerRoot sends keys to whichever window the pointer is in, as can be the case where
        // no window manager sets the focus, so it is accepted too.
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
    // An empty event mask delivers the event to the client that created the window. That client
    // decides what to do, so true means only that the message was sent.
    XSendEvent(connection_, window, False, NoEventMask, &event);
    XFlush(connection_);
    return true;
}

void x_server::press_key(const std::string& key_name)
{
    // The key goes to whatever has the focus, not to a window named here, so wait_for_window()
    // belongs before it.
    process_result typed = run_process({"xdotool", "key", key_name}, {display_variable()});
    if (!typed.exited_with(0))
        throw std::runtime_error("xdotool key " + key_name + " failed: " + typed.err);
}

void x_server::cover_screen()
{
    XSetWindowAttributes attributes = {};
    // Keeps a window manager from framing or placing the cover, so that it lies exactly over the
    // screen.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(connection_, DefaultScreen(connection_));
    Window cover = XCreateWindow(connection_, DefaultRootWindow(connection_), 0, 0, width_, height_, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(connection_, cover);
    XSync(connection_, False);
    // Mapped and synchronised first, so the cover is up for the whole 200 ms.
    usleep(200000);
    XDestroyWindow(connection_, cover);
    XSync(connection_, False);
}
