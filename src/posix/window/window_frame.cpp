/*
 * Draws frames into a window's pixels through the scaler, remaking both when the size changes or
 * the pixels are forgotten.
 */
#include "window/window_frame.h"

#include "host/breaks.h"

static struct {
    bool made;
    int width, height;
    window_pixels pixels;
} frame;

void present_in_window(const pixel_window& window, int width, int height, const uint8_t* picture,
                       const colour_table& colours)
{
    if (!frame.made || width != frame.width || height != frame.height) {
        frame.pixels = window.make_pixels(width, height);
        frame.made = true;
        frame.width = width;
        frame.height = height;
        // Also orders a full repaint: new pixels lack the earlier picture, and later draws write
        // only changes.
        lay_out_window_pixels(width, height);
    }
    if (window.next_pixels)
        frame.pixels = window.next_pixels();
    screen_area changed = draw_window_pixels(picture, colours, frame.pixels.pixels, frame.pixels.pitch);
    if (changed.width)
        window.show(changed);
}

void forget_window_pixels()
{
    frame.made = false;
}

void wait_in_window(bool (*done)(), void (*take_events)(int milliseconds))
{
    // Each wait is bounded so that a break is noticed even without events.
    while (!done() && !pending_break())
        take_events(break_check_milliseconds);
}
