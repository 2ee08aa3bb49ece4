// An independent model of the waving flag, straight from its definition: every
// wave formed afresh for every point, unstored intermediates held in long
// double (64-bit significands on x86), and the frame buffer's plotting rule.
// A point's colour is its ramp's rest index (64 x ramp + 40) less both waves:
// the default flag's ramps are its three bands, grey, blue and red.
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

// The ramp of every point of a 200 x 120 cloth, rows from the top: 0-3, or
// 0xff for a hole, where no point is drawn. A flag larger than the cloth
// takes its last row and column past them.
typedef std::vector<uint8_t> reference_cloth;

// The default flag's cloth: rows 0-39 ramp 3 (grey), 40-79 ramp 2 (blue),
// 80-119 ramp 0 (red).
reference_cloth reference_bands();

// The put_pixel arguments of one frame, in drawing order, holes left out.
std::vector<flag_point> reference_points(int16_t phase, int16_t width = 200, int16_t height = 120,
                                         const reference_cloth& cloth = reference_bands());

// The 64,000-byte picture of one frame drawn into a cleared buffer.
std::vector<uint8_t> reference_frame(int16_t phase, const reference_cloth& cloth = reference_bands());

// The point (row x 200 + column) each pixel of one frame of a cloth without
// holes shows, the one drawn there last, or -1 for the background.
std::vector<int> reference_point_map(int16_t phase);

// The twelve phases of the animation loop.
extern const int16_t loop_phases[12];

#endif
