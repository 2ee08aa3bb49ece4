// The picture in a text terminal: each cell shows two pixels, the upper as the
// foreground of an upper half block and the lower as its background.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "display.h"
#include "terminal_keys.h"

// Draws palette-index pictures on the controlling terminal as escape sequences and reads keys back
// from it. Each presented frame passes through job control, colour conversion, a comparison with
// the cells already on the screen, and one write of the differences. Signal handlers only raise
// flags; handle_job_control acts on them later, between frames or while a key is awaited. The
// state is file-wide, and shown_cells must mirror the terminal, so whatever disturbs the screen
// has to lead to lay_out, which forces a full repaint. terminal_open saves the settings that
// enter_screen and leave_screen build on, so it has to come first.
static const char upper_half_block[] = "\xE2\x96\x80";
// All ones matches no real cell, as each half holds at most 0xFFFFFF; a cell marked so is sure to
// be written.
static const uint64_t unknown_cell = ~0ull;
static const uint32_t unknown_colour = ~0u;

static int tty = -1;
// Once set, write_to_terminal drops its output at once, until the next terminal_open.
static bool tty_gone;
static termios saved_settings;
static bool true_colour;
// -1 for none. A byte held here is no longer in the terminal's queue, so poll cannot report it and
// terminal_key_waiting looks here first.
static int held_byte = -1;

// Each flag is cleared before it is acted on, so a signal that arrives during the work is noticed
// at the next check.
static volatile sig_atomic_t resized, continued, stop_requested;

static void note_resize(int)
{
    resized = 1;
}

static void note_continue(int)
{
    continued = 1;
}

static void note_stop(int)
{
    stop_requested = 1;
}

// With no SA_RESTART in the flags, a blocked read returns EINTR instead of resuming, and
// next_terminal_byte loops round to its poll.
static void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// The layout, in cells, and which picture pixel each cell shows.
static int columns, rows;
// In cells counted from 0; the cursor sequences count from 1, hence the + 1 where they are built.
static int picture_left, picture_top, picture_columns, picture_rows;
static std::vector<uint16_t> source_x;  // per picture column
static std::vector<uint16_t> source_y;  // per half row: two per cell row
// Set by lay_out and used up by encode_frame. In between, shown_cells still has the size and
// contents of the old layout.
static bool clear_pending;

// Colours as sent: 0xRRGGBB, or an xterm colour number.
static uint32_t colour_of_index[256];
// The table version that colour_of_index was made from; it means something only while
// colours_known is true.
static uint32_t colours_version;
static bool colours_known;

// What each picture cell shows now: upper colour << 32 | lower colour.
static std::vector<uint64_t> shown_cells;
static std::string frame_bytes;

static void terminal_gone()
{
    tty_gone = true;
    request_break(SIGHUP);
}

