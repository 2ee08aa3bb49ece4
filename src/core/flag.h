// Shared constants and the core's globals and operations.
#ifndef FLAG_CORE_FLAG_H
#define FLAG_CORE_FLAG_H

#include <stdint.h>

#include "platform.h"

// Palette layout: four ramps of 64 levels; level k of a ramp has intensity k.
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

// A 0-63 intensity in 8 bits, rounded to nearest: 63 is 255.
inline uint8_t intensity_to_8bit(uint8_t intensity)
{
    return (uint8_t)((intensity * 255 + 31) / 63);
}

// The driver: the whole run, from the graphics mode to text mode again.
// Returns the exit status.
int flag_main();

// Flag dimensions, in grid points.
extern int16_t flag_width;
extern int16_t flag_height;

// Frame buffer.
extern frame_pointer frame_buffer;
void clear_frame();
void put_pixel(int16_t x, int16_t y, int16_t colour);
void show_frame();

// Flag resources.
extern uint16_t image_size;
extern uint8_t* image_buffer;
void load_flag(const char* name);

// Wave renderer.
void draw_flag(int16_t phase);

#endif
