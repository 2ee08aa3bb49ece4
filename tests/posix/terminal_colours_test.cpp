// The terminal's colours: the bytes of each mode, how closely the dithered 256 colours match the true colours, and
// that the fixed pattern sends nothing where nothing changed.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_session.h"
#include "support/reference_colour_table.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/screen_model.h"
#include "terminal/terminal_encoder.h"

namespace {

const std::string frame_start = "\x1b[?2026h", frame_end = "\x1b[?2026l";

const char* name_of(terminal_colours colours)
{
    switch (colours) {
    case terminal_colours::true_colour:
        return "truecolor";
    case terminal_colours::dithered_256:
        return "256 dithered";
    case terminal_colours::nearest_256:
        return "256 nearest";
    }
    return "?";
}

// The palette as the program sets it: four ramps.
colour_table ramps()
{
    static uint32_t versions;
    return reference_colour_table(++versions);
}

// Where the picture lies on the terminal, in cells.
struct picture_place {
    int left, top, columns, rows;
};

// The palette index that picture pixel (x, y) of the terminal shows, each half
// cell being one pixel: the point at the centre of its share of the 320 x 200
// frame.
uint8_t index_shown(const std::vector<uint8_t>& frame, const picture_place& place, int x, int y)
{
    int source_x = (2 * x + 1) * frame_width / (2 * place.columns);
    int source_y = (2 * y + 1) * frame_height / (4 * place.rows);
    return frame[(size_t)source_y * frame_width + source_x];
}

int64_t colour_shown(const screen_model& screen, const picture_place& place, int x, int y)
{
    const screen_cell& cell = screen.at(place.left + x, place.top + y / 2);
    return y % 2 == 0 ? cell.upper : cell.lower;
}

// Bytes with \e for Escape and a line for each cursor position.
std::string readable(const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] != '\x1b') {
            text += bytes[i];
            continue;
        }
        size_t end = bytes.find_first_not_of("[?0123456789;", i + 1);
        bool breaks_line = end != std::string::npos && (bytes[end] == 'H' || bytes.compare(i, end - i + 1, frame_end) == 0);
        if (breaks_line && !text.empty())
            text += '\n';
        text += "\\e";
    }
    return text;
}

// Expected bytes as written below: \e for Escape, line breaks left out.
std::string from_expected(const char* text)
{
    std::string bytes;
    for (const char* c = text; *c; c++) {
        if (*c == '\n')
            continue;
        if (c[0] == '\\' && c[1] == 'e') {
            bytes += '\x1b';
            c++;
            continue;
        }
        bytes += *c;
    }
    return bytes;
}

// A 4 x 2 terminal holds a picture of 4 x 2 cells, 4 x 4 pixels, one 4 x 4
// tile of the dither pattern. `pixels` names each pixel's palette index by a
// letter: R red at level 28 (8-bit 113), G grey at level 30 (121), W white,
// . black.
std::vector<uint8_t> tile_picture(const char* pixels)
{
    std::vector<uint8_t> frame(frame_size, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            char name = pixels[y * 4 + x];
            uint8_t index = name == 'R' ? 28 : name == 'G' ? 192 + 30 : name == 'W' ? 255 : 0;
            for (int row = y * 50; row < (y + 1) * 50; row++)
                std::fill_n(frame.begin() + row * frame_width + x * 80, 80, index);
        }
    return frame;
}

struct encoding_fixture {
    terminal_colours colours;
    const char* first_frame;
    const char* second_frame;
};

