// The colour registers as the displays and encoders are handed them, and
// each palette index's colour in 8 bits a channel, worked out in one place
// for all of them.
#ifndef FLAG_FRAME_COLOURS_H
#define FLAG_FRAME_COLOURS_H

#include <stdint.h>

#include "flag.h"

// The 256 colour registers, each a rest_colour of 0-63 a channel. `version` grows whenever an entry is written, so a
// display can rebuild what it derives from them only when they change.
struct colour_table {
    rest_colour entries[256];
    uint32_t version;
};

// The 256 colours in 8 bits a channel, into any struct of a red, a green and
// a blue byte in that order (libpng's palette entry, giflib's colour).
template <typename rgb_bytes>
void colours_in_8bit(const rest_colour* entries, rgb_bytes* eight_bit)
{
    for (int i = 0; i < 256; i++)
        eight_bit[i] = {intensity_to_8bit(entries[i].red), intensity_to_8bit(entries[i].green),
                        intensity_to_8bit(entries[i].blue)};
}

// 8-bit red, green and blue as 0xRRGGBB.
uint32_t packed_rgb(uint8_t red, uint8_t green, uint8_t blue);

// A display's own form of each palette index's colour, worked out again only
// when the colour table has changed.
struct colour_lookup {
    uint32_t of_index[256];
    uint32_t version;
    bool known;
};

// `form` takes 8-bit red, green and blue.
void refresh_colour_lookup(colour_lookup& lookup, const colour_table& colours,
                           uint32_t (*form)(uint8_t red, uint8_t green, uint8_t blue));

// The frame as a loop records it in 32-bit ARGB, 320 pixels a row: each
// point in its own colour where the frame has them, the background clear
// (alpha 0) where `clear_background` asks for it, every other pixel opaque.
void loop_frame_in_argb(const uint8_t* picture, const colour_table& colours, bool clear_background,
                        uint32_t* pixels);

#endif
