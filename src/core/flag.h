// Shared constants and the core's globals and operations.
#ifndef FLAG_CORE_FLAG_H
#define FLAG_CORE_FLAG_H

#include <stdint.h>

#include "platform.h"

// Palette layout: four ramps of 64 levels, the palette's own red, green, blue
// and grey, in which level k has intensity k, until a cloth is woven.
const uint8_t ramp_levels = 64;
const uint8_t red_ramp = 0;
const uint8_t green_ramp = 64;
const uint8_t blue_ramp = 128;
const uint8_t grey_ramp = 192;

struct colour_ramp {
    uint8_t first_index;
    uint8_t red, green, blue;  // 1 where the ramp lights that primary
};

const colour_ramp palette_ramps[4] = {
    {red_ramp, 1, 0, 0},
    {green_ramp, 0, 1, 0},
    {blue_ramp, 0, 0, 1},
    {grey_ramp, 1, 1, 1},
};

// A point of the flag at rest shows level 40 of its ramp; the frame is
// cleared to index 0, which no point uses.
const uint8_t rest_level = 40;
const uint8_t background_index = 0;

// The cloth: the ramp each grid point takes and the colour each ramp shows at
// rest. A run starts with the three bands.
const int16_t cloth_width = 200;
const int16_t cloth_height = 120;
const uint8_t no_point = 0xff;  // a hole in the cloth: nothing is drawn there
struct rest_colour {
    uint8_t red, green, blue;  // 0-63 each
};
// Before flag_main: the cloth in place of the three bands. `ramps` holds
// cloth_height rows of cloth_width ramp numbers, 0-3 in palette order (0 is
// indices 0-63, 1 is 64-127, 2 is 128-191, 3 is 192-255), or no_point;
// colours[r] is what ramp r shows at its rest level 40, and `background` is
// the colour of index 0.
void weave_cloth(const uint8_t* ramps, const rest_colour colours[4], rest_colour background);

// A 0-63 intensity in 8 bits, rounded to nearest: 63 is 255.
inline uint8_t intensity_to_8bit(uint8_t intensity)
{
    return (uint8_t)((intensity * 255 + 31) / 63);
}

// The driver: the whole run, from the graphics mode to text mode again.
// Returns the exit status.
int flag_main();
// What a run without the memory it needs writes to standard error before it
// ends with status 1.
extern const char not_enough_memory[];

// Flag dimensions, in grid points.
extern int16_t flag_width;
extern int16_t flag_height;

// Frame buffer.
extern frame_pointer frame_buffer;
void clear_frame();
void put_pixel(int16_t x, int16_t y, int16_t colour);
// put_pixel's store alone, for a point known to lie on the frame: byte
// `offset` is y x 320 + x.
void put_point(uint16_t offset, uint8_t colour);
void show_frame();
// Where the platform asks for it before flag_main: for each pixel of the
// frame, the cloth point (row * cloth_width + column) drawn there last, or
// no_point_drawn where only the background shows. Null: not recorded. A flag
// larger than the cloth records its last row and column for the rows and
// columns past them.
extern uint16_t* point_map;  // frame_size entries, owned by the platform
const uint16_t no_point_drawn = 0xffff;
// What put_point and put_pixel record of `point` in point_map, where they
// store.
void record_point(uint16_t offset, uint16_t point);
void record_pixel(int16_t x, int16_t y, uint16_t point);

// Flag resources.
extern uint16_t image_size;
extern uint8_t* image_buffer;
void load_flag(const char* name);

// The cloth as the renderer reads it: the first palette index of the ramp of
// row i, column j (or no_point) is
// cloth_ramps[i * cloth_row_step + j * cloth_column_step], a flag larger than
// the cloth taking its last row and column for the rows and columns past them.
// The three bands are the case of one ramp a row: a column step of 0.
extern const uint8_t* cloth_ramps;
extern int16_t cloth_row_step;
extern int16_t cloth_column_step;
// Where the cloth is read with a column step of 1: for each point, in the
// same place, the column after the last of the run of one ramp it lies in.
extern const uint8_t* cloth_run_ends;
extern rest_colour cloth_colours[4];
extern rest_colour cloth_background;
// What level `level` of a ramp shows, the ramp showing `rest` at rest_level.
rest_colour shade(rest_colour rest, uint8_t level);

// shade()'s rule on a scale of 0 to `top` (63, or 255 for a colour in 8
// bits): `rest` shows itself at `rest_at`, and `level` is that many steps of
// the scale lighter (darker where below it).
rest_colour shade_on_scale(rest_colour rest, int16_t level, int16_t rest_at, int16_t top);

// Its steps, for a form that divides by the brightest channel once for many
// levels: how many steps past the top of the scale a value lies, the value
// held to the scale,
inline int16_t past_the_top(int16_t value, int16_t top)
{
    return value > top ? (int16_t)(value - top) : 0;
}

inline int16_t held_to_scale(int16_t value, int16_t top)
{
    return value < 0 ? 0 : value > top ? top : value;
}

// and a channel once scaled to that value, washed toward white a top'th of
// the way for each of those steps.
inline uint8_t washed(int16_t scaled, int16_t past_top, int16_t top)
{
    return (uint8_t)(scaled + (2 * (top - scaled) * past_top + top) / (2 * top));
}

// A colour of 8 bits a channel at `level` of its ramp, by the same rule: at
// rest_level the colour itself, each level 255/63 of that scale, so many
// steps of it lighter.
inline int16_t lift_8bit(uint8_t level)
{
    int steps = level - rest_level;
    return (int16_t)((steps * 255 + (steps < 0 ? -31 : 31)) / 63);
}

inline rest_colour shade_8bit(rest_colour colour, uint8_t level)
{
    return shade_on_scale(colour, lift_8bit(level), 0, 255);
}

// Wave renderer.
void draw_flag(int16_t phase);

#endif
