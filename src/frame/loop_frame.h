// A frame drawn as a recorded loop holds it, the same for the command line's
// capture and the page's "Save GIF", and for any encoder of loops.
#ifndef FLAG_FRAME_LOOP_FRAME_H
#define FLAG_FRAME_LOOP_FRAME_H

#include <stdint.h>

#include "frame/colours.h"

// 320 x 200 palette indices and the colours of those indices.
struct loop_frame {
    const uint8_t* indices;
    const colour_table* colours;
};

// The picture and colour registers as drawn; for a cloth of many colours,
// each point in its own colour, held to 256 colours for this frame alone.
// What it points to stays as it is until the next call.
loop_frame frame_for_loop(const uint8_t* picture, const colour_table& colours);

#endif
