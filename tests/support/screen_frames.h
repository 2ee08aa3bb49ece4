// Which of the twelve frames a screen shows, from screenshots of a private X
// server or any other picture of the screen.
#ifndef FLAG_TESTS_SCREEN_FRAMES_H
#define FLAG_TESTS_SCREEN_FRAMES_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "support/x_server.h"

// 320 x 200 colours, 0xRRGGBB: which of the twelve frames they are, each
// channel within `tolerance`, or -1.
int matching_frame(const std::vector<uint32_t>& sampled, int tolerance);

// Takes screenshots until `sample` (which may also check what it sees) finds
// one of the twelve frames in one, and says which, or -1 once a patient wait
// has found none.
int frame_on_screen(x_server& x, const std::function<std::vector<uint32_t>(const std::vector<uint32_t>&)>& sample,
                    int tolerance);

// The picture at 1600 x 1200 with its top left corner at `left`, `top` of a
// screen `screen_width` wide: every picture pixel an exact 5 x 6 block, sampled
// once each; nothing where a block is uneven.
std::vector<uint32_t> whole_blocks(const std::vector<uint32_t>& shot, int screen_width, int left, int top);

// Samples each picture pixel at its centre inside `area` of the screen, where
// the rest of `window` around it is black; nothing where it is not.
std::vector<uint32_t> picture_in(const std::vector<uint32_t>& shot, int screen_width, const window_geometry& window,
                                 const window_geometry& area);

#endif
