// Times a run of the demo from outside, as a user sees it: from the start of
// the process to its first frame on the screen, and from a key press to the
// end of the process. The window is watched through the X server (the
// screen's centre pixel, which the flag covers), the terminal through a
// pseudo-terminal (the end of the first frame's bytes).
// Usage: measure_latency window|terminal RUNS PROGRAM [ARGUMENT]...
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

static double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct timing {
    double to_first_frame, key_to_end;
};

static void wait_for_end(pid_t child)
{
    int status;
    waitpid(child, &status, 0);
}

// Neither the black around the flag nor the bare server's stipple.
static bool flag_at_centre(Display* x)
{
    int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    XImage* image = XGetImage(x, DefaultRootWindow(x), width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel != 0 && pixel != 0xFFFFFF;
}

static bool time_window(char** command, timing& measured)
{
    // A server just started may take a moment to take connections.
    Display* x = XOpenDisplay(nullptr);
    for (int tries = 0; !x && tries < 100; tries++) {
        usleep(20000);
        x = XOpenDisplay(nullptr);
    }
    if (!x) {
        fputs("measure_latency: cannot open the X display\n", stderr);
        return false;
    }
    double started = now_ms();
    pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    while (!flag_at_centre(x))
        if (waitpid(child, nullptr, WNOHANG) == child)
            return false;
    measured.to_first_frame = now_ms() - started;
    usleep(500000);

    KeyCode key = XKeysymToKeycode(x, XK_a);
    double pressed = now_ms();
    XTestFakeKeyEvent(x, key, True, CurrentTime);
    XTestFakeKeyEvent(x, key, False, CurrentTime);
    XFlush(x);
    wait_for_end(child);
    measured.key_to_end = now_ms() - pressed;
    XCloseDisplay(x);
    return true;
}

static bool time_terminal(char** command, timing& measured)
{
    winsize size = {50, 160, 0, 0};
    int terminal;
    double started = now_ms();
    pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    // The first frame ends where the first synchronized update does.
    const std::string frame_end = "\x1b[?2026l";
    std::string seen;
    char buffer[65536];
    while (seen.find(frame_end) == std::string::npos) {
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, (size_t)n);
    }
    measured.to_first_frame = now_ms() - started;
    double until = now_ms() + 500;
    while (now_ms() < until)
        if (read(terminal, buffer, sizeof buffer) <= 0)
            break;

    double pressed = now_ms();
    if (write(terminal, "a", 1) != 1)
        return false;
    // Keep reading, so a frame being written never holds the program up.
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    while (waitpid(child, nullptr, WNOHANG) != child) {
        pollfd readable = {terminal, POLLIN, 0};
        if (poll(&readable, 1, 1) > 0)
            while (read(terminal, buffer, sizeof buffer) > 0)
                ;
    }
    measured.key_to_end = now_ms() - pressed;
    close(terminal);
    return true;
}

static std::string summary(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[96];
    snprintf(text, sizeof text, "median %.1f ms (%.1f to %.1f)", values[values.size() / 2], values.front(),
             values.back());
    return text;
}

int main(int argc, char** argv)
{
    if (argc < 4 || (strcmp(argv[1], "window") != 0 && strcmp(argv[1], "terminal") != 0)) {
        fputs("usage: measure_latency window|terminal RUNS PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
    bool window = strcmp(argv[1], "window") == 0;
    int runs = atoi(argv[2]);
    std::vector<double> to_first_frame, key_to_end;
    for (int run = 0; run < runs; run++) {
        timing measured;
        if (!(window ? time_window : time_terminal)(argv + 3, measured)) {
            fputs("measure_latency: the program ended before its first frame\n", stderr);
            return 1;
        }
        to_first_frame.push_back(measured.to_first_frame);
        key_to_end.push_back(measured.key_to_end);
    }
    printf("start to first frame %s; key to end %s\n", summary(to_first_frame).c_str(), summary(key_to_end).c_str());
    return 0;
}