// Worked out by hand. The last cell of the screen is never written. In 256
// colours, red 113 lies between cube levels 95 (colour 52) and 135 (88), and
// takes the upper at round(16 x 18/40) = 7 of the 16 ranks (0-6); grey 121
// between the greys 118 (243) and 128 (244), at round(16 x 3/10) = 5 ranks
// (0-4). The pattern's ranks by row: 0 8 2 10 / 12 4 14 6 / 3 11 1 9 /
// 15 7 13 5. Each cell is a space, a full block or either half block,
// whichever changes fewer colours.
const encoding_fixture fixtures[] = {
    {terminal_colours::dithered_256,
     R"(\e[?2026h\e[0;48;5;16m\e[2J
\e[1;1H\e[38;5;88;48;5;52m▀▄▀\e[38;5;16;48;5;231m▀
\e[2;1H\e[48;5;244m▄\e[48;5;231m ▄
\e[?2026l)",
     R"(\e[?2026h
\e[2;1H\e[38;5;231;48;5;16m▀\e[1C█
\e[?2026l)"},
    {terminal_colours::nearest_256,
     R"(\e[?2026h\e[0;48;5;16m\e[2J
\e[1;1H\e[48;5;52m   \e[38;5;16;48;5;231m▀
\e[2;1H\e[48;5;243m▄\e[48;5;231m ▄
\e[?2026l)",
     R"(\e[?2026h
\e[2;1H\e[38;5;231;48;5;16m▀\e[1C█
\e[?2026l)"},
    {terminal_colours::true_colour,
     R"(\e[?2026h\e[0;48;2;0;0;0m\e[2J
\e[1;1H\e[48;2;113;0;0m   \e[38;2;0;0;0;48;2;255;255;255m▀
\e[2;1H\e[48;2;121;121;121m▄\e[48;2;255;255;255m ▄
\e[?2026l)",
     R"(\e[?2026h
\e[2;1H\e[38;2;255;255;255;48;2;0;0;0m▀\e[1C█
\e[?2026l)"},
};

TEST(TerminalEncodingTest, EachModeWritesTheExpectedBytes)
{
    const std::vector<uint8_t> first = tile_picture("RRR."
                                                    "RRRW"
                                                    "GWW."
                                                    ".W.."),
                               second = tile_picture("RRR."
                                                     "RRRW"
                                                     "WWW."
                                                     ".WW.");
    colour_table colours = ramps();
    for (const encoding_fixture& f : fixtures) {
        SCOPED_TRACE(name_of(f.colours));
        cells_encoder.lay_out({4, 2, 0, 0}, f.colours);
        EXPECT_EQ(readable(cells_encoder.encode_frame(first.data(), colours)), readable(from_expected(f.first_frame)));
        EXPECT_EQ(readable(cells_encoder.encode_frame(second.data(), colours)), readable(from_expected(f.second_frame)));
    }
}

// Shapes far from any real terminal's: cells a pixel wide and the height of
// the screen, or the reverse; a single column or row. The picture stays on the
// screen, at least one cell of it, and the view within 1000 x 500 cells.
TEST(TerminalEncodingTest, ExtremeShapesStayOnTheScreen)
{
    const terminal_size shapes[] = {
        {1, 10000, 1, 65535},      // cells 6.5 pixels tall and a pixel wide
        {30000, 1, 65535, 65535},  // one row of cells 65535 pixels tall
        {1, 1, 0, 0},
        {30000, 10000, 30000, 65535},
        {3, 10000, 65535, 10000},  // cells 21845 pixels wide and one tall
    };
    const std::vector<uint8_t> picture = reference_frame(loop_phases[3]);
    colour_table colours = ramps();
    for (const terminal_size& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.columns) + " x " + std::to_string(shape.rows) + " cells of " +
                     std::to_string(shape.width_pixels) + " x " + std::to_string(shape.height_pixels) + " pixels");
        cells_encoder.lay_out(shape, terminal_colours::true_colour);
        const std::string& frame = cells_encoder.encode_frame(picture.data(), colours);
        int first_row = 1 << 30, last_row = 0, first_column = 1 << 30, last_column = 0;
        for (size_t at = frame.find("\x1b["); at != std::string::npos; at = frame.find("\x1b[", at + 1)) {
            int row, column;
            char final_byte;
            if (sscanf(frame.c_str() + at, "\x1b[%d;%d%c", &row, &column, &final_byte) == 3 && final_byte == 'H') {
                first_row = std::min(first_row, row);
                last_row = std::max(last_row, row);
                first_column = std::min(first_column, column);
                last_column = std::max(last_column, column);
            }
        }
        EXPECT_GE(first_row, 1);
        EXPECT_LE(last_row, std::min(shape.rows, 500 + (shape.rows - std::min(shape.rows, 500)) / 2));
        EXPECT_GE(first_column, 1);
        EXPECT_LE(last_column, shape.columns);
        EXPECT_LE(last_column - first_column, 1000);
        EXPECT_LE(last_row - first_row, 500);
    }
}

// The bound of a block's error: 8 of 255 a channel, and where one of its
// pixels lies in the cube's widest step, 0 to 95, a sixteenth of that step more.
// A pattern fixed to the pixels rounds each pixel's share of the upper colour
// on its own, so where the colours in a block differ the roundings no longer
// cancel, and one pixel can be off by its whole step.
const double block_bound = 8, widest_step = 95;

double block_allowance(bool in_widest_step)
{
    return block_bound + (in_widest_step ? widest_step / 16 : 0);
}

// How far past its allowance the worst 4 x 4 block of the picture's pixels
// that lies wholly inside the flag is: the largest difference in any channel
// between the average colour shown and the average of the true colours, less
// the allowance. `blocks` counts the blocks measured.
double worst_block_excess(const screen_model& screen, const picture_place& place, const std::vector<uint8_t>& frame,
                          int& blocks, double (*allowance)(bool in_widest_step))
{
    double worst = -INFINITY;
    blocks = 0;
    for (int top = 0; top + 4 <= 2 * place.rows; top += 4)
        for (int left = 0; left + 4 <= place.columns; left += 4) {
            double difference[3] = {};
            bool inside = true, in_widest_step = false;
            for (int y = top; y < top + 4 && inside; y++)
                for (int x = left; x < left + 4 && inside; x++) {
                    uint8_t index = index_shown(frame, place, x, y);
                    inside = index != 0;
                    int64_t shown = colour_shown(screen, place, x, y);
                    if (shown < 0)
                        return INFINITY;  // not a colour of this program's
                    uint32_t truth = reference_rgb(index);
                    for (int channel = 0; channel < 3; channel++) {
                        int true_level = truth >> 8 * channel & 0xFF;
                        difference[channel] += (double)(shown >> 8 * channel & 0xFF) - true_level;
                        in_widest_step |= true_level > 0 && true_level < widest_step;
                    }
                }
            if (!inside)
                continue;
            blocks++;
            for (double d : difference)
                worst = std::max(worst, std::fabs(d) / 16 - allowance(in_widest_step));
        }
    return worst;
}

double no_allowance(bool)
{
    return 0;
}

struct quality_case {
    terminal_colours colours;
    bool within_bound;
};

// Dithered within the bound, nearest colours not, true colours exactly (which
// also shows that the measure samples the picture as the terminal does).
const quality_case qualities[] = {
    {terminal_colours::true_colour, true},
    {terminal_colours::dithered_256, true},
    {terminal_colours::nearest_256, false},
};

// 160 x 50 cells twice as tall as wide hold the 4:3 picture 133 columns
// (50 x 2 x 4/3) wide from column 13, 50 rows high.
const picture_place place_160x50 = {13, 0, 133, 50};

TEST(TerminalDitherTest, BlocksOfTheFlagAverageToTheirTrueColours)
{
    colour_table colours = ramps();
    for (const quality_case& q : qualities) {
        SCOPED_TRACE(name_of(q.colours));
        cells_encoder.lay_out({160, 50, 0, 0}, q.colours);
        screen_model screen(160, 50);
        double worst_excess = -INFINITY, worst_error = 0;
        for (int16_t phase : loop_phases) {
            std::vector<uint8_t> frame = reference_frame(phase);
            screen.take(cells_encoder.encode_frame(frame.data(), colours));
            int blocks = 0;
            worst_excess = std::max(worst_excess, worst_block_excess(screen, place_160x50, frame, blocks, block_allowance));
            worst_error = std::max(worst_error, worst_block_excess(screen, place_160x50, frame, blocks, no_allowance));
            EXPECT_GT(blocks, 200) << "phase " << phase << ": too little of the flag measured";
        }
        EXPECT_EQ(worst_excess <= 0, q.within_bound) << "worst block error " << worst_error;
        if (q.colours == terminal_colours::true_colour) {
            EXPECT_EQ(worst_error, 0);
        }
    }
}

// Where a block is all one colour the sixteen ranks hold the share of the
// upper colour to the nearest sixteenth: the average is within a 32nd of the
// step, at most 95/32.
TEST(TerminalDitherTest, FlatColoursAverageToThemselves)
{
    colour_table colours = ramps();
    for (const quality_case& q : qualities) {
        SCOPED_TRACE(name_of(q.colours));
        cells_encoder.lay_out({160, 50, 0, 0}, q.colours);
        double worst = 0;
        for (int index = 1; index < 256; index++) {
            if (index / 64 == 1)
                continue;  // the green ramp, never drawn
            std::vector<uint8_t> flat(frame_size, (uint8_t)index);
            screen_model screen(160, 50);
            screen.take(cells_encoder.encode_frame(flat.data(), colours));
            cells_encoder.lay_out({160, 50, 0, 0}, q.colours);  // each picture whole again
            int blocks = 0;
            worst = std::max(worst, worst_block_excess(screen, place_160x50, flat, blocks, no_allowance));
        }
        EXPECT_EQ(worst <= widest_step / 32, q.within_bound) << "worst block error " << worst;
    }
}

TEST(TerminalDitherTest, OnlyCellsWhosePixelsChangedAreWritten)
{
    colour_table colours = ramps();
    for (terminal_colours mode :
         {terminal_colours::dithered_256, terminal_colours::nearest_256, terminal_colours::true_colour}) {
        SCOPED_TRACE(name_of(mode));
        cells_encoder.lay_out({160, 50, 0, 0}, mode);
        screen_model screen(160, 50);
        std::vector<uint8_t> previous = reference_frame(loop_phases[11]);
        screen.take(cells_encoder.encode_frame(previous.data(), colours));
        EXPECT_EQ(cells_encoder.encode_frame(previous.data(), colours), frame_start + frame_end);
        for (int16_t phase : loop_phases) {
            std::vector<uint8_t> frame = reference_frame(phase);
            screen.forget_writes();
            screen.take(cells_encoder.encode_frame(frame.data(), colours));
            int written = 0;
            for (int row = 0; row < 50; row++)
                for (int column = 0; column < 160; column++) {
                    if (!screen.writes_at(column, row))
                        continue;
                    written++;
                    int x = column - place_160x50.left;
                    bool changed = false;
                    for (int y : {2 * row, 2 * row + 1})
                        changed |= x >= 0 && x < place_160x50.columns &&
                                   index_shown(frame, place_160x50, x, y) != index_shown(previous, place_160x50, x, y);
                    EXPECT_TRUE(changed) << "phase " << phase << ": cell " << column << ", " << row
                                         << " written unchanged";
                }
            EXPECT_GT(written, 0);
            previous = frame;
        }
    }
}

// The real program's first frame (phase 0) on a terminal of 80 x 24, byte for
// byte the encoding of the colour mode asked for (whose bytes the tests above
// check).
TEST(TerminalColourModeTest, TheProgramSendsTheModeItIsAskedFor)
{
    struct mode_case {
        std::vector<std::string> environment;
        terminal_colours colours;
    };
    const std::vector<std::string> unannounced = {"FLAG_DISPLAY=terminal", "COLORTERM", "TERM=xterm-256color",
                                                  "TERM_PROGRAM", "KITTY_WINDOW_ID", "WT_SESSION", "VTE_VERSION",
                                                  "KONSOLE_VERSION", "FLAG_COLORS", "FLAG_DITHER"};
    const mode_case modes[] = {
        {{}, terminal_colours::dithered_256},
        {{"FLAG_DITHER=none"}, terminal_colours::nearest_256},
        {{"FLAG_COLORS=256", "FLAG_DITHER=ordered"}, terminal_colours::dithered_256},
        {{"TERM=xterm-direct"}, terminal_colours::true_colour},
        {{"TERM=xterm-direct", "FLAG_DITHER=none"}, terminal_colours::true_colour},
    };
    const std::vector<uint8_t> frame = reference_frame(0);
    colour_table colours = ramps();
    for (const mode_case& m : modes) {
        std::vector<std::string> environment = unannounced;
        environment.insert(environment.end(), m.environment.begin(), m.environment.end());
        SCOPED_TRACE(m.environment.empty() ? "no setting" : m.environment.back());
        pty_session session({FLAG_BINARY}, environment, ASSETS_DIR, 80, 24);
        ASSERT_TRUE(session.wait_for_output(frame_end, 0, patient_milliseconds));
        std::string written = session.output();
        size_t start = written.find(frame_start);
        ASSERT_NE(start, std::string::npos);
        std::string first_frame = written.substr(start, written.find(frame_end) + frame_end.size() - start);
        cells_encoder.lay_out({80, 24, 0, 0}, m.colours);
        EXPECT_TRUE(first_frame == cells_encoder.encode_frame(frame.data(), colours)) << readable(first_frame);
        session.type("q");
        EXPECT_TRUE(session.wait_for_exit(patient_milliseconds));
    }
}

}  // namespace
