#include "terminal/xterm_colours.h"

#include <stdlib.h>

static const int cube_levels[6] = {0, 95, 135, 175, 215, 255};
static const uint32_t cube_start = 16, grey_ramp_start = 232;

// A Bayer matrix: each rank is as far as it can be from those before it, so
// every share of the sixteen ranks is spread evenly over the block.
static const uint8_t bayer_ranks[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

int dither_rank(int x, int y)
{
    return bayer_ranks[y & 3][x & 3];
}

static uint32_t cube_colour(int red_level, int green_level, int blue_level)
{
    return cube_start + 36 * red_level + 6 * green_level + blue_level;
}

static int grey_ramp_level(int step)
{
    return 8 + 10 * step;
}

uint32_t nearest_xterm_colour(uint32_t rgb)
{
    int red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    auto nearest_level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; i++)
            if (abs(cube_levels[i] - v) < abs(cube_levels[best] - v))
                best = i;
        return best;
    };
    auto distance = [&](int r, int g, int b) {
        return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
    };
    int r = nearest_level(red), g = nearest_level(green), b = nearest_level(blue);
    uint32_t best = cube_colour(r, g, b);
    int best_distance = distance(cube_levels[r], cube_levels[g], cube_levels[b]);
    for (int step = 0; step < 24; step++) {
        int level = grey_ramp_level(step);
        if (distance(level, level, level) < best_distance) {
            best_distance = distance(level, level, level);
            best = grey_ramp_start + step;
        }
    }
    return best;
}

// How many of the sixteen ranks take the upper of two levels for a value
// between them, rounded to nearest.
static int upper_share(int value, int lower, int upper)
{
    return (32 * (value - lower) + (upper - lower)) / (2 * (upper - lower));
}

// Greys mix the two closest of all thirty greys, of the cube and of the ramp,
// which lie far closer together than the cube's own six.
static uint32_t dithered_grey(int value, int rank)
{
    struct grey {
        int level;
        uint32_t colour;
    };
    grey below = {0, cube_colour(0, 0, 0)}, above = {256, 0};
    auto consider = [&](int level, uint32_t colour) {
        if (level <= value && level >= below.level)
            below = {level, colour};
        if (level > value && level < above.level)
            above = {level, colour};
    };
    for (int i = 0; i < 6; i++)
        consider(cube_levels[i], cube_colour(i, i, i));
    for (int step = 0; step < 24; step++)
        consider(grey_ramp_level(step), grey_ramp_start + step);
    if (above.level > 255)
        return below.colour;
    return rank < upper_share(value, below.level, above.level) ? above.colour : below.colour;
}

uint32_t dithered_xterm_colour(uint32_t rgb, int rank)
{
    int red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
    if (red == green && green == blue)
        return dithered_grey(red, rank);
    // Each channel mixes its two neighbouring levels of the cube; one rank for
    // all three keeps the mixes of the channels in step.
    auto level = [rank](int value) {
        int below = 0;
        while (below < 5 && cube_levels[below + 1] <= value)
            below++;
        if (below == 5)
            return below;
        return below + (rank < upper_share(value, cube_levels[below], cube_levels[below + 1]));
    };
    return cube_colour(level(red), level(green), level(blue));
}
