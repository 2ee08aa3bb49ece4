/*
 * Tells which frame of the flag's loop a screenshot shows. whole_blocks and picture_in reduce a
 * screenshot to one colour per frame pixel, row by row, or to an empty vector where the screen
 * does not have the expected form. matching_frame compares such a sample with the reference
 * frames, and an empty one matches none. frame_on_screen repeats screenshot, sampling and matching
 * until a frame is found or the time is up.
 */
#include "screen_frames.h"

#include <cstdlib>

#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

static std::vector<std::vector<uint32_t>> reference_loop_rgb()
{
    std::vector<std::vector<uint32_t>> frames;
    for (int16_t phase : loop_phases) {
        std::vector<uint32_t> rgb;
        for (uint8_t index : reference_frame(phase))
            rgb.push_back(reference_rgb(index));
        frames.push_back(rgb);
    }
    return frames;
}

static bool close_colours(uint32_t a, uint32_t b, int tolerance)
{
    // Blue, green and red are compared separately and the top byte is ignored. With a tolerance of
    // 2, 0x122030 is close to 0x102030 and 0x132030 is not.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

int matching_frame(const std::vector<uint32_t>& sampled, int tolerance)
{
    // Built at the first call and kept, as drawing the whole loop anew for each screenshot would
    // be wasteful.
    static const std::vector<std::vector<uint32_t>> loop = reference_loop_rgb();
    if (sampled.size() != loop[0].size())
        return -1;
    for (size_t n = 0; n < loop.size(); n++) {
        size_t i = 0;
        while (i < sampled.size() && close_colours(sampled[i], loop[n][i], tolerance))
            i++;
        // The first frame that fits wins, and the result is its place in `loop_phases`, not the
        // phase itself.
        if (i == sampled.size())
            return (int)n;
    }
    return -1;
}

int frame_on_screen(x_server& x, const std::function<std::vector<uint32_t>(const std::vector<uint32_t>&)>& sample,
                    int tolerance)
{
    int matched = -1;
    // The lambda stores each answer in `matched`, so the last one is at hand when the wait ends:
    // the frame's number, or -1 after wait_until's default time.
    wait_until([&] { return (matched = matching_frame(sample(x.screenshot()), tolerance)) >= 0; });
    return matched;
}

std::vector<uint32_t> whole_blocks(const std::vector<uint32_t>& shot, int screen_width, int left, int top)
{
    std::vector<uint32_t> sampled;
    bool blocks_even = true;
    auto at = [&](int x, int y) { return shot[(size_t)(top + y) * screen_width + left + x]; };
    for (int py = 0; py < frame_height; py++)
        for (int px = 0; px < frame_width; px++) {
            // A frame pixel covers 5 x 6 screen pixels: pixel (2, 3) takes columns 10-14 and rows
            // 18-23 from `left`, `top`. Its corner gives the colour that the other 29 must equal
            // exactly.
            uint32_t colour = at(px * 5, py * 6);
            for (int dy = 0; dy < 6; dy++)
                for (int dx = 0; dx < 5; dx++)
                    blocks_even = blocks_even && at(px * 5 + dx, py * 6 + dy) == colour;
            sampled.push_back(colour);
        }
    // One uneven block rejects the whole sample.
    return blocks_even ? sampled : std::vector<uint32_t>();
}

std::vector<uint32_t> picture_in(const std::vector<uint32_t>& shot, int screen_width, const window_geometry& window,
                                 const window_geometry& area)
{
    for (int y = window.y; y < window.y + window.height; y++)
        for (int x = window.x; x < window.x + window.width; x++) {
            // `area` is in screen coordinates like `window`, and its right and bottom edges are
            // exclusive. Whatever the window shows around it must be exactly 0.
            bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            if (!inside && shot[(size_t)y * screen_width + x] != 0)
                return {};
        }
    std::vector<uint32_t> sampled;
    for (int py = 0; py < frame_height; py++)
        for (int px = 0; px < frame_width; px++)
            sampled.push_back(shot[(size_t)(area.y + (py * 2 + 1) * area.height / 400) * screen_width + area.x +
                                   (px * 2 + 1) * area.width / 640]);
    return sampled;
}
