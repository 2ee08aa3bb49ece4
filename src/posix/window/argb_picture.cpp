/*
 * Turns a frame of colour indices into opaque ARGB pixels, row by row, through a lookup table that
 * is kept between calls.
 */
#include "window/argb_picture.h"

#include <stddef.h>

#include "frame/point_colours.h"

uint32_t opaque_argb(uint8_t red, uint8_t green, uint8_t blue)
{
    return opaque_black | packed_rgb(red, green, blue);
}

const uint32_t* argb_of_index(const colour_table& colours)
{
    static colour_lookup argb;
    refresh_colour_lookup(argb, colours, opaque_argb);
    return argb.of_index;
}

void picture_to_argb(const uint8_t* picture, const colour_table& colours, uint32_t* pixels, int pitch)
{
    const uint32_t* argb_colour = argb_of_index(colours);
    for (int y = 0; y < frame_height; y++) {
        // The pitch counts bytes, not pixels, so the row's start is found by byte address before
        // it is written as 32-bit pixels.
        uint32_t* row = (uint32_t*)((uint8_t*)pixels + (size_t)y * pitch);
        if (point_colour_row(picture, colours, y, opaque_black, row))
            continue;
        const uint8_t* source = picture + y * frame_width;
        for (int x = 0; x < frame_width; x++)
            row[x] = argb_colour[source[x]];
    }
}
