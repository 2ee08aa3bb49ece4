// The picture in the terminal's own pixels, where it draws images, as the
// sixel and kitty encoders share it: the window's layout at that size,
// centred with black around, and each frame sampled to it.
#ifndef FLAG_POSIX_TERMINAL_PIXEL_PICTURE_H
#define FLAG_POSIX_TERMINAL_PIXEL_PICTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "terminal/terminal_encoder.h"

struct pixel_picture {
    int cell_width, cell_height;
    int x, y, width, height;   // its place on the screen, in pixels
    std::vector<uint8_t> pixels;  // `height` rows of `width` palette indices
    // The same pixels of 0xRRGGBB, each point in its own colour, where the
    // frame has them; empty otherwise.
    std::vector<uint32_t> own_colours;
};

// Fits the picture to the terminal's size in pixels, which must be known.
void lay_out_pixel_picture(const terminal_size& size, terminal_colours colours);
// The picture as last laid out.
const pixel_picture& laid_out_pixel_picture();

// One frame inside synchronized-output brackets: the screen cleared and
// `after_clear` written where the layout is new, then the picture (with its
// points' own colours, or none) as `append_image` encodes it. A null
// `picture` is one the terminal holds already: nothing is sampled, and
// `append_image` is given the place alone.
const std::string& encode_pixel_frame(const uint8_t* picture, const uint32_t* own_colours, const char* after_clear,
                                      void (*append_image)(std::string& out, const pixel_picture& shown,
                                                           const colour_table& colours),
                                      const colour_table& colours);

#endif
