// The colours of the four ramps, worked out from their definition: entry
// 64 x ramp + k lights the ramp's primaries (red; green; blue; all three) at
// level k of 63. Displays with 8 bits a channel show level v as v x 255 / 63
// rounded to nearest.
//
// A woven cloth's palette, from the shading rule: entry 0 is the background;
// level k of a ramp whose rest colour (level 40) has brightest channel m has
// value m + k - 40, held to 0-63, with the rest colour's hue and saturation:
// each channel c becomes c x value / m, rounded to nearest (halves up). Black
// is the darkest grey: its levels are greys.
#ifndef FLAG_TESTS_REFERENCE_PALETTE_H
#define FLAG_TESTS_REFERENCE_PALETTE_H

#include <stdint.h>

#include <array>
#include <ostream>

#include "flag.h"

// Found by argument lookup, beside the type.
inline bool operator==(const rest_colour& one, const rest_colour& other)
{
    return one.red == other.red && one.green == other.green && one.blue == other.blue;
}

inline std::ostream& operator<<(std::ostream& out, const rest_colour& c)
{
    return out << "(" << (int)c.red << "," << (int)c.green << "," << (int)c.blue << ")";
}

// The core's tests name it so.
using dac_entry = rest_colour;

// 0-63 a channel.
rest_colour reference_dac(uint8_t index);

// Level 0-63 of the ramp whose rest colour is `rest`.
rest_colour reference_shade(rest_colour rest, int level);

// Entry `index` of the palette of a cloth with these four rest colours.
rest_colour reference_dac(uint8_t index, const rest_colour colours[4], rest_colour background);

// A 0-63 level in 8 bits, from a table worked out by hand.
uint8_t reference_8bit(uint8_t level);

// The 0-63 level nearest an 8-bit value: 255 parts to 63.
uint8_t nearest_level(uint8_t value);

// 0xRRGGBB.
uint32_t reference_rgb(uint8_t index);

// A point's own colour in 8 bits a channel at `level`, by the same rule on
// the 8-bit scale: a level is 255/63 of a step there, and level 40 is the
// colour itself. Each channel rounded to nearest at the end.
std::array<uint8_t, 3> reference_shade_8bit(const std::array<uint8_t, 3>& rest, int level);

#endif
