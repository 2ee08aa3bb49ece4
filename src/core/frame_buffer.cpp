// The off-screen picture that each frame is drawn into before it is shown.
#include <string.h>

#include "flag.h"

frame_pointer frame_buffer = 0;

void clear_frame()
{
    memset(frame_buffer, background_index, frame_size);
    if (point_map)
        memset(point_map, 0xff, frame_size * sizeof *point_map);  // no_point_drawn
}

// A point is two pixels wide; both halves must stay in one row, so the last
// accepted x is 318. Read as unsigned, negative coordinates fail the same test.
static bool on_frame(int16_t x, int16_t y)
{
    return (uint16_t)x <= frame_width - 2 && (uint16_t)y <= frame_height - 1;
}

static uint16_t offset_of(int16_t x, int16_t y)
{
    return (uint16_t)((uint16_t)y * frame_width + (uint16_t)x);
}

void put_pixel(int16_t x, int16_t y, int16_t colour)
{
    if (on_frame(x, y))
        put_point(offset_of(x, y), (uint8_t)colour);
}

void put_point(uint16_t offset, uint8_t colour)
{
    memset(frame_buffer + offset, colour, 2);
}

void show_frame()
{
    copy_to_video_memory(frame_buffer);
}

void record_point(uint16_t offset, uint16_t point)
{
    point_map[offset] = point;
    point_map[offset + 1] = point;
}

void record_pixel(int16_t x, int16_t y, uint16_t point)
{
    if (on_frame(x, y))
        record_point(offset_of(x, y), point);
}
