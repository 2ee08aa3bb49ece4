// The machine under the core: video modes, the colour registers, video memory,
// the keyboard and memory outside the data segment.
#ifndef FLAG_PLATFORM_PLATFORM_H
#define FLAG_PLATFORM_PLATFORM_H

#include <stdint.h>

// A block outside the data segment; a plain pointer on a flat address space.
typedef uint8_t* frame_pointer;

// Switches the display to a BIOS video mode (0x13 or 0x03). The screen is
// cleared and the colour registers take their default values.
void set_video_mode(uint16_t mode);

// Colour register `index` shows (red, green, blue), each 0-63, from now on.
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Copies a 320 x 200 picture of palette indices into video memory, which the
// display then shows.
void copy_to_video_memory(const uint8_t* picture);

// -1 while a keystroke is waiting, 0 otherwise; removes nothing.
int16_t key_waiting();

// Removes one keystroke, waiting for it; scan code in the high byte,
// character in the low byte.
uint16_t read_key();

frame_pointer far_alloc(uint32_t size);
void far_free(frame_pointer block);

#endif
