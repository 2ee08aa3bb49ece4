// The page's module for pictures of many colours: a pixel drawn from a point
// of its own colour shows it at the pixel's level, as the frame's point
// colours give it.
#include "flag.h"
#include "frame/point_colours.h"
#include "shown_colour.h"

uint32_t shown_colour(int pixel, const uint8_t* video_memory, const uint32_t* colour_of_index)
{
    uint8_t index = video_memory[pixel];
    uint16_t point = point_map ? point_map[pixel] : no_point_drawn;
    if (point == no_point_drawn)
        return colour_of_index[index];
    // The canvas takes red in the lowest byte.
    uint32_t rgb = point_colour(point, index);
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}
