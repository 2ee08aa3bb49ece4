#include "terminal_picture.h"

#include <stdlib.h>

#include <vector>

static const char upper_half_block[] = "\xE2\x96\x80";
static const uint64_t unknown_cell = ~0ull;
static const uint32_t unknown_colour = ~0u;

// The layout, in cells, and which picture pixel each cell shows.
static int columns, rows;
static int picture_left, picture_top, picture_columns, picture_rows;
static std::vector<uint16_t> source_x;  // per picture column
static std::vector<uint16_t> source_y;  // per half row: two per cell row
static bool clear_pending;

// Colours as sent: 0xRRGGBB, or an xterm colour number.
static bool true_colour;
static colour_lookup sent_colour;

// What each picture cell shows now: upper colour << 32 | lower colour.
static std::vector<uint64_t> shown_cells;
static std::string frame_bytes;

// Numbers are written by hand: a frame holds thousands, and the formatted
// output functions cost more than the rest of the encoding.
static void append_number(std::string& out, unsigned value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        out += digits[--count];
}

static void append_colour(std::string& out, uint32_t colour)
{
    if (true_colour) {
        out += "2;";
        append_number(out, colour >> 16);
        out += ';';
        append_number(out, colour >> 8 & 0xFF);
        out += ';';
        append_number(out, colour & 0xFF);
    } else {
        out += "5;";
        append_number(out, colour);
    }
}

static void append_cursor_move(std::string& out, int row, int column)
{
    out += "\x1b[";
    append_number(out, (unsigned)row + 1);
    out += ';';
    append_number(out, (unsigned)column + 1);
    out += 'H';
}

static uint32_t black()
{
    return true_colour ? 0 : 16;
}

// The largest rectangle of the 4:3 shape of a VGA monitor, centred, from the
// cell's pixel size where the terminal reports it, else cells twice as tall
// as wide.
void lay_out_terminal_picture(const terminal_size& size, bool use_true_colour)
{
    if (use_true_colour != true_colour)
        sent_colour.known = false;
    true_colour = use_true_colour;
    columns = size.columns > 0 ? size.columns : 80;
    rows = size.rows > 0 ? size.rows : 24;
    double cell_width = 1, cell_height = 2;
    if (size.width_pixels > 0 && size.height_pixels > 0 && size.columns > 0 && size.rows > 0) {
        cell_width = (double)size.width_pixels / size.columns;
        cell_height = (double)size.height_pixels / size.rows;
    }
    picture_columns = columns;
    picture_rows = (int)(columns * cell_width * 3 / (4 * cell_height) + 0.5);
    if (picture_rows > rows) {
        picture_rows = rows;
        picture_columns = (int)(rows * cell_height * 4 / (3 * cell_width) + 0.5);
        if (picture_columns > columns)
            picture_columns = columns;
    }
    if (picture_rows < 1)
        picture_rows = 1;
    picture_left = (columns - picture_columns) / 2;
    picture_top = (rows - picture_rows) / 2;

    source_x.resize(picture_columns);
    for (int c = 0; c < picture_columns; c++)
        source_x[c] = (uint16_t)((2 * c + 1) * frame_width / (2 * picture_columns));
    source_y.resize(2 * picture_rows);
    for (int r = 0; r < 2 * picture_rows; r++)
        source_y[r] = (uint16_t)((2 * r + 1) * frame_height / (4 * picture_rows));

    clear_pending = true;
}

static uint32_t nearest_xterm_colour(uint8_t red, uint8_t green, uint8_t blue)
{
    static const int cube_levels[6] = {0, 95, 135, 175, 215, 255};
    auto nearest_level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; i++)
            if (abs(cube_levels[i] - v) < abs(cube_levels[best] - v))
                best = i;
        return best;
    };
    auto distance = [&](int r, int g, int b) {
        return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
    };
    int r = nearest_level(red), g = nearest_level(green), b = nearest_level(blue);
    uint32_t best = 16 + 36 * r + 6 * g + b;
    int best_distance = distance(cube_levels[r], cube_levels[g], cube_levels[b]);
    for (int grey = 0; grey < 24; grey++) {
        int level = 8 + 10 * grey;
        if (distance(level, level, level) < best_distance) {
            best_distance = distance(level, level, level);
            best = 232 + grey;
        }
    }
    return best;
}

