// What a picture and stripes share once each point has its ramp.
#ifndef FLAG_WEAVING_REST_COLOURS_H
#define FLAG_WEAVING_REST_COLOURS_H

#include <vector>

#include "weaving.h"

const int ramp_count = 4;

// Ramp r shows rests[r] (1 to 4 of them; a ramp no point takes repeats the
// first), and the background keeps clear of every colour that some point shows;
// each point's own colour is its ramp's, and the cloth not of many colours.
void settle_colours(cloth& woven, const std::vector<rest_colour>& rests);

#endif
