// How a pixel of video memory is shown on the page: through the colour
// registers (register_colours.cpp), or in the module fetched for pictures of
// many colours, from the colour of the point drawn there (own_colours.cpp).
// Only the latter sets the core's point_map, so that in the page's usual
// module link-time optimisation drops the renderer's recording of points.
#ifndef FLAG_WEB_SHOWN_COLOUR_H
#define FLAG_WEB_SHOWN_COLOUR_H

#include <stdint.h>

uint32_t shown_colour(int pixel, const uint8_t* video_memory, const uint32_t* colour_of_index);

#endif
