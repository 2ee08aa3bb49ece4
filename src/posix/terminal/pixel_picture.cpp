/*
 * Holds the one picture that the pixel encoders share and builds each frame's bytes around it. A
 * layout has to come before the first frame: it sets the place, the buffer and the sampling that
 * later frames reuse, and asks for one clear of the screen. Each frame is then enlarged into the
 * buffer and handed to the encoder's callback, which appends to a string that the next frame
 * overwrites.
 */
#include "terminal/pixel_picture.h"

#include <algorithm>
#include <vector>

#include "layout/picture_layout.h"
#include "frame/sampling.h"
#include "terminal/escapes.h"

// The most pixels of the terminal that the view uses, centred, however large
// it says it is, so that the memory of a frame stays bounded.
static const int max_width = 2560, max_height = 1920;

static struct pixel_state {
    pixel_picture shown;
    nearest_sampling sampling;
    bool clear_pending;
    std::string frame_bytes;
} state;

void lay_out_pixel_picture(const terminal_size& size, terminal_colours)
{
    state = pixel_state{};
    pixel_picture& p = state.shown;
    // At least 1, as the kitty encoder divides by the cell's size; 1283 pixels over 80 columns
    // give 16.
    p.cell_width = std::max(size.width_pixels / std::max(size.columns, 1), 1);
    p.cell_height = std::max(size.height_pixels / std::max(size.rows, 1), 1);
    int used_width = std::min(size.width_pixels, max_width), used_height = std::min(size.height_pixels, max_height);
    picture_layout layout = lay_out_picture(used_width, used_height);
    // The margin outside the used area comes first: a terminal 3840 wide uses 2560, so 640 is
    // added to the layout's own x.
    p.x = (size.width_pixels - used_width) / 2 + layout.x;
    p.y = (size.height_pixels - used_height) / 2 + layout.y;
    p.width = std::max(layout.width, 1);
    p.height = std::max(layout.height, 1);
    p.pixels.resize((size_t)p.width * p.height);
    state.sampling = sample_nearest(p.width, p.height);
    state.clear_pending = true;
}

const pixel_picture& laid_out_pixel_picture()
{
    return state.shown;
}

const std::string& encode_pixel_frame(const uint8_t* picture, const uint32_t* own_colours, const char* after_clear,
                                      void (*append_image)(std::string& out, const pixel_picture& shown,
                                                           const colour_table& colours),
                                      const colour_table& colours)
{
    pixel_state& s = state;
    if (picture) {
        enlarge(s.sampling, picture, s.shown.pixels.data());
        // Emptied for a frame without own colours, since the kitty encoder picks its pixel format
        // by whether this is empty.
        s.shown.own_colours.resize(own_colours ? s.shown.pixels.size() : 0);
        if (own_colours)
            enlarge(s.sampling, own_colours, s.shown.own_colours.data());
    }
    s.frame_bytes = synchronized_output_start;
    // Cleared inside the synchronized output, so that the blank screen is not shown before the
    // picture.
    if (s.clear_pending) {
        s.frame_bytes += "\x1b[0;48;5;16m\x1b[2J";  // black around the picture
        s.frame_bytes += after_clear;
        s.clear_pending = false;
    }
    append_image(s.frame_bytes, s.shown, colours);
    s.frame_bytes += synchronized_output_end;
    return s.frame_bytes;
}
