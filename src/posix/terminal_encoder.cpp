#include "terminal_encoder.h"

#include <vector>

#include "xterm_colours.h"

static const char upper_half_block[] = "\xE2\x96\x80";
static const char lower_half_block[] = "\xE2\x96\x84";
static const char full_block[] = "\xE2\x96\x88";
static const uint64_t unknown_cell = ~0ull;
static const uint32_t unknown_colour = ~0u;

// The layout, in cells, and which picture pixel each cell shows.
static int columns, rows;
static int picture_left, picture_top, picture_columns, picture_rows;
static std::vector<uint16_t> source_x;  // per picture column
static std::vector<uint16_t> source_y;  // per half row: two per cell row
static bool clear_pending;

// Colours as sent: 0xRRGGBB, or an xterm colour number, for each palette index
// at each rank of the dither pattern (the same at every rank where there is
// no dithering).
static terminal_colours colour_mode;
static colour_lookup true_rgb;
static uint32_t sent_colour[16][256];
static uint32_t sent_version;
static bool sent_known;

// What each picture cell shows now: upper colour << 32 | lower colour; and
// what the row being encoded changes.
static std::vector<uint64_t> shown_cells;
static std::vector<uint64_t> changed_cells;
static const uint64_t unchanged_cell = ~0ull;
static std::string frame_bytes;

// The colours that the terminal writes with now.
static struct {
    uint32_t foreground, background;
} pen;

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
    if (colour_mode == terminal_colours::true_colour) {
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

static uint32_t colour_to_send(uint32_t rgb, int rank)
{
    switch (colour_mode) {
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

// The largest rectangle of the 4:3 shape of a VGA monitor, centred, from the
// cell's pixel size where the terminal reports it, else cells twice as tall
// as wide.
void lay_out_terminal_picture(const terminal_size& size, terminal_colours colours)
{
    if (colours != colour_mode)
        sent_known = false;
    colour_mode = colours;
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

static void refresh_sent_colours(const colour_table& colours)
{
    refresh_colour_lookup(true_rgb, colours, packed_rgb);
    if (sent_known && sent_version == true_rgb.version)
        return;
    for (int rank = 0; rank < 16; rank++)
        for (int index = 0; index < 256; index++)
            sent_colour[rank][index] = colour_to_send(true_rgb.of_index[index], rank);
    sent_version = true_rgb.version;
    sent_known = true;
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

static void set_pen(uint32_t foreground, uint32_t background)
{
    bool new_foreground = foreground != pen.foreground;
    bool new_background = background != pen.background;
    if (!new_foreground && !new_background)
        return;
    frame_bytes += "\x1b[";
    if (new_foreground) {
        frame_bytes += "38;";
        append_colour(frame_bytes, foreground);
    }
    if (new_background) {
        frame_bytes += new_foreground ? ";48;" : "48;";
        append_colour(frame_bytes, background);
    }
    frame_bytes += 'm';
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
    uint32_t upper = (uint32_t)(cells[0] >> 32), lower = (uint32_t)cells[0];
    if (upper == lower) {
        int run = 1;
        while (run < run_worth_a_background && run < count && cells[run] == cells[0])
            run++;
        if (pen.foreground == upper && pen.background != upper && run < run_worth_a_background) {
            frame_bytes += full_block;
        } else {
            set_pen(pen.foreground, upper);
            frame_bytes += ' ';
        }
        return;
    }
    int upright_changes = (pen.foreground != upper) + (pen.background != lower);
    int inverted_changes = (pen.foreground != lower) + (pen.background != upper);
    if (inverted_changes < upright_changes) {
        set_pen(lower, upper);
        frame_bytes += lower_half_block;
    } else {
        set_pen(upper, lower);
        frame_bytes += upper_half_block;
    }
}

// Writes the cells that differ from what the terminal shows, moving the
// cursor over unchanged runs.
const std::string& encode_terminal_frame(const uint8_t* picture, const colour_table& colours)
{
    refresh_sent_colours(colours);
    frame_bytes = "\x1b[?2026h";
    pen = {unknown_colour, unknown_colour};
    if (clear_pending) {
        paint_surround();
        pen.background = black();
        shown_cells.assign((size_t)picture_columns * picture_rows, unknown_cell);
        changed_cells.resize(picture_columns);
        clear_pending = false;
    }
    int cursor_row = -1, cursor_column = -1;
    for (int r = 0; r < picture_rows; r++) {
        int screen_row = picture_top + r;
        const uint8_t* upper_line = picture + source_y[2 * r] * frame_width;
        const uint8_t* lower_line = picture + source_y[2 * r + 1] * frame_width;
        const uint32_t* upper_colours[4];
        const uint32_t* lower_colours[4];
        for (int c = 0; c < 4; c++) {
            upper_colours[c] = sent_colour[dither_rank(c, 2 * r)];
            lower_colours[c] = sent_colour[dither_rank(c, 2 * r + 1)];
        }
        uint64_t* shown_row = &shown_cells[(size_t)r * picture_columns];
        for (int c = 0; c < picture_columns; c++) {
            uint64_t cell = cell_of(upper_colours[c & 3][upper_line[source_x[c]]],
                                    lower_colours[c & 3][lower_line[source_x[c]]]);
            changed_cells[c] = cell == shown_row[c] ? unchanged_cell : cell;
        }
        if (screen_row == rows - 1 && picture_left + picture_columns == columns)
            changed_cells[picture_columns - 1] = unchanged_cell;  // writing the last cell could scroll the screen

        for (int c = 0; c < picture_columns; c++) {
            if (changed_cells[c] == unchanged_cell)
                continue;
            shown_row[c] = changed_cells[c];
            int screen_column = picture_left + c;
            if (cursor_row == screen_row && cursor_column < screen_column && cursor_column >= 0) {
                frame_bytes += "\x1b[";
                append_number(frame_bytes, (unsigned)(screen_column - cursor_column));
                frame_bytes += 'C';
            } else if (cursor_row != screen_row || cursor_column != screen_column) {
                append_cursor_move(frame_bytes, screen_row, screen_column);
            }
            append_cell(&changed_cells[c], picture_columns - c);
            cursor_row = screen_row;
            cursor_column = screen_column + 1;
            if (cursor_column >= columns)
                cursor_row = -1;  // the cursor waits at the margin; place it afresh
        }
    }
    frame_bytes += "\x1b[?2026l";
    return frame_bytes;
}
