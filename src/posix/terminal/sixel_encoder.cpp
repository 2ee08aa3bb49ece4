#include "terminal/sixel_encoder.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "frame/point_colours.h"
#include "terminal/escapes.h"
#include "terminal/pixel_picture.h"

// Per colour, the sixels of the band being encoded (bit n is the band's row n)
// and the columns they span; kept from frame to frame, as a band clears only
// the colours it used.
static struct {
    std::vector<uint8_t> sixels;  // 256 rows of the picture's width
    int width;
    int first[256], end[256];
    uint8_t used[256];
    int used_count;
} band;

int sixel_percentage(uint8_t level)
{
    return (level * 200 + 63) / 126;
}

// `count` sixels alike, as a repeat where that is shorter.
static void append_run(std::string& out, char sixel, int count)
{
    if (count > 3) {
        out += '!';
        append_number(out, (unsigned)count);
        out += sixel;
    } else {
        out.append((size_t)count, sixel);
    }
}

static void append_colours(std::string& out, const uint8_t* picture, int width, int height,
                           const colour_table& colours)
{
    bool used[256] = {};
    for (size_t i = 0; i < (size_t)width * height; i++)
        used[picture[i]] = true;
    for (int index = 0; index < 256; index++) {
        if (!used[index])
            continue;
        const rest_colour& c = colours.entries[index];
        out += '#';
        append_number(out, (unsigned)index);
        out += ";2;";
        append_number(out, (unsigned)sixel_percentage(c.red));
        out += ';';
        append_number(out, (unsigned)sixel_percentage(c.green));
        out += ';';
        append_number(out, (unsigned)sixel_percentage(c.blue));
    }
}

// One band's rows of the picture, `first_row` to `first_row + count`, at
// sixel rows `shift` on.
static void append_band(std::string& out, const uint8_t* picture, int width, int left, int first_row, int count,
                        int shift)
{
    band.used_count = 0;
    for (int r = 0; r < count; r++) {
        const uint8_t* row = picture + (size_t)(first_row + r) * width;
        uint8_t bit = (uint8_t)(1 << (shift + r));
        for (int x = 0; x < width; x++) {
            int index = row[x];
            uint8_t* sixels = &band.sixels[(size_t)index * width];
            if (band.end[index] == 0) {
                band.used[band.used_count++] = (uint8_t)index;
                band.first[index] = x;
            }
            if (x < band.first[index])
                band.first[index] = x;
            if (x + 1 > band.end[index])
                band.end[index] = x + 1;
            sixels[x] |= bit;
        }
    }
    // Passes in order of their first column. A sweep across the band takes
    // each pass that starts at or after where the last one ended, reached by
    // skipping the columns between; those left wait for the next sweep, back
    // at the band's first column.
    std::stable_sort(band.used, band.used + band.used_count,
                     [](uint8_t a, uint8_t b) { return band.first[a] < band.first[b]; });
    int left_to_draw = band.used_count;
    for (int sweep = 0; left_to_draw > 0; sweep++) {
        if (sweep > 0)
            out += '$';
        int at = -left;  // the cursor's column, from the picture's left edge
        for (int u = 0; u < band.used_count; u++) {
            int index = band.used[u];
            if (band.end[index] == 0 || band.first[index] < std::max(at, 0))
                continue;
            uint8_t* sixels = &band.sixels[(size_t)index * width];
            out += '#';
            append_number(out, (unsigned)index);
            append_run(out, '?', band.first[index] - at);
            for (int x = band.first[index]; x < band.end[index];) {
                int run = 1;
                while (x + run < band.end[index] && sixels[x + run] == sixels[x])
                    run++;
                append_run(out, (char)('?' + sixels[x]), run);
                x += run;
            }
            at = band.end[index];
            memset(sixels + band.first[index], 0, (size_t)(band.end[index] - band.first[index]));
            band.end[index] = 0;
            left_to_draw--;
        }
    }
}

void append_sixel_image(std::string& out, const uint8_t* picture, int width, int height, int left, int top,
                        const colour_table& colours)
{
    if (band.width != width) {
        band.sixels.assign((size_t)256 * width, 0);
        band.width = width;
        memset(band.end, 0, sizeof band.end);
    }
    // Square pixels, the pixels not drawn left as they are, the size declared.
    out += "\x1bP9;1;0q\"1;1;";
    append_number(out, (unsigned)(left + width));
    out += ';';
    append_number(out, (unsigned)(top + height));
    append_colours(out, picture, width, height, colours);
    for (int b = 0; b < top / 6; b++)
        out += '-';
    int shift = top % 6;
    for (int row = 0; row < height;) {
        if (row > 0)
            out += '-';
        int count = std::min(6 - shift, height - row);
        append_band(out, picture, width, left, row, count, shift);
        row += count;
        shift = 0;
    }
    out += "\x1b\\";
}

static void append_shown(std::string& out, const pixel_picture& shown, const colour_table& colours)
{
    append_sixel_image(out, shown.pixels.data(), shown.width, shown.height, shown.x, shown.y, colours);
}

// Images drawn from the screen's top left, and never scrolling it.
// Points of their own colours take registers of the colours each frame shows.
static const std::string& encode_sixel_frame(const uint8_t* picture, const colour_table& colours)
{
    static uint8_t reduced[frame_size];
    static colour_table registers;
    bool in_registers = point_colours_in_registers(picture, colours, reduced, registers);
    return encode_pixel_frame(in_registers ? reduced : picture, nullptr, "\x1b[?80h", append_shown,
                              in_registers ? registers : colours);
}

const terminal_encoder sixel_encoder = {lay_out_pixel_picture, encode_sixel_frame, "\x1b[2J\x1b[?80l"};
