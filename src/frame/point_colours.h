// The frame in each point's own colour, for a picture of more than four
// colours: every pixel the renderer drew takes the colour of the cloth point
// drawn there, shaded to the level its palette index holds.
#ifndef FLAG_FRAME_POINT_COLOURS_H
#define FLAG_FRAME_POINT_COLOURS_H

#include <stdint.h>

#include "frame/colours.h"
#include "weaving.h"

// Before flag_main: the cloth whose points' own colours the frames show,
// where it has many; the core is then told to record which point it draws
// on each pixel. Any other cloth leaves the frames to the palette.
void show_point_colours(const cloth& woven);

// The colour of a pixel drawn from `point` of that cloth with palette index
// `index`: the point's own, shaded to the level the index holds, as 0xRRGGBB.
uint32_t point_colour(uint16_t point, uint8_t index);

// The frame shown last as 0xRRGGBB a pixel, or nullptr where the frames are
// the palette's alone. The background and anything not drawn from a point
// take the colour table's colour of their index.
const uint32_t* point_colour_frame(const uint8_t* picture, const colour_table& colours);

// Row y of that frame into `row`, each pixel with `alpha` in its top byte,
// at columns first to end - 1 alone; false where the frames are the
// palette's alone.
bool point_colour_row(const uint8_t* picture, const colour_table& colours, int y, uint32_t alpha, uint32_t* row,
                      int first = 0, int end = frame_width);

// The same frame for a display held to 256 colour registers: each pixel's
// register in `indices`, and in `registers` at most 256 colours that stand
// for the frame's own (a median cut), in the registers' 6 bits a channel.
// False where the frames are the palette's alone.
bool point_colours_in_registers(const uint8_t* picture, const colour_table& colours, uint8_t* indices,
                                colour_table& registers);

#endif
