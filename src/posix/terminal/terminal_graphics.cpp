#include "terminal/terminal_graphics.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "terminal/kitty_encoder.h"
#include "terminal/sixel_encoder.h"
#include "picture/picture_layout.h"
#include "picture/point_colours.h"

// The most pixels of the terminal that the view uses, centred, however large
// it says it is, so that the memory of a frame stays bounded.
static const int max_width = 2560, max_height = 1920;

static struct image_state {
    graphics_protocol protocol;
    int cell_width, cell_height;
    int x, y, width, height;  // the picture's place on the screen, in pixels
    std::vector<uint16_t> source_x, source_y;
    std::vector<uint8_t> picture;  // in palette indices
    std::vector<uint32_t> own_colours;  // or each point in its own colour, 0xRRGGBB
    bool clear_pending;
    std::string frame_bytes;
} state;

static bool starts_with(const char* text, const char* start)
{
    return text && strncmp(text, start, strlen(start)) == 0;
}

static bool is_set(const char* value)
{
    return value && *value;
}

// tmux and screen pass no images on unless told to, and the variables of the
// terminal outside are still set within them. Then kitty's own variables, and
// the terminals that draw sixel images as they are started.
graphics_choice graphics_from_environment(const char* (*environment)(const char* name))
{
    const char* term = environment("TERM");
    if (starts_with(term, "tmux") || starts_with(term, "screen") || is_set(environment("TMUX")) ||
        is_set(environment("STY")))
        return graphics_choice::cells;
    if ((term && (strcmp(term, "xterm-kitty") == 0 || strcmp(term, "xterm-ghostty") == 0)) ||
        is_set(environment("KITTY_WINDOW_ID")))
        return graphics_choice::kitty;
    for (const char* sixel_terminal : {"foot", "mlterm", "contour"})
        if (starts_with(term, sixel_terminal))
            return graphics_choice::sixel;
    const char* program = environment("TERM_PROGRAM");
    if (program && strcmp(program, "WezTerm") == 0)
        return graphics_choice::sixel;
    return graphics_choice::cells;
}

// Picture pixel i of `count` shows the source pixel under its centre.
static std::vector<uint16_t> nearest_sources(int count, int source_count)
{
    std::vector<uint16_t> sources((size_t)count);
    for (int i = 0; i < count; i++)
        sources[i] = (uint16_t)((2 * (int64_t)i + 1) * source_count / (2 * (int64_t)count));
    return sources;
}

void lay_out_terminal_image(const terminal_size& size, graphics_protocol protocol)
{
    state = image_state{};
    image_state& s = state;
    s.protocol = protocol;
    s.cell_width = std::max(size.width_pixels / std::max(size.columns, 1), 1);
    s.cell_height = std::max(size.height_pixels / std::max(size.rows, 1), 1);
    int used_width = std::min(size.width_pixels, max_width), used_height = std::min(size.height_pixels, max_height);
    window_layout layout = lay_out_window(used_width, used_height);
    s.x = (size.width_pixels - used_width) / 2 + layout.x;
    s.y = (size.height_pixels - used_height) / 2 + layout.y;
    s.width = std::max(layout.width, 1);
    s.height = std::max(layout.height, 1);
    s.source_x = nearest_sources(s.width, frame_width);
    s.source_y = nearest_sources(s.height, frame_height);
    s.clear_pending = true;
}

template <typename pixel>
static void scale_picture(const pixel* picture, std::vector<pixel>& scaled)
{
    image_state& s = state;
    scaled.resize((size_t)s.width * s.height);
    for (int y = 0; y < s.height; y++) {
        pixel* row = &scaled[(size_t)y * s.width];
        if (y > 0 && s.source_y[y] == s.source_y[y - 1]) {
            memcpy(row, row - s.width, (size_t)s.width * sizeof(pixel));
            continue;
        }
        const pixel* source = picture + s.source_y[y] * frame_width;
        for (int x = 0; x < s.width; x++)
            row[x] = source[s.source_x[x]];
    }
}

const std::string& encode_terminal_image(const uint8_t* picture, const colour_table& colours)
{
    image_state& s = state;
    // Sixel's registers take a frame's own colours, kitty's pixels each
    // point's own.
    static uint8_t reduced[frame_size];
    static colour_table registers;
    const uint32_t* own_colours = point_colour_frame(picture, colours);
    bool in_registers = s.protocol == graphics_protocol::sixel &&
                        point_colours_in_registers(picture, colours, reduced, registers);
    if (own_colours && s.protocol == graphics_protocol::kitty)
        scale_picture(own_colours, s.own_colours);
    else
        scale_picture(in_registers ? reduced : picture, s.picture);
    s.frame_bytes = "\x1b[?2026h";
    if (s.clear_pending) {
        // Black around the picture; sixel images drawn from the screen's top
        // left, and never scrolling it.
        s.frame_bytes += "\x1b[0;48;5;16m\x1b[2J";
        if (s.protocol == graphics_protocol::sixel)
            s.frame_bytes += "\x1b[?80h";
        s.clear_pending = false;
    }
    if (s.protocol == graphics_protocol::sixel) {
        append_sixel_image(s.frame_bytes, s.picture.data(), s.width, s.height, s.x, s.y,
                           in_registers ? registers : colours);
    } else {
        int column = s.x / s.cell_width, row = s.y / s.cell_height;
        append_cursor_move(s.frame_bytes, row, column);
        int x_offset = s.x - column * s.cell_width, y_offset = s.y - row * s.cell_height;
        if (own_colours)
            append_kitty_image(s.frame_bytes, s.own_colours.data(), s.width, s.height, x_offset, y_offset);
        else
            append_kitty_image(s.frame_bytes, s.picture.data(), s.width, s.height, x_offset, y_offset, colours);
    }
    s.frame_bytes += "\x1b[?2026l";
    return s.frame_bytes;
}

const char* terminal_image_ending(graphics_protocol protocol)
{
    return protocol == graphics_protocol::sixel ? "\x1b[2J\x1b[?80l" : kitty_image_removal;
}
