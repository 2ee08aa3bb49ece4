/*
 * Works out palette colours on the 0-63 scale and in 8 bits a channel. A palette index splits into
 * a ramp (index / 64) and a level (index % 64), which either light fixed primaries or shade a
 * given rest colour. reference_rgb() chains the fixed ramps with the 8-bit table to give a packed
 * colour.
 */
#include "reference_palette.h"

#include <math.h>

#include <algorithm>

rest_colour reference_dac(uint8_t index)
{
    // Index 130 is ramp 2 at level 2, so {0, 0, 2}.
    uint8_t level = index % 64;
    static const bool lit[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const bool* primaries = lit[index / 64];
    return {(uint8_t)(primaries[0] ? level : 0), (uint8_t)(primaries[1] ? level : 0),
            (uint8_t)(primaries[2] ? level : 0)};
}

rest_colour reference_shade(rest_colour rest, int level)
{
    int brightest = std::max({rest.red, rest.green, rest.blue});
    // Rest {40, 20, 0} at level 50 has brightest 40 and value 50, so it becomes {50, 25, 0}.
    int value = std::min(63, std::max(0, brightest + level - 40));
    if (brightest == 0)
        return {(uint8_t)value, (uint8_t)value, (uint8_t)value};
    // Light past the top of the scale washes the colour toward white.
    double washed = std::max(0, brightest + level - 40 - 63) / 63.0;
    // Rounds once after scaling and again after the wash. Rest {63, 0, 0} at level 63 reaches 86,
    // 23 past the top, so the dark channels rise by 63 x 23 / 63 and the result is {63, 23, 23}.
    auto shaded = [&](uint8_t channel) {
        double scaled = floor((double)channel * value / brightest + 0.5);
        return (uint8_t)floor(scaled + (63 - scaled) * washed + 0.5);
    };
    return {shaded(rest.red), shaded(rest.green), shaded(rest.blue)};
}

rest_colour reference_dac(uint8_t index, const rest_colour colours[4], rest_colour background)
{
    // The background takes the place of ramp 0's level 0, so that level is never shaded.
    return index == 0 ? background : reference_shade(colours[index / 64], index % 64);
}

uint8_t reference_8bit(uint8_t level)
{
    static const uint8_t eight_bit[64] = {
        0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,
        65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
        130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
        194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
    };
    return eight_bit[level];
}

uint8_t nearest_level(uint8_t value)
{
    // Adding 127 before the division rounds to nearest: 128 gives 8191 / 255 = 32, and 255 gives
    // 63.
    return (uint8_t)((value * 63 + 127) / 255);
}

uint32_t reference_rgb(uint8_t index)
{
    rest_colour dac = reference_dac(index);
    return (uint32_t)reference_8bit(dac.red) << 16 | reference_8bit(dac.green) << 8 | reference_8bit(dac.blue);
}

std::array<uint8_t, 3> reference_shade_8bit(const std::array<uint8_t, 3>& rest, int level)
{
    double brightest = std::max({rest[0], rest[1], rest[2]});
    double lifted = brightest + (level - 40) * 255.0 / 63;
    double value = std::min(255.0, std::max(0.0, lifted));
    double washed = std::max(0.0, lifted - 255) / 255;
    std::array<uint8_t, 3> shown;
    for (int c = 0; c < 3; c++) {
        // Black has no hue to scale and would divide by zero, so it takes the value in all three
        // channels: at level 50 it is lifted by 40.5 and shows {40, 40, 40}.
        double scaled = brightest == 0 ? value : rest[c] * value / brightest;
        shown[c] = (uint8_t)floor(scaled + (255 - scaled) * washed + 0.5);
    }
    return shown;
}
