// The window's picture drawn by the processor straight into the screen's own
// pixels, each written once a frame from the palette indices, and only where
// the picture changed.
//
// The picture is the same to the pixel as scaling by the whole factors with no
// smoothing and then making one smooth pass down: every screen pixel is a
// fixed blend of at most 2 x 2 source pixels whose weights depend only on its
// column and its row, so both are worked out once per layout. Where the
// picture is a whole multiple of 320 x 200 each source pixel is an exact block.
#ifndef FLAG_POSIX_WINDOW_WINDOW_SCALER_H
#define FLAG_POSIX_WINDOW_WINDOW_SCALER_H

#include "display.h"

struct screen_area {
    int x, y, width, height;  // width 0 where nothing changed
};

// Works out the tables for a screen of this size. The next frame paints all of
// it, the black around the picture included.
void lay_out_window_pixels(int screen_width, int screen_height);

// The next frame paints the whole screen again, as after its pixels were lost.
void repaint_window_pixels();

// Brings the screen's 32-bit pixels (8 bits a channel, red at bit 16, green at
// 8, blue at 0; rows `pitch` bytes apart) from the last frame drawn to this
// one, and says which part of the screen that changed.
screen_area draw_window_pixels(const uint8_t* picture, const colour_table& colours, uint32_t* screen, int pitch);

#endif
