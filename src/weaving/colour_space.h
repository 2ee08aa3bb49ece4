// Colours as the eye compares them: sRGB, linear light and Oklab, and the
// background that keeps a cloth's colours apart from it.
#ifndef FLAG_WEAVING_COLOUR_SPACE_H
#define FLAG_WEAVING_COLOUR_SPACE_H

#include <stdint.h>

#include "flag.h"

struct linear_rgb {
    double red, green, blue;  // linear light, 0-1
};

// Oklab: lightness 0-1 and two opponent axes. Equal distances in it look
// about equally different, across hues and from dark to light.
struct oklab {
    double lightness, a, b;
};

double linear_of_8bit(uint8_t value);
uint8_t encoded_8bit_of_linear(double value);
oklab oklab_of(const linear_rgb& colour);
linear_rgb linear_of(const oklab& colour);

// Inline, as the quantiser asks it for every sample against every centre.
inline double distance_squared(const oklab& one, const oklab& other)
{
    double dl = one.lightness - other.lightness, da = one.a - other.a, db = one.b - other.b;
    return dl * dl + da * da + db * db;
}


// The nearest 0-63 colour.
rest_colour rest_of_8bit(uint8_t red, uint8_t green, uint8_t blue);
rest_colour rest_of_linear(const linear_rgb& colour);
oklab oklab_of_rest(const rest_colour& colour);

// The grey, from black to white, farthest from every shade of `used`.
rest_colour background_for(const rest_colour* used, int count);

#endif
