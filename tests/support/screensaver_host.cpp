/*
 * Puts one white window on an X display over a connection of its own, and can resize or destroy
 * it. The constructor, resize() and destroy() each end with XSync, so the server has handled the
 * requests when they return.
 */
#include "screensaver_host.h"

#include <stdio.h>

#include <stdexcept>

#include <X11/Xlib.h>

screensaver_host::screensaver_host(const std::string& display_variable, int x, int y, int width, int height)
{
    // "DISPLAY=:5" gives ":5". Without an '=' find() returns npos, which wraps to 0 when 1 is
    // added, and the whole string is the name.
    std::string name = display_variable.substr(display_variable.find('=') + 1);
    connection_ = XOpenDisplay(name.c_str());
    if (!connection_)
        throw std::runtime_error("cannot connect to " + name);
    XSetWindowAttributes attributes = {};
    // Keeps a window manager from framing or moving the window, so it stays at the place and size
    // asked for.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(connection_, DefaultScreen(connection_));
    window_ = XCreateWindow(connection_, DefaultRootWindow(connection_), x, y, (unsigned)width, (unsigned)height, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(connection_, window_);
    XSync(connection_, False);
}

screensaver_host::~screensaver_host()
{
    // The server destroys the connection's remaining windows when it closes, so window_ needs no
    // call of its own.
    XCloseDisplay(connection_);
}

std::string screensaver_host::hex_id() const
{
    char hex[24];
    snprintf(hex, sizeof hex, "0x%lx", window_);
    return hex;
}

void screensaver_host::resize(int width, int height)
{
    XResizeWindow(connection_, window_, (unsigned)width, (unsigned)height);
    XSync(connection_, False);
}

void screensaver_host::destroy()
{
    XDestroyWindow(connection_, window_);
    XSync(connection_, False);
}
