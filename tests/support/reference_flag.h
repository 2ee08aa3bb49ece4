// An independent model of the waving flag, straight from its definition: every
// wave formed afresh for every point, unstored intermediates held in long
// double (64-bit significands on x86), and the frame buffer's plotting rule.
#ifndef FLAG_TESTS_REFERENCE_FLAG_H
#define FLAG_TESTS_REFERENCE_FLAG_H

#include <stdint.h>

#include <vector>

struct flag_point {
    int16_t x, y, colour;
    bool operator==(const flag_point& other) const
    {
        return x == other.x && y == other.y && colour == other.colour;
    }
};

// The put_pixel arguments of one frame, in drawing order.
std::vector<flag_point> reference_points(int16_t phase, int16_t width = 200, int16_t height = 120);

// The 64,000-byte picture of one frame drawn into a cleared buffer.
std::vector<uint8_t> reference_frame(int16_t phase);

// The twelve phases of the animation loop.
extern const int16_t loop_phases[12];

#endif
