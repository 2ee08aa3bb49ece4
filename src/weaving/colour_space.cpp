#include "colour_space.h"

#include <math.h>

#include <array>
#include <vector>

// The waves move a point at most 24 levels from its rest level of 40, and
// never quite to 16.
static const int lowest_drawn_level = 16;

static double linear_of_encoded(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : pow((encoded + 0.055) / 1.055, 2.4);
}

double linear_of_8bit(uint8_t value)
{
    return linear_of_encoded(value / 255.0);
}

static double encoded_of_linear(double value)
{
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    return value <= 0.0031308 ? value * 12.92 : 1.055 * pow(value, 1 / 2.4) - 0.055;
}

static uint8_t rounded_8bit_of_linear(double value)
{
    return (uint8_t)lround(encoded_of_linear(value) * 255);
}

namespace {

// The least linear value that rounds to each 8-bit level from 1 up, found
// beside the level's midpoint a few steps of a double from it, so that a
// look-up gives what the curve and its rounding give, for every value; and
// the level at the start of each of equal parts of 0-1, each narrower than a
// level, to start the look-up from.
struct levels_of_linear {
    static const int parts = 4096;
    std::array<double, 256> least;
    std::array<uint8_t, parts> level_at_part;

    levels_of_linear() : least(), level_at_part()
    {
        for (int level = 1; level < 256; level++) {
            double value = linear_of_encoded((level - 0.5) / 255);
            while (rounded_8bit_of_linear(value) >= level && rounded_8bit_of_linear(nextafter(value, -1.0)) >= level)
                value = nextafter(value, -1.0);
            while (rounded_8bit_of_linear(value) < level)
                value = nextafter(value, 2.0);
            least[level] = value;
        }
        int level = 0;
        for (int part = 0; part < parts; part++) {
            while (level < 255 && least[level + 1] <= (double)part / parts)
                level++;
            level_at_part[part] = (uint8_t)level;
        }
    }
};

}  // namespace

uint8_t encoded_8bit_of_linear(double value)
{
    // Every point of a picture is encoded again; the curve's power is worked
    // out once a level instead.
    static const levels_of_linear levels;
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    int level = levels.level_at_part[(int)(value * levels_of_linear::parts)];
    while (level < 255 && levels.least[level + 1] <= value)
        level++;
    return (uint8_t)level;
}

oklab oklab_of(const linear_rgb& c)
{
    double l = cbrt(0.4122214708 * c.red + 0.5363325363 * c.green + 0.0514459929 * c.blue);
    double m = cbrt(0.2119034982 * c.red + 0.6806995451 * c.green + 0.1073969566 * c.blue);
    double s = cbrt(0.0883024619 * c.red + 0.2817188376 * c.green + 0.6299787005 * c.blue);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

linear_rgb linear_of(const oklab& c)
{
    double l = c.lightness + 0.3963377774 * c.a + 0.2158037573 * c.b;
    double m = c.lightness - 0.1055613458 * c.a - 0.0638541728 * c.b;
    double s = c.lightness - 0.0894841775 * c.a - 1.2914855480 * c.b;
    l = l * l * l;
    m = m * m * m;
    s = s * s * s;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

static uint8_t intensity_of_encoded(double encoded)
{
    return (uint8_t)lround(encoded * 63);
}

rest_colour rest_of_8bit(uint8_t red, uint8_t green, uint8_t blue)
{
    return {intensity_of_encoded(red / 255.0), intensity_of_encoded(green / 255.0),
            intensity_of_encoded(blue / 255.0)};
}

rest_colour rest_of_linear(const linear_rgb& c)
{
    return {intensity_of_encoded(encoded_of_linear(c.red)), intensity_of_encoded(encoded_of_linear(c.green)),
            intensity_of_encoded(encoded_of_linear(c.blue))};
}

oklab oklab_of_rest(const rest_colour& c)
{
    return oklab_of(
        {linear_of_encoded(c.red / 63.0), linear_of_encoded(c.green / 63.0), linear_of_encoded(c.blue / 63.0)});
}

// A neutral surround takes nothing from the flag's own hues, and the grey
// farthest from every shade the waves give the cloth's colours keeps each of
// them clear of it: black, lit by the waves to a dark grey, from a mid grey
// behind it. Where no colour is dark that grey is black, the surround of the
// three bands; ties go to the darker grey.
rest_colour background_for(const rest_colour* used, int count)
{
    std::vector<oklab> shades;
    for (int i = 0; i < count; i++)
        for (int level = lowest_drawn_level; level < ramp_levels; level++)
            shades.push_back(oklab_of_rest(shade(used[i], (uint8_t)level)));
    rest_colour best = {0, 0, 0};
    double best_nearest = -1;
    for (uint8_t level = 0; level < ramp_levels; level++) {
        rest_colour grey = {level, level, level};
        oklab candidate = oklab_of_rest(grey);
        double nearest = INFINITY;
        for (const oklab& shown : shades)
            nearest = fmin(nearest, distance_squared(candidate, shown));
        if (nearest > best_nearest) {
            best_nearest = nearest;
            best = grey;
        }
    }
    return best;
}
