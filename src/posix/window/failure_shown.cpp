/*
 * Shows one line of failure text, either in a message box or drawn straight into an X window. Both
 * ways wrap the line with the same function, which is handed the test of what fits: a count of
 * bytes for the box, a measured pixel width for the window. The window way then stays in an event
 * loop, drawing afresh as the window is exposed or changes.
 */
#include "window/failure_shown.h"

#include <signal.h>

#include <functional>
#include <vector>

#include <SDL.h>
#include <X11/Xlib.h>

#include "host/breaks.h"
#include "window/window_x_errors.h"

// The line broken at spaces into rows that each fit, as far as a word does.
static std::vector<std::string> rows_of(const std::string& line, const std::function<bool(const std::string&)>& fits)
{
    std::vector<std::string> rows;
    std::string row;
    size_t at = 0;
    while (at < line.size()) {
        size_t space = line.find(' ', at);
        std::string word = line.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? line.size() : space + 1;
        std::string longer = row.empty() ? word : row + " " + word;
        // Only a row that already holds something is closed, so a word too long by itself still
        // gets a row. With a limit of 5, "to evening on" becomes "to", "evening", "on".
        if (!row.empty() && !fits(longer)) {
            rows.push_back(row);
            row = word;
        } else {
            row = longer;
        }
    }
    // The last row is still open here; an empty line gives one empty row.
    rows.push_back(row);
    return rows;
}

// The box keeps the width of its longest row, which may be wider than the
// screen.
void show_in_message_box(const std::string& line)
{
    const size_t row_length = 60;
    std::string text;
    for (const std::string& row : rows_of(line, [&](const std::string& row) { return row.size() <= row_length; }))
        text += (text.empty() ? "" : "\n") + row;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "flag", text.c_str(), nullptr);
}

// In the server's own font, white on black, in the middle of the window:
// a host's preview is a small window.
static void draw_line(Display* x, Window target, GC gc, const std::string& line)
{
    XWindowAttributes window;
    XFontStruct* font = XQueryFont(x, XGContextFromGC(gc));
    if (!font || !XGetWindowAttributes(x, target, &window)) {
        if (font)
            XFreeFontInfo(nullptr, font, 0);
        return;
    }
    const int margin = 8;
    auto width_of = [&](const std::string& row) { return XTextWidth(font, row.data(), (int)row.size()); };
    std::vector<std::string> rows =
        rows_of(line, [&](const std::string& row) { return width_of(row) <= window.width - 2 * margin; });
    const int row_height = font->ascent + font->descent;
    // XDrawString places text by its baseline, hence the added ascent. Two rows of ascent 10 and
    // descent 3 in a height of 200 start at 87 + 10 = 97, the second at 110.
    int top = (window.height - (int)rows.size() * row_height) / 2 + font->ascent;
    XSetForeground(x, gc, BlackPixel(x, DefaultScreen(x)));
    XFillRectangle(x, target, gc, 0, 0, window.width, window.height);
    XSetForeground(x, gc, WhitePixel(x, DefaultScreen(x)));
    for (const std::string& row : rows) {
        XDrawString(x, target, gc, (window.width - width_of(row)) / 2, top, row.data(), (int)row.size());
        top += row_height;
    }
    XFreeFontInfo(nullptr, font, 0);
    XFlush(x);
}

void show_in_screensaver_window(unsigned long window_id, const std::string& line)
{
    end_at_once_on(SIGTERM);
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return;
    // Must come before the window is first touched: Xlib's default handler would exit on a bad
    // window id.
    ignore_x_errors();
    Window target = window_id ? window_id : DefaultRootWindow(x);
    XWindowAttributes window;
    if (!XGetWindowAttributes(x, target, &window)) {
        XCloseDisplay(x);
        return;
    }
    XSelectInput(x, target, StructureNotifyMask | ExposureMask);
    GC gc = XCreateGC(x, target, 0, nullptr);
    draw_line(x, target, gc, line);
    for (;;) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == target)
            break;
        // A count of 0 marks the last of a run of exposures, so one full drawing answers them all.
        if ((event.type == Expose && event.xexpose.count == 0) || event.type == ConfigureNotify)
            draw_line(x, target, gc, line);
    }
    XFreeGC(x, gc);
    XCloseDisplay(x);
}
