// The frame in the window's pixels, opaque 32-bit ARGB.
#ifndef FLAG_WINDOW_ARGB_PICTURE_H
#define FLAG_WINDOW_ARGB_PICTURE_H

#include <stdint.h>

#include "frame/colours.h"

// 8-bit red, green and blue as a pixel of opaque ARGB: 0xRRGGBB with
// opaque_black's alpha.
const uint32_t opaque_black = 0xFF000000u;
uint32_t opaque_argb(uint8_t red, uint8_t green, uint8_t blue);

// Each index's colour in opaque ARGB, one lookup for either way the window
// shows the picture.
const uint32_t* argb_of_index(const colour_table& colours);

// The picture in opaque ARGB, each point in its own colour where the frame
// has them: rows of 320 pixels, `pitch` bytes apart.
void picture_to_argb(const uint8_t* picture, const colour_table& colours, uint32_t* pixels, int pitch);

#endif
