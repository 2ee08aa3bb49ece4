// The colours of xterm's 256-colour mode that every terminal shows alike: the
// 6 x 6 x 6 cube (16-231) and the grey ramp (232-255). The first 16 are left
// out, as each terminal sets them as it likes.
#ifndef FLAG_POSIX_TERMINAL_XTERM_COLOURS_H
#define FLAG_POSIX_TERMINAL_XTERM_COLOURS_H

#include <stdint.h>

// The rank of a pixel in the 4 x 4 ordered-dither pattern, 0-15, from its
// place in the picture.
int dither_rank(int x, int y);

// The colour number closest to 0xRRGGBB.
uint32_t nearest_xterm_colour(uint32_t rgb);

// The colour number shown for 0xRRGGBB at a pixel of the given rank: over the
// sixteen ranks, the colours average out to within 1/32 of a step of the cube
// or of the greys.
uint32_t dithered_xterm_colour(uint32_t rgb, int rank);

#endif
