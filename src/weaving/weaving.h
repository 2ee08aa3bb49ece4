// The flag of the user's choice: a picture or a few stripes made into the
// cloth that the core weaves in place of its three bands.
#ifndef FLAG_WEAVING_WEAVING_H
#define FLAG_WEAVING_WEAVING_H

#include <stdint.h>

#include <string>

#include "flag.h"

struct cloth {
    uint8_t ramps[cloth_height * cloth_width];  // per point: ramp 0-3 or no_point
    rest_colour colours[4];
    rest_colour background;
    // Each point's own colour in 8-bit sRGB, averaged over the pixels it
    // covers (a hole's is black). Only a picture of more than four colours
    // has `many_colours`: a display that can show every point's own colour
    // shows these then, and the ramps' palette otherwise.
    uint8_t point_colours[cloth_height * cloth_width][3];
    bool many_colours;
};

// A picture of 8-bit RGBA pixels, rows from the top, no gap between rows,
// fitted to the cloth and reduced to at most four colours. False, with a few
// words in `why`, where it cannot be used.
bool cloth_from_pixels(const uint8_t* rgba, int width, int height, cloth& woven, std::string& why);

// "black,red,gold", "#0057b7,#ffd700" or "0057b7,ffd700", "vertical:blue,white,red".
bool cloth_from_stripes(const char* colours, cloth& woven, std::string& why);

// Hands the cloth to the core. Inline, so that a program handed a cloth made
// elsewhere (the page's first module) needs only this header.
inline void weave(const cloth& woven)
{
    weave_cloth(woven.ramps, woven.colours, woven.background);
}

#endif
