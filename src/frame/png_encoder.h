// One frame as an 8-bit indexed-colour PNG, or in 24-bit colour.
#ifndef FLAG_FRAME_PNG_ENCODER_H
#define FLAG_FRAME_PNG_ENCODER_H

#include "frame/byte_sink.h"
#include "frame/colours.h"

// The 320 x 200 picture with the colour table as its palette, marked with the
// 5:6 pixel shape of the 4:3 monitor; with `clear_background`, index 0 is
// clear. Returns true once every byte has gone to `sink`, false where the
// sink refused some.
bool encode_png(const uint8_t* picture, const colour_table& colours, const byte_sink& sink,
                bool clear_background = false);
// The same for a picture of 0xRRGGBB pixels, in 24-bit colour; `with_alpha`:
// of 0xAARRGGBB pixels, in 32-bit colour with their alpha.
bool encode_png(const uint32_t* picture, const byte_sink& sink, bool with_alpha = false);

#endif
