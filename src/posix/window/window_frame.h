// What the SDL window, drawing without a renderer, and the screensaver's X
// window do alike with a frame and between frames; each window system only
// keeps the pixels, shows them and brings its events.
#ifndef FLAG_POSIX_WINDOW_WINDOW_FRAME_H
#define FLAG_POSIX_WINDOW_WINDOW_FRAME_H

#include "display.h"
#include "window/window_scaler.h"

// A window's own pixels: 32-bit, as the scaler writes them, rows `pitch`
// bytes apart.
struct window_pixels {
    uint32_t* pixels;
    int pitch;
};

struct pixel_window {
    // Pixels for the window at this size, made again whenever the size
    // changes; the run fails where they cannot be made.
    window_pixels (*make_pixels)(int width, int height);
    // Hands the part of the screen that changed to the window system.
    void (*show)(const screen_area& changed);
    // Where the window system takes the pixels in turns from more than one
    // buffer: the one to draw this frame in, holding the last frame drawn.
    // Null where the pixels stay where they were made.
    window_pixels (*next_pixels)();
};

// Draws the frame into the window's pixels at the window's size now, and
// shows what changed.
void present_in_window(const pixel_window& window, int width, int height, const uint8_t* picture,
                       const colour_table& colours);

// The pixels are gone, or are to be made again: the next frame makes them.
void forget_window_pixels();

// Until `done` says so or a break comes: `take_events` waits at most the
// given time for the window system's events and takes those that came.
void wait_in_window(bool (*done)(), void (*take_events)(int milliseconds));

#endif
