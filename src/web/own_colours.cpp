// The page's module for pictures of many colours: a pixel drawn from a point
// of its own colour shows it at the pixel's level.
#include "flag.h"
#include "machine.h"
#include "shown_colour.h"

namespace {

const cloth* many_coloured;  // whose points show their own colours, or none
uint16_t points_drawn[frame_size];

}  // namespace

void show_point_colours(const cloth& woven)
{
    many_coloured = woven.many_colours ? &woven : nullptr;
    point_map = many_coloured ? points_drawn : nullptr;
}

uint32_t shown_colour(int pixel, const uint8_t* video_memory, const uint32_t* colour_of_index)
{
    uint8_t index = video_memory[pixel];
    uint16_t point = many_coloured ? points_drawn[pixel] : no_point_drawn;
    if (point == no_point_drawn)
        return colour_of_index[index];
    const uint8_t* own = many_coloured->point_colours[point];
    rest_colour shown = shade_8bit({own[0], own[1], own[2]}, index % ramp_levels);
    return 0xFF000000u | (uint32_t)shown.blue << 16 | shown.green << 8 | shown.red;
}
