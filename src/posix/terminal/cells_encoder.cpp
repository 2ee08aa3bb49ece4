#include <algorithm>
#include <vector>

#include "frame/point_colours.h"
#include "frame/sampling.h"
#include "terminal/escapes.h"
#include "terminal/terminal_encoder.h"
#include "terminal/xterm_colours.h"

static const char upper_half_block[] = "\xE2\x96\x80";
static const char lower_half_block[] = "\xE2\x96\x84";
static const char full_block[] = "\xE2\x96\x88";
static const uint64_t unknown_cell = ~0ull;
static const uint32_t unknown_colour = ~0u;

// Every terminal's view uses at most this many cells, centred, however large
// the terminal says it is: the picture has no more detail to show beyond, and
// the memory of the view stays bounded.
static const int max_columns = 1000, max_rows = 500;

static struct encoder_state {
    // The layout, in cells, and which picture pixel each cell shows.
    int columns, rows;
    int picture_left, picture_top, picture_columns, picture_rows;
    int area_left, area_top, area_columns, area_rows;  // the cells the view paints
    nearest_sampling sampling;  // a column per picture column, a row per half row: two per cell row
    bool clear_pending;

    // Colours as sent: 0xRRGGBB, or an xterm colour number, for each palette
    // index at each rank of the dither pattern (the same at every rank where
    // there is no dithering).
    terminal_colours colour_mode;
    colour_lookup true_rgb;
    uint32_t sent_colour[16][256];
    uint32_t sent_version;

    // What each picture cell shows now: upper colour << 32 | lower colour;
    // and what the row being encoded changes.
    std::vector<uint64_t> shown_cells;
    std::vector<uint64_t> changed_cells;
    std::string frame_bytes;

    // The colours that the terminal writes with now.
    struct {
        uint32_t foreground, background;
    } pen;
} state;

static const uint64_t unchanged_cell = ~0ull;

