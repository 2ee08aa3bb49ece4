// A picture in palette indices, or in 24-bit colour, as one image of the
// kitty graphics protocol: a PNG of those indices and their colours (or of
// the pixels), sent in chunks.
#ifndef FLAG_POSIX_TERMINAL_KITTY_ENCODER_H
#define FLAG_POSIX_TERMINAL_KITTY_ENCODER_H

#include <string>

#include "display.h"

// The loop repeats every twelve frames: the view keeps this many images in
// the terminal, ids 1 on, and shows one again where a frame repeats it.
const int kitty_stored_images = 16;

// Appends the picture as image `image_id`, replacing any of that id, shown at
// the cursor, `x_offset` and `y_offset` pixels into its cell, with the cursor
// left where it is and no reply asked for. `picture` holds `height` rows of
// `width` indices.
void append_kitty_image(std::string& out, int image_id, const uint8_t* picture, int width, int height,
                        int x_offset, int y_offset, const colour_table& colours);
// The same for `height` rows of `width` pixels of 0xRRGGBB.
void append_kitty_image(std::string& out, int image_id, const uint32_t* picture, int width, int height,
                        int x_offset, int y_offset);

#endif
