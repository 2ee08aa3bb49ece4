/*
 * Makes the test picture and a frame's expected colours from one formula, so the two agree point
 * for point.
 */
#include "support/many_colours.h"

#include <stdlib.h>

#include <algorithm>

#include "support/reference_flag.h"
#include "support/reference_palette.h"

std::array<uint8_t, 3> many_colours_at(int point)
{
    // Point 1608 is x 8, y 8: red 10, green 17 and, as 1 + 1 is even, blue 40.
    int x = point % 200, y = point / 200;
    return {(uint8_t)(x * 255 / 199), (uint8_t)(y * 255 / 119), (uint8_t)((x / 8 + y / 8) % 2 ? 200 : 40)};
}

rgba_picture many_coloured_picture()
{
    rgba_picture picture;
    picture.width = 200;
    picture.height = 120;
    for (int point = 0; point < 200 * 120; point++) {
        std::array<uint8_t, 3> c = many_colours_at(point);
        picture.pixels.insert(picture.pixels.end(), {c[0], c[1], c[2], 255});
    }
    return picture;
}

// Any n from 0 up will do, as it wraps after 12 phases.
many_colours_frame::many_colours_frame(int n)
    : point_of_pixel(reference_point_map(loop_phases[n % 12])),
      level_of_pixel(reference_frame(loop_phases[n % 12], reference_cloth(200 * 120, 0)))
{
}

uint32_t many_colours_frame::colour(int pixel) const
{
    std::array<uint8_t, 3> c = reference_shade_8bit(many_colours_at(point_of_pixel[pixel]), level(pixel));
    return (uint32_t)c[0] << 16 | c[1] << 8 | c[2];
}

int channel_apart(uint32_t a, uint32_t b)
{
    int most = 0;
    // Channels are compared as signed numbers, since a plain unsigned difference would wrap below
    // zero.
    for (int shift : {16, 8, 0})
        most = std::max(most, abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)));
    return most;
}
