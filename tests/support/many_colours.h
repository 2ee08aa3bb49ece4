// A picture of many colours, 200 x 120 so that each pixel is a point of the
// cloth, and what the model says each pixel of a frame of it shows: its
// point's own colour shaded to the pixel's level.
#ifndef FLAG_TESTS_MANY_COLOURS_H
#define FLAG_TESTS_MANY_COLOURS_H

#include <stdint.h>

#include <array>
#include <vector>

#include "support/picture_files.h"

// Red across, green down, and blue in a checker of 8-point squares, so that
// neighbouring points differ.
std::array<uint8_t, 3> many_colours_at(int point);
rgba_picture many_coloured_picture();

// Frame n of the loop (0-11) as the model has it.
struct many_colours_frame {
    std::vector<int> point_of_pixel;
    std::vector<uint8_t> level_of_pixel;

    explicit many_colours_frame(int n);
    bool drawn(int pixel) const { return point_of_pixel[pixel] >= 0; }
    int level(int pixel) const { return level_of_pixel[pixel] % 64; }
    uint32_t colour(int pixel) const;  // 0xRRGGBB, for a drawn pixel
};

// The largest of the three channels' differences.
int channel_apart(uint32_t a, uint32_t b);

#endif
