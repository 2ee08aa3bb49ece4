// The machine under the core: video modes, the colour registers, video memory,
// the keyboard and memory outside the data segment. Every platform implements
// all of it; the core asks nothing else of the machine.
#ifndef FLAG_CORE_PLATFORM_H
#define FLAG_CORE_PLATFORM_H

#include <stdint.h>

// Supplied by each platform: `frame_pointer`, the address of a block from the
// far allocation. The frame buffer adds byte offsets to it and hands it to
// memset, so a platform whose far blocks are not plain pointers gives that
// call an overload that takes it.
#include "far_pointer.h"

// Video memory in the graphics mode: 320 x 200 palette indices, rows from the
// top, each row from the left, no gap between rows.
const int16_t frame_width = 320;
const int16_t frame_height = 200;
const uint16_t frame_size = 64000u;

// BIOS video mode numbers.
const uint16_t graphics_mode = 0x13;
const uint16_t text_mode = 0x03;

// Switches the display to a BIOS video mode (graphics_mode or text_mode). The
// screen is cleared and the colour registers take their default values.
void set_video_mode(uint16_t mode);

// Colour register `index` shows (red, green, blue), each 0-63, from now on.
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// Copies a picture of frame_size palette indices into video memory, which the
// display then shows.
void copy_to_video_memory(frame_pointer picture);

// -1 while a keystroke is waiting, 0 otherwise; removes nothing.
int16_t key_waiting();

// Removes one keystroke, waiting for it, and returns a code for it. The driver
// takes the keystroke and never looks at the code, so each platform gives what
// its keyboard has at hand:
// - DOS: the BIOS keystroke of INT 16h function 00h, the scan code in the high
//   byte and the character in the low byte.
// - The page: the same form, the PC scan code of the key's place where the page
//   knows one (0 otherwise) and the ASCII character it types (0 where none);
//   a tap or a click is Enter, 0x1C0D.
// - The window: the low byte of SDL's scancode (a USB usage number) in the
//   high byte, and the key's character without Shift, where that is ASCII, in
//   the low byte (0 otherwise).
// - The terminal: the first byte the key sent in the high byte and its last in
//   the low: 0x6161 for "a", 0x1B1B for Escape, 0x1B41 for ESC [ A.
// - The capture: 0x011B, Escape as the BIOS gives it.
// On Linux, a break, a closed window or a terminal that has gone ends the wait
// with 0.
uint16_t read_key();

// A block of `size` bytes outside the data segment, all of it addressable from
// the pointer returned; null when there is none.
frame_pointer far_alloc(uint32_t size);
void far_free(frame_pointer block);

#endif