// A frame goes out whole: the signals that would act on the terminal wait.
static void write_to_terminal(const std::string& bytes)
{
    if (tty_gone)
        return;
    sigset_t held_signals, previous;
    sigemptyset(&held_signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
        sigaddset(&held_signals, signal_number);
    // Signals that arrive meanwhile stay pending and are delivered when the old mask returns.
    // Restoring that mask, rather than unblocking the set, keeps blocked whatever was blocked
    // before.
    sigprocmask(SIG_BLOCK, &held_signals, &previous);
    // write may take only part: if 4000 of 10000 bytes go out, the next call starts at byte 4000.
    // An EINTR simply goes round again.
    for (size_t written = 0; written < bytes.size();) {
        ssize_t n = write(tty, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            // Waits without limit for room instead of spinning on a full terminal.
            pollfd writable = {tty, POLLOUT, 0};
            poll(&writable, 1, -1);
        } else if (n < 0 && errno != EINTR) {
            terminal_gone();
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Appends only the parameters that follow 38; or 48;. In true colour 0xFF8000 becomes 2;255;128;0,
// and in the palette colour 196 becomes 5;196.
static void append_colour(std::string& out, uint32_t colour)
{
    char text[24];
    if (true_colour)
        snprintf(text, sizeof text, "2;%u;%u;%u", colour >> 16, colour >> 8 & 0xFF, colour & 0xFF);
    else
        snprintf(text, sizeof text, "5;%u", colour);
    out += text;
}

// 16 is the black corner of the xterm colour cube. Colours 0 to 15 are commonly redefined by a
// terminal's theme, so 0 might not be black.
static uint32_t black()
{
    return true_colour ? 0 : 16;
}

// Starts from saved_settings, not the current ones, so repeated calls give the same result. ISIG
// is left as it was, so Ctrl-C and Ctrl-Z can still raise signals.
static void enter_screen()
{
    termios raw = saved_settings;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)IXON;  // Ctrl-S is a key, not a pause of the output
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &raw);
    write_to_terminal("\x1b[?1049h\x1b[?25l");
    // The alternate screen's contents cannot be relied on and its size may have changed, so a new
    // layout and repaint must follow.
    resized = 1;
}

static void leave_screen()
{
    write_to_terminal("\x1b[0m\x1b[?25h\x1b[?1049l");
    // TCSADRAIN lets the sequences above reach the terminal before the settings change.
    tcsetattr(tty, TCSADRAIN, &saved_settings);
}

// The largest rectangle of the 4:3 shape of a VGA monitor, centred, from the
// cell's pixel size where the terminal reports it, else cells twice as tall
// as wide.
static void lay_out()
{
    // Zeroed so that a failed ioctl leaves zeros, which select 80 x 24 and the 1 x 2 cell shape.
    winsize size = {};
    ioctl(tty, TIOCGWINSZ, &size);
    columns = size.ws_col ? size.ws_col : 80;
    rows = size.ws_row ? size.ws_row : 24;
    double cell_width = 1, cell_height = 2;
    if (size.ws_xpixel && size.ws_ypixel && size.ws_col && size.ws_row) {
        cell_width = (double)size.ws_xpixel / size.ws_col;
        cell_height = (double)size.ws_ypixel / size.ws_row;
    }
    picture_columns = columns;
    // The full width is tried first. For 80 x 24 cells of shape 1 x 2 it gives 30 rows, too many,
    // so the height decides: 24 rows and 64 columns, with picture_left 8 and picture_top 0.
    picture_rows = (int)(columns * cell_width * 3 / (4 * cell_height) + 0.5);
    if (picture_rows > rows) {
        picture_rows = rows;
        picture_columns = (int)(rows * cell_height * 4 / (3 * cell_width) + 0.5);
        if (picture_columns > columns)
            picture_columns = columns;
    }
    // One column of 1 x 2 cells works out at 0.875, which is cut to 0 rows.
    if (picture_rows < 1)
        picture_rows = 1;
    picture_left = (columns - picture_columns) / 2;
    picture_top = (rows - picture_rows) / 2;

    // Samples at the middle of each cell's share of the picture, so the indices stay inside it.
    // With 64 columns over 320 pixels, the first cell reads pixel 2 and the last reads 317.
    source_x.resize(picture_columns);
    for (int c = 0; c < picture_columns; c++)
        source_x[c] = (uint16_t)((2 * c + 1) * video_width / (2 * picture_columns));
    source_y.resize(2 * picture_rows);
    for (int r = 0; r < 2 * picture_rows; r++)
        source_y[r] = (uint16_t)((2 * r + 1) * video_height / (4 * picture_rows));

    clear_pending = true;
}

// The order matters: a stop raises continued, and enter_screen raises resized, so one call carries
// a stop through to a new layout.
static void handle_job_control()
{
    if (stop_requested) {
        stop_requested = 0;
        leave_screen();
        // Only the default action really stops the process; with note_stop in place the raise
        // would just set the flag again.
        signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);  // stopped here until continued
        catch_signal(SIGTSTP, note_stop);
        continued = 1;
    }
    // Also reached by a SIGCONT after a stop that bypassed the branch above, such as SIGSTOP, when
    // the terminal's settings may have been changed by others.
    if (continued) {
        continued = 0;
        enter_screen();
    }
    if (resized) {
        resized = 0;
        lay_out();
    }
}

// Compares the best entry of the 6 x 6 x 6 cube (16 to 231) with the 24 greys (232 to 255). For
// (120, 120, 120) the cube offers 135 in each channel, distance 675; grey 11 is level 118,
// distance 12, so the result is 243.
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
    // Squared distance is a sum over the channels, so the nearest level in each one gives the
    // nearest cube colour.
    int r = nearest_level(red), g = nearest_level(green), b = nearest_level(blue);
    uint32_t best = 16 + 36 * r + 6 * g + b;
    int best_distance = distance(cube_levels[r], cube_levels[g], cube_levels[b]);
    for (int grey = 0; grey < 24; grey++) {
        int level = 8 + 10 * grey;
        // Strictly less, so a tie stays with the cube.
        if (distance(level, level, level) < best_distance) {
            best_distance = distance(level, level, level);
            best = 232 + grey;
        }
    }
    return best;
}

