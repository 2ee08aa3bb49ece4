#include "frame/colours.h"

#include "frame/point_colours.h"

#include <stddef.h>

uint32_t packed_rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return (uint32_t)red << 16 | (uint32_t)green << 8 | blue;
}

uint32_t opaque_argb(uint8_t red, uint8_t green, uint8_t blue)
{
    return opaque_black | packed_rgb(red, green, blue);
}

void refresh_colour_lookup(colour_lookup& lookup, const colour_table& colours,
                           uint32_t (*form)(uint8_t red, uint8_t green, uint8_t blue))
{
    if (lookup.known && lookup.version == colours.version)
        return;
    struct {
        uint8_t red, green, blue;
    } eight_bit[256];
    colours_in_8bit(colours.entries, eight_bit);
    for (int i = 0; i < 256; i++)
        lookup.of_index[i] = form(eight_bit[i].red, eight_bit[i].green, eight_bit[i].blue);
    lookup.version = colours.version;
    lookup.known = true;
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
    const uint32_t* own_colours = point_colour_frame(picture, colours);
    for (int y = 0; y < frame_height; y++) {
        uint32_t* row = (uint32_t*)((uint8_t*)pixels + (size_t)y * pitch);
        const uint8_t* source = picture + y * frame_width;
        for (int x = 0; x < frame_width; x++)
            row[x] = own_colours ? opaque_black | own_colours[y * frame_width + x] : argb_colour[source[x]];
    }
}

void loop_frame_in_argb(const uint8_t* picture, const colour_table& colours, bool clear_background,
                        uint32_t* pixels)
{
    picture_to_argb(picture, colours, pixels, frame_width * sizeof *pixels);
    if (clear_background)
        for (int i = 0; i < frame_size; i++)
            if (picture[i] == background_index)
                pixels[i] = 0;
}
