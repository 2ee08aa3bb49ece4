// The page's usual module shows every pixel through the colour registers; a
// picture of many colours is woven by the module built with own_colours.cpp.
#include "frame/point_colours.h"
#include "shown_colour.h"

void show_point_colours(const cloth&) {}

uint32_t shown_colour(int pixel, const uint8_t* video_memory, const uint32_t* colour_of_index)
{
    return colour_of_index[video_memory[pixel]];
}
