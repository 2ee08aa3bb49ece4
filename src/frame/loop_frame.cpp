/*
 * Passes the caller's arrays through uncopied, so they must outlive the result, unless point
 * colours fill the static buffers.
 */
#include "frame/loop_frame.h"

#include "frame/point_colours.h"

loop_frame frame_for_loop(const uint8_t* picture, const colour_table& colours)
{
    static uint8_t indices[frame_size];
    static colour_table registers;
    if (point_colours_in_registers(picture, colours, indices, registers))
        return {indices, &registers};
    return {picture, &colours};
}