// Entries that change without a new version number are not picked up. No repaint is needed after a
// change: encode_frame compares colours, not indices, so only cells whose colour really changed
// are sent.
static void convert_colours(const colour_table& colours)
{
    if (colours_known && colours.version == colours_version)
        return;
    for (int i = 0; i < 256; i++) {
        uint8_t red = intensity_to_8bit(colours.entries[i].red);
        uint8_t green = intensity_to_8bit(colours.entries[i].green);
        uint8_t blue = intensity_to_8bit(colours.entries[i].blue);
        colour_of_index[i] =
            true_colour ? (uint32_t)red << 16 | (uint32_t)green << 8 | blue : nearest_xterm_colour(red, green, blue);
    }
    colours_version = colours.version;
    colours_known = true;
}

// After a change of layout: the whole screen cleared, and every cell around the
// picture written black, as a cleared cell's colour is the terminal's choice.
static void paint_surround()
{
    // The background is set before the erase because many terminals clear with the current
    // background. The spaces below cover those that do not.
    frame_bytes += "\x1b[0;48;";
    append_colour(frame_bytes, black());
    frame_bytes += "m\x1b[2J";
    char text[32];
    // Columns count from 0. With 80 columns and a 64-column picture at 8, the runs in a picture
    // row are 0 to 7 and 72 to 79; a picture that reaches the edge gives a count of 0.
    auto blank_run = [&](int row, int first_column, int count) {
        if (row == rows - 1 && first_column + count == columns)
            count--;  // never the last cell
        if (count <= 0)
            return;
        snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, first_column + 1);
        frame_bytes += text;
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
static void encode_frame(const uint8_t* picture)
{
    // Terminals that know synchronized output hold the display until the closing sequence, so no
    // half-drawn frame shows; others generally ignore it.
    frame_bytes = "\x1b[?2026h";
    // Nothing is assumed about the colours left by the last frame, so the first cell written sets
    // what it needs.
    uint32_t foreground = unknown_colour, background = unknown_colour;
    if (clear_pending) {
        paint_surround();
        // paint_surround left this background active, so black cells need no new colour.
        background = black();
        shown_cells.assign((size_t)picture_columns * picture_rows, unknown_cell);
        clear_pending = false;
    }
    int cursor_row = -1, cursor_column = -1;
    char text[32];
    for (int r = 0; r < picture_rows; r++) {
        int screen_row = picture_top + r;
        const uint8_t* upper_line = picture + source_y[2 * r] * video_width;
        const uint8_t* lower_line = picture + source_y[2 * r + 1] * video_width;
        for (int c = 0; c < picture_columns; c++) {
            int screen_column = picture_left + c;
            if (screen_row == rows - 1 && screen_column == columns - 1)
                continue;  // writing the last cell could scroll the screen
            uint32_t upper = colour_of_index[upper_line[source_x[c]]];
            uint32_t lower = colour_of_index[lower_line[source_x[c]]];
            uint64_t cell = (uint64_t)upper << 32 | lower;
            uint64_t& shown = shown_cells[(size_t)r * picture_columns + c];
            if (shown == cell)
                continue;
            // Recorded before the bytes go out, which holds because write_to_terminal sends the
            // whole frame unless the terminal is lost.
            shown = cell;

            // A short relative move along the same row: from column 10 to a changed cell at 15 it
            // is a 5-column step.
            if (cursor_row == screen_row && cursor_column < screen_column && cursor_column >= 0) {
                snprintf(text, sizeof text, "\x1b[%dC", screen_column - cursor_column);
                frame_bytes += text;
            } else if (cursor_row != screen_row || cursor_column != screen_column) {
                snprintf(text, sizeof text, "\x1b[%d;%dH", screen_row + 1, screen_column + 1);
                frame_bytes += text;
            }
            // The foreground is neither sent nor updated for such a cell, so the tracked value
            // still matches the terminal.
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
                // Both colours share one sequence, parted by a semicolon: 38;5;196;48;5;16 sets
                // red on black.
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
}

// Job control comes first, as it may change the layout that encode_frame draws to, and the colours
// must be converted before cells are compared.
static void terminal_present(const uint8_t* picture, const colour_table& colours)
{
    handle_job_control();
    convert_colours(colours);
    encode_frame(picture);
    write_to_terminal(frame_bytes);
    pace_frame();
}

// Returns the byte, or -1 on a timeout, a pending break or a lost terminal. The timeout starts
// afresh after an interruption.
static int next_terminal_byte(void*, int timeout_milliseconds)
{
    for (;;) {
        pollfd readable = {tty, POLLIN, 0};
        int ready = poll(&readable, 1, timeout_milliseconds);
        if (ready == 0)
            return -1;
        if (ready < 0) {
            if (errno != EINTR)
                return -1;
            // Stops and resizes are handled here even while no frames are drawn; the picture
            // itself returns with the next terminal_present.
            handle_job_control();
            if (pending_break())
                return -1;
            continue;
        }
        unsigned char byte;
        ssize_t n = read(tty, &byte, 1);
        if (n == 1)
            return byte;
        // End of file or a lasting error means the terminal has hung up.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            terminal_gone();
            return -1;
        }
    }
}

static int16_t terminal_key_waiting()
{
    handle_job_control();
    if (held_byte >= 0)
        return -1;
    // A timeout of 0 makes this a check that does not block.
    pollfd readable = {tty, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0)
        return 0;
    // Ready without POLLIN means a hang-up or an error. The answer is still -1, so a caller
    // waiting for a key moves on instead of waiting for one that cannot come.
    if (!(readable.revents & POLLIN))
        terminal_gone();
    return -1;
}

static uint16_t terminal_read_key()
{
    const byte_source terminal = {next_terminal_byte, nullptr};
    return read_keystroke(terminal, held_byte);
}

// FLAG_COLORS decides alone when set and not empty, and any value but the two known ones is an
// error. Otherwise COLORTERM must announce true colour, or the 256-colour palette is used.
static bool choose_colours(std::string& error)
{
    const char* wanted = getenv("FLAG_COLORS");
    if (wanted && *wanted) {
        true_colour = strcmp(wanted, "truecolor") == 0;
        if (!true_colour && strcmp(wanted, "256") != 0) {
            error = std::string("FLAG_COLORS must be truecolor or 256, not \"") + wanted + "\"";
            return false;
        }
        return true;
    }
    const char* colour_term = getenv("COLORTERM");
    true_colour = colour_term && (strcmp(colour_term, "truecolor") == 0 || strcmp(colour_term, "24bit") == 0);
    return true;
}

// The colour choice comes before the open, so a bad setting leaves nothing to undo. A failure
// leaves tty at -1 and the screen untouched.
static bool terminal_open(std::string& error)
{
    if (!choose_colours(error))
        return false;
    // /dev/tty reaches the terminal even when standard input or output is redirected.
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        error = std::string("cannot open the terminal /dev/tty: ") + strerror(errno);
        return false;
    }
    if (tcgetattr(tty, &saved_settings) != 0) {
        error = std::string("cannot use the terminal /dev/tty: ") + strerror(errno);
        close(tty);
        tty = -1;
        return false;
    }
    tty_gone = false;
    held_byte = -1;
    // true_colour may differ from the last run, so colours converted then cannot be reused.
    colours_known = false;
    stop_requested = continued = 0;

    // Caught before enter_screen, so a resize or stop during the switch is already noted.
    catch_signal(SIGWINCH, note_resize);
    catch_signal(SIGCONT, note_continue);
    catch_signal(SIGTSTP, note_stop);

    enter_screen();
    return true;
}

// The screen and settings are restored while tty is still open; the signals return to their
// default actions, not to earlier handlers.
static void terminal_close()
{
    leave_screen();
    for (int signal_number : {SIGWINCH, SIGCONT, SIGTSTP})
        signal(signal_number, SIG_DFL);
    close(tty);
    tty = -1;
}

const display terminal_display = {terminal_open, terminal_present, terminal_key_waiting, terminal_read_key,
                                  terminal_close};