static uint32_t packed_rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return (uint32_t)red << 16 | (uint32_t)green << 8 | blue;
}

// After a change of layout: the whole screen cleared, and every cell around the
// picture written black, as a cleared cell's colour is the terminal's choice.
static void paint_surround()
{
    frame_bytes += "\x1b[0;48;";
    append_colour(frame_bytes, black());
    frame_bytes += "m\x1b[2J";
    auto blank_run = [&](int row, int first_column, int count) {
        if (row == rows - 1 && first_column + count == columns)
            count--;  // never the last cell
        if (count <= 0)
            return;
        append_cursor_move(frame_bytes, row, first_column);
        frame_bytes.append((size_t)count, ' ');
    };
    for (int row = 0; row < rows; row++) {
        if (row < picture_top || row >= picture_top + picture_rows) {
            blank_run(row, 0, columns);
            continue;
        }
        blank_run(row, 0, picture_left);
        blank_run(row, picture_left + picture_columns, columns - picture_left - picture_columns);
    }
}

// Writes the cells that differ from what the terminal shows, moving the
// cursor over unchanged runs and changing colour only where it differs.
const std::string& encode_terminal_frame(const uint8_t* picture, const colour_table& colours)
{
    refresh_colour_lookup(sent_colour, colours, true_colour ? packed_rgb : nearest_xterm_colour);
    frame_bytes = "\x1b[?2026h";
    uint32_t foreground = unknown_colour, background = unknown_colour;
    if (clear_pending) {
        paint_surround();
        background = black();
        shown_cells.assign((size_t)picture_columns * picture_rows, unknown_cell);
        clear_pending = false;
    }
    int cursor_row = -1, cursor_column = -1;
    for (int r = 0; r < picture_rows; r++) {
        int screen_row = picture_top + r;
        const uint8_t* upper_line = picture + source_y[2 * r] * frame_width;
        const uint8_t* lower_line = picture + source_y[2 * r + 1] * frame_width;
        for (int c = 0; c < picture_columns; c++) {
            int screen_column = picture_left + c;
            if (screen_row == rows - 1 && screen_column == columns - 1)
                continue;  // writing the last cell could scroll the screen
            uint32_t upper = sent_colour.of_index[upper_line[source_x[c]]];
            uint32_t lower = sent_colour.of_index[lower_line[source_x[c]]];
            uint64_t cell = (uint64_t)upper << 32 | lower;
            uint64_t& shown = shown_cells[(size_t)r * picture_columns + c];
            if (shown == cell)
                continue;
            shown = cell;

            if (cursor_row == screen_row && cursor_column < screen_column && cursor_column >= 0) {
                frame_bytes += "\x1b[";
                append_number(frame_bytes, (unsigned)(screen_column - cursor_column));
                frame_bytes += 'C';
            } else if (cursor_row != screen_row || cursor_column != screen_column) {
                append_cursor_move(frame_bytes, screen_row, screen_column);
            }
            bool solid = upper == lower;  // a space in the background colour looks the same
            bool new_foreground = !solid && foreground != upper;
            bool new_background = background != lower;
            if (new_foreground || new_background) {
                frame_bytes += "\x1b[";
                if (new_foreground) {
                    frame_bytes += "38;";
                    append_colour(frame_bytes, upper);
                    foreground = upper;
                }
                if (new_background) {
                    frame_bytes += new_foreground ? ";48;" : "48;";
                    append_colour(frame_bytes, lower);
                    background = lower;
                }
                frame_bytes += "m";
            }
            frame_bytes += solid ? " " : upper_half_block;
            cursor_row = screen_row;
            cursor_column = screen_column + 1;
            if (cursor_column >= columns)
                cursor_row = -1;  // the cursor waits at the margin; place it afresh
        }
    }
    frame_bytes += "\x1b[?2026l";
    return frame_bytes;
}

