// Where the picture goes on a screen of any size, as every display that
// scales it lays it out.
#ifndef FLAG_POSIX_LAYOUT_PICTURE_LAYOUT_H
#define FLAG_POSIX_LAYOUT_PICTURE_LAYOUT_H

#include "platform.h"

struct picture_layout {
    int x, y, width, height;         // the picture's place on the screen
    int scaled_width, scaled_height;  // the whole multiple of 320 x 200 it is first scaled to
};

// The largest 4:3 rectangle that fits the screen, centred; pixels come out 1.2
// times as tall as wide, as on a VGA monitor in this mode. The whole factors,
// one per axis, are the smallest that cover that rectangle.
picture_layout lay_out_picture(int screen_width, int screen_height);

struct window_size {
    int width, height;
};

// The window beside others: the largest whole multiple of 320 x 240 that fits
// in three quarters of the desktop each way, and never less than 320 x 240.
window_size windowed_size(int desktop_width, int desktop_height);

#endif