static void append_colour(std::string& out, uint32_t colour)
{
    if (state.colour_mode == terminal_colours::true_colour) {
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

static uint32_t colour_to_send(uint32_t rgb, int rank)
{
    switch (state.colour_mode) {
    case terminal_colours::dithered_256:
        return dithered_xterm_colour(rgb, rank);
    case terminal_colours::nearest_256:
        return nearest_xterm_colour(rgb);
    case terminal_colours::true_colour:
        break;
    }
    return rgb;
}

static uint32_t black()
{
    return colour_to_send(0, 0);
}

// The cells of the picture's larger side, from the other side's count and the
// cells' shape: never more than `limit`, so that no cell's shape overflows it.
static int cells_across(int other_cells, double shape, int limit)
{
    double cells = other_cells * shape + 0.5;
    return cells >= limit ? limit : std::max((int)cells, 1);
}

// The largest rectangle of the 4:3 shape of a VGA monitor, centred, from the
// cell's pixel size where the terminal reports it, else cells twice as tall
// as wide.
static void lay_out_cells(const terminal_size& size, terminal_colours colours)
{
    state = encoder_state{};
    encoder_state& s = state;
    s.colour_mode = colours;
    s.columns = size.columns > 0 ? size.columns : 80;
    s.rows = size.rows > 0 ? size.rows : 24;
    s.area_columns = std::min(s.columns, max_columns);
    s.area_rows = std::min(s.rows, max_rows);
    s.area_left = (s.columns - s.area_columns) / 2;
    s.area_top = (s.rows - s.area_rows) / 2;
    double cell_width = 1, cell_height = 2;
    if (size.width_pixels > 0 && size.height_pixels > 0 && size.columns > 0 && size.rows > 0) {
        cell_width = (double)size.width_pixels / size.columns;
        cell_height = (double)size.height_pixels / size.rows;
    }
    s.picture_columns = s.area_columns;
    s.picture_rows = cells_across(s.area_columns, cell_width * 3 / (4 * cell_height), s.area_rows + 1);
    if (s.picture_rows > s.area_rows) {
        s.picture_rows = s.area_rows;
        s.picture_columns = cells_across(s.area_rows, cell_height * 4 / (3 * cell_width), s.area_columns);
    }
    s.picture_left = s.area_left + (s.area_columns - s.picture_columns) / 2;
    s.picture_top = s.area_top + (s.area_rows - s.picture_rows) / 2;

    s.sampling = sample_nearest(s.picture_columns, 2 * s.picture_rows);

    s.clear_pending = true;
}

static void refresh_sent_colours(const colour_table& colours)
{
    bool known = state.true_rgb.known;
    refresh_colour_lookup(state.true_rgb, colours, packed_rgb);
    if (known && state.sent_version == state.true_rgb.version)
        return;
    for (int rank = 0; rank < 16; rank++)
        for (int index = 0; index < 256; index++)
            state.sent_colour[rank][index] = colour_to_send(state.true_rgb.of_index[index], rank);
    state.sent_version = state.true_rgb.version;
}

// After a change of layout: the whole screen cleared, and every cell of the
// view around the picture written black, as a cleared cell's colour is the
// terminal's choice.
static void paint_surround()
{
    encoder_state& s = state;
    s.frame_bytes += "\x1b[0;48;";
    append_colour(s.frame_bytes, black());
    s.frame_bytes += "m\x1b[2J";
    auto blank_run = [&](int row, int first_column, int count) {
        if (row == s.rows - 1 && first_column + count == s.columns)
            count--;  // never the last cell
        if (count <= 0)
            return;
        append_cursor_move(s.frame_bytes, row, first_column);
        s.frame_bytes.append((size_t)count, ' ');
    };
    int area_right = s.area_left + s.area_columns, picture_right = s.picture_left + s.picture_columns;
    for (int row = s.area_top; row < s.area_top + s.area_rows; row++) {
        if (row < s.picture_top || row >= s.picture_top + s.picture_rows) {
            blank_run(row, s.area_left, s.area_columns);
            continue;
        }
        blank_run(row, s.area_left, s.picture_left - s.area_left);
        blank_run(row, picture_right, area_right - picture_right);
    }
}

static void set_pen(uint32_t foreground, uint32_t background)
{
    auto& pen = state.pen;
    bool new_foreground = foreground != pen.foreground;
    bool new_background = background != pen.background;
    if (!new_foreground && !new_background)
        return;
    std::string& out = state.frame_bytes;
    out += "\x1b[";
    if (new_foreground) {
        out += "38;";
        append_colour(out, foreground);
    }
    if (new_background) {
        out += new_foreground ? ";48;" : "48;";
        append_colour(out, background);
    }
    out += 'm';
    pen = {foreground, background};
}

static uint64_t cell_of(uint32_t upper, uint32_t lower)
{
    return (uint64_t)upper << 32 | lower;
}

// A cell as a space, a full block or either half block, whichever keeps more
// of the colours already set: a dithered area mixes two colours, which then
// both stay set across it. A run of one colour ahead is worth its own
// background, as spaces cost a third of full blocks.
static void append_cell(const uint64_t* cells, int count)
{
    const int run_worth_a_background = 6;
    const auto& pen = state.pen;
    uint32_t upper = (uint32_t)(cells[0] >> 32), lower = (uint32_t)cells[0];
    if (upper == lower) {
        int run = 1;
        while (run < run_worth_a_background && run < count && cells[run] == cells[0])
            run++;
        if (pen.foreground == upper && pen.background != upper && run < run_worth_a_background) {
            state.frame_bytes += full_block;
        } else {
            set_pen(pen.foreground, upper);
            state.frame_bytes += ' ';
        }
        return;
    }
    int upright_changes = (pen.foreground != upper) + (pen.background != lower);
    int inverted_changes = (pen.foreground != lower) + (pen.background != upper);
    if (inverted_changes < upright_changes) {
        set_pen(lower, upper);
        state.frame_bytes += lower_half_block;
    } else {
        set_pen(upper, lower);
        state.frame_bytes += upper_half_block;
    }
}

// Writes the cells that differ from what the terminal shows, moving the
// cursor over unchanged runs.
static const std::string& encode_cells_frame(const uint8_t* picture, const colour_table& colours)
{
    encoder_state& s = state;
    refresh_sent_colours(colours);
    s.frame_bytes = synchronized_output_start;
    s.pen = {unknown_colour, unknown_colour};
    if (s.clear_pending) {
        paint_surround();
        s.pen.background = black();
        s.shown_cells.assign((size_t)s.picture_columns * s.picture_rows, unknown_cell);
        s.changed_cells.resize(s.picture_columns);
        s.clear_pending = false;
    }
    const uint32_t* own_colours = point_colour_frame(picture, colours);
    int cursor_row = -1, cursor_column = -1;
    for (int r = 0; r < s.picture_rows; r++) {
        int screen_row = s.picture_top + r;
        const int upper_line = s.sampling.source_y[2 * r] * frame_width;
        const int lower_line = s.sampling.source_y[2 * r + 1] * frame_width;
        const uint32_t* upper_colours[4];
        const uint32_t* lower_colours[4];
        for (int c = 0; c < 4; c++) {
            upper_colours[c] = s.sent_colour[dither_rank(c, 2 * r)];
            lower_colours[c] = s.sent_colour[dither_rank(c, 2 * r + 1)];
        }
        // A point's own colour is sent as the palette's colours are.
        auto sent = [&](const uint32_t* const* palette_colours, int line, int c, int half_row) {
            int at = line + s.sampling.source_x[c];
            return own_colours ? colour_to_send(own_colours[at], dither_rank(c, half_row))
                               : palette_colours[c & 3][picture[at]];
        };
        uint64_t* shown_row = &s.shown_cells[(size_t)r * s.picture_columns];
        for (int c = 0; c < s.picture_columns; c++) {
            uint64_t cell =
                cell_of(sent(upper_colours, upper_line, c, 2 * r), sent(lower_colours, lower_line, c, 2 * r + 1));
            s.changed_cells[c] = cell == shown_row[c] ? unchanged_cell : cell;
        }
        if (screen_row == s.rows - 1 && s.picture_left + s.picture_columns == s.columns)
            s.changed_cells[s.picture_columns - 1] = unchanged_cell;  // writing the last cell could scroll the screen

        for (int c = 0; c < s.picture_columns; c++) {
            if (s.changed_cells[c] == unchanged_cell)
                continue;
            shown_row[c] = s.changed_cells[c];
            int screen_column = s.picture_left + c;
            if (cursor_row == screen_row && cursor_column < screen_column && cursor_column >= 0) {
                s.frame_bytes += "\x1b[";
                append_number(s.frame_bytes, (unsigned)(screen_column - cursor_column));
                s.frame_bytes += 'C';
            } else if (cursor_row != screen_row || cursor_column != screen_column) {
                append_cursor_move(s.frame_bytes, screen_row, screen_column);
            }
            append_cell(&s.changed_cells[c], s.picture_columns - c);
            cursor_row = screen_row;
            cursor_column = screen_column + 1;
            if (cursor_column >= s.columns)
                cursor_row = -1;  // the cursor waits at the margin; place it afresh
        }
    }
    s.frame_bytes += synchronized_output_end;
    return s.frame_bytes;
}

const terminal_encoder cells_encoder = {lay_out_cells, encode_cells_frame, ""};
