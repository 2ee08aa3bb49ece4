/*
 * Turns palette indices into packed 32-bit colours. A lookup is rebuilt only when the colour
 * table's version differs from its own, and a frame's pixels are read through it unless the frame
 * brings a colour for each point.
 */
#include "frame/colours.h"

#include "frame/point_colours.h"

#include <stddef.h>

uint32_t packed_rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return (uint32_t)red << 16 | (uint32_t)green << 8 | blue;
}

void refresh_colour_lookup(colour_lookup& lookup, const colour_table& colours,
                           uint32_t (*form)(uint8_t red, uint8_t green, uint8_t blue))
{
    // `known` covers a lookup never filled, whose zero version could equal the table's. `form` is
    // not compared, so a lookup must keep to one.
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

static uint32_t opaque_rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return 0xFF000000u | packed_rgb(red, green, blue);
}

void loop_frame_in_argb(const uint8_t* picture, const colour_table& colours, bool clear_background,
                        uint32_t* pixels)
{
    static colour_lookup palette;
    refresh_colour_lookup(palette, colours, opaque_rgb);
    // Null sends every pixel not cleared through the palette instead.
    const uint32_t* own_colours = point_colour_frame(picture, colours);
    for (int i = 0; i < frame_size; i++)
        pixels[i] = clear_background && picture[i] == background_index ? 0
                    : own_colours                                      ? 0xFF000000u | own_colours[i]
                                                                       : palette.of_index[picture[i]];
}
