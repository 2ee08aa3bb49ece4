#include "frame/point_colours.h"

#include "frame/frame_palette.h"

static struct {
    const cloth* woven;  // of many colours, or none
    uint16_t map[frame_size];
} points;

void show_point_colours(const cloth& woven)
{
    points.woven = woven.many_colours ? &woven : nullptr;
    point_map = points.woven ? points.map : nullptr;
}

uint32_t point_colour(uint16_t point, uint8_t index)
{
    const uint8_t* own = points.woven->point_colours[point];
    rest_colour shown = shade_8bit({own[0], own[1], own[2]}, index % ramp_levels);
    return packed_rgb(shown.red, shown.green, shown.blue);
}

const uint32_t* point_colour_frame(const uint8_t* picture, const colour_table& colours)
{
    if (!points.woven)
        return nullptr;
    static uint32_t frame[frame_size];
    static colour_lookup palette;
    refresh_colour_lookup(palette, colours, packed_rgb);
    // A point is two pixels wide: the second takes the first's colour.
    uint16_t last_point = no_point_drawn;
    uint8_t last_index = 0;
    uint32_t last_colour = 0;
    for (int p = 0; p < frame_size; p++) {
        uint16_t point = points.map[p];
        uint8_t index = picture[p];
        if (point == no_point_drawn) {
            frame[p] = palette.of_index[index];
            continue;
        }
        if (point != last_point || index != last_index) {
            last_colour = point_colour(point, index);
            last_point = point;
            last_index = index;
        }
        frame[p] = last_colour;
    }
    return frame;
}

bool point_colours_in_registers(const uint8_t* picture, const colour_table& colours, uint8_t* indices,
                                colour_table& registers)
{
    const uint32_t* frame = point_colour_frame(picture, colours);
    if (!frame)
        return false;
    frame_palette(frame, indices, registers);
    return true;
}
