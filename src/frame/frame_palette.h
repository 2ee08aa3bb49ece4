// A frame of any colours held to 256 colour registers, for what cannot show
// more (the GIF's frames, sixel's registers).
#ifndef FLAG_FRAME_FRAME_PALETTE_H
#define FLAG_FRAME_FRAME_PALETTE_H

#include <stdint.h>

#include "frame/colours.h"

// The 320 x 200 frame of 0xRRGGBB pixels as each pixel's register in
// `indices`, and in `registers` at most 256 colours that stand for the
// frame's own (a median cut), in the registers' 6 bits a channel; the
// registers left over are black.
void frame_palette(const uint32_t* frame, uint8_t* indices, colour_table& registers);

#endif
