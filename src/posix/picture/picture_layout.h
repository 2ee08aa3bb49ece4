// The window's picture without the window: where it goes on the screen and
// its pixels in 32-bit ARGB.
#ifndef FLAG_POSIX_PICTURE_PICTURE_LAYOUT_H
#define FLAG_POSIX_PICTURE_PICTURE_LAYOUT_H

#include "display.h"

struct window_layout {
    int x, y, width, height;         // the picture's place on the screen
    int scaled_width, scaled_height;  // the whole multiple of 320 x 200 it is first scaled to
};

// The largest 4:3 rectangle that fits the screen, centred; pixels come out 1.2
// times as tall as wide, as on a VGA monitor in this mode. The whole factors,
// one per axis, are the smallest that cover that rectangle.
window_layout lay_out_window(int screen_width, int screen_height);

struct window_size {
    int width, height;
};

// The window beside others: the largest whole multiple of 320 x 240 that fits
// in three quarters of the desktop each way, and never less than 320 x 240.
window_size windowed_size(int desktop_width, int desktop_height);

// Rows of 320 pixels, `pitch` bytes apart.
void picture_to_argb(const uint8_t* picture, const colour_table& colours, uint32_t* pixels, int pitch);

#endif
