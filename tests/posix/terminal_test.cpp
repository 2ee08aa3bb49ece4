// The real program on a terminal: the screen as a terminal emulator shows it,
// and keystrokes, settings and signals on a real pseudo-terminal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_session.h"
#include "support/tmux_screen.h"

namespace {

// The end of a synchronized update, which closes each frame the tests wait for. The tests also
// take its last place in the output as the point where drawing stopped and restoring began.
const std::string frame_end = "\x1b[?2026l";

// Counts end marks rather than starts, so a frame still being written is left out.
int split_frame_count(const std::string& written)
{
    int count = 0;
    for (size_t at = written.find(frame_end); at != std::string::npos; at = written.find(frame_end, at + 1))
        count++;
    return count;
}

enum class hue { black, grey, blue, red, other };

// Sorts a 0xRRGGBB colour into one of the ramps by which channels are zero, whatever the
// brightness: 0x0000AA is blue, 0x555555 is grey, 0x00AAAA is other. Zero and negative values
// count as black, and are taken out first because zero would otherwise pass as grey.
hue hue_of(int64_t colour)
{
    if (colour <= 0)
        return hue::black;
    int r = (int)(colour >> 16 & 0xFF), g = (int)(colour >> 8 & 0xFF), b = (int)(colour & 0xFF);
    if (r == g && g == b)
        return hue::grey;
    if (r == 0 && g == 0)
        return hue::blue;
    if (g == 0 && b == 0)
        return hue::red;
    return hue::other;
}

// Starts out inside out, so that the first coloured half cell sets all four sides through min and
// max. A screen with no colour leaves it so, but then the check of the bands returns before the
// box is used.
struct flag_box {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// What is wrong with the screen, or "" where it shows the flag centred, at
// the shape of the VGA picture, in three bands, with black all round.
std::string flag_screen_problem(const std::vector<screen_cell>& cells, int columns, int rows)
{
    auto at = [&](int column, int row) { return cells[(size_t)row * columns + column]; };
    // The bottom right corner is tested one cell further left, because the very last cell has a
    // rule of its own below.
    for (auto corner : {std::make_pair(0, 0), std::make_pair(columns - 1, 0), std::make_pair(0, rows - 1),
                        std::make_pair(columns - 2, rows - 1)})
        if (at(corner.first, corner.second).upper != 0 || at(corner.first, corner.second).lower != 0)
            return "corner " + std::to_string(corner.first) + ", " + std::to_string(corner.second) + " is not black";
    // The last cell must keep the terminal's default colour, not even be painted black: writing
    // there can make a terminal wrap and scroll the whole picture up by a line.
    if (at(columns - 1, rows - 1).upper != default_colour)
        return "the last cell was written";

    flag_box box;
    std::vector<hue> row_hues;
    for (int row = 0; row < rows; row++) {
        // Indexed by hue, so its size must match the number of values in that enum.
        int counts[5] = {};
        for (int column = 0; column < columns; column++)
            for (int64_t half : {at(column, row).upper, at(column, row).lower}) {
                hue h = hue_of(half);
                counts[(int)h]++;
                if (h != hue::black) {
                    box.left = std::min(box.left, column);
                    box.right = std::max(box.right, column);
                    box.top = std::min(box.top, row);
                    box.bottom = std::max(box.bottom, row);
                }
            }
        if (counts[(int)hue::other] != 0)
            return "row " + std::to_string(row) + " has colours outside the three ramps";
        // Black gives way to the first colour found, however few halves have it, since the margins
        // may outnumber the flag. After that a colour needs strictly more halves to win: with 150
        // black, 10 blue and 12 red, blue replaces black and red then replaces blue. A tie keeps
        // the earlier one.
        hue most = hue::black;
        for (hue h : {hue::grey, hue::blue, hue::red})
            if (counts[(int)h] > counts[(int)most] || (most == hue::black && counts[(int)h] > 0))
                most = h;
        // A band is noted where the hue changes, so its many rows give one entry. Black rows are
        // passed over and do not split a band in two.
        if (most != hue::black && (row_hues.empty() || row_hues.back() != most))
            row_hues.push_back(most);
    }
    if (row_hues != std::vector<hue>{hue::grey, hue::blue, hue::red})
        return "the bands are not grey, blue and red from the top";
    // The flag spans about 54..266 of 320 columns and 34..165 of 200 rows of
    // the picture, so the margins either side match.
    std::string box_text = "flag in columns " + std::to_string(box.left) + ".." + std::to_string(box.right) +
                           ", rows " + std::to_string(box.top) + ".." + std::to_string(box.bottom);
    // Compares the margin on one side with that on the other. In 160 columns a box of 27..133 has
    // margins of 27 and 159 - 133 = 26, which is within the two cells allowed for rounding.
    if (std::abs(box.left - (columns - 1 - box.right)) > 2 || std::abs(box.top - (rows - 1 - box.bottom)) > 2)
        return "not centred: " + box_text;
    // 212 x 132 pixels, each 1.2 times as tall as wide, in cells twice as tall
    // as wide.
    double shape = (double)(box.right - box.left + 1) / (2.0 * (box.bottom - box.top + 1));
    // The wanted ratio is 212 / 158.4, about 1.338. A box 107 columns wide and 40 rows high gives
    // 107 / 80 = 1.3375 and passes. The tolerance leaves room for edges rounded to whole cells.
    if (std::abs(shape - 212.0 / (132.0 * 1.2)) > 0.08)
        return "not the VGA shape: " + box_text;
    return "";
}

// What is wrong with the screen of --stripes=vertical:blue,white,red, or "":
// black all round (the grey farthest from all three colours' shades), and
// across the middle rows blue, then white's greys, then red.
std::string stripes_screen_problem(const std::vector<screen_cell>& cells, int columns, int rows)
{
    auto at = [&](int column, int row) { return cells[(size_t)row * columns + column]; };
    if (at(0, 0).upper != 0 || at(columns - 1, 0).lower != 0 || at(0, rows - 1).upper != 0)
        return "a corner is not black";
    // Five rows about the middle, 18..22 of 40, are enough for vertical stripes and stay clear of
    // the top and bottom margins.
    for (int row = rows / 2 - 2; row <= rows / 2 + 2; row++) {
        std::vector<hue> runs;
        for (int column = 0; column < columns; column++) {
            hue h = hue_of(at(column, row).upper);
            // Mixed colours are passed over here, where the flag's check rejects them, so a blend
            // between two stripes does not break the order. A hue is added when it differs from
            // the last one, so each stripe gives one entry.
            if (h != hue::black && h != hue::other && (runs.empty() || runs.back() != h))
                runs.push_back(h);
        }
        if (runs != std::vector<hue>{hue::blue, hue::grey, hue::red})
            return "row " + std::to_string(row) + " is not blue, white and red from the left";
    }
    return "";
}

// What is wrong with the screen of --stripes=white,black --background=none,
// or "": the picture's surround black above and below the flag, where a
// woven white and black have a grey one between their shades, and the white
// stripe above the middle.
std::string clear_surround_problem(const std::vector<screen_cell>& cells, int columns, int rows)
{
    auto at = [&](int column, int row) { return cells[(size_t)row * columns + column]; };
    if (at(columns / 2, 0).upper != 0 || at(columns / 2, rows - 1).lower != 0)
        return "the surround above or below the flag is not black";
    if (hue_of(at(columns / 2, rows * 3 / 8).upper) != hue::grey)
        return "the white stripe is not above the middle";
    return "";
}

// A capture can catch the terminal half way through taking in a frame, so a
// few are taken before one is judged wrong.
void expect_flag_shown(tmux_screen& screen,
                       std::string (*problem_of)(const std::vector<screen_cell>&, int, int) = flag_screen_problem)
{
    std::string problem = "nothing captured";
    wait_until([&] { return (problem = problem_of(screen.capture(), screen.columns(), screen.rows())).empty(); },
               patient_milliseconds, 50);
    EXPECT_EQ(problem, "");
}

// Builds the shell line that tmux runs. The options are joined straight to the program's name, so
// a caller must begin them with a space. The exit status is written to its file after the program
// has ended, which lets a test use that file as the sign of the end.
std::string flag_command(const temporary_folder& folder, const std::string& colours = "truecolor",
                         const std::string& options = "")
{
    return std::string("cd ") + ASSETS_DIR + " && FLAG_DISPLAY=terminal FLAG_COLORS=" + colours + " " + FLAG_BINARY +
           options + " 2>" + folder.file("err") + "; echo $? >" + folder.file("status");
}

// Shown as `problem_of` expects, then a key ends the run of flag_command with
// status 0 and nothing on stderr.
void expect_shown_then_ended_by_a_key(tmux_screen& screen, const temporary_folder& folder,
                                      std::string (*problem_of)(const std::vector<screen_cell>&, int, int))
{
    expect_flag_shown(screen, problem_of);
    screen.send_keys("q");
    wait_until([&] { return ends_with_newline(read_file(folder.file("status"))); });
    EXPECT_EQ(read_file(folder.file("status")), "0\n");
    EXPECT_EQ(read_file(folder.file("err")), "");
}

TEST(TerminalScreenTest, ShowsTheFlagCentredInThreeBands)
{
    struct view {
        int columns, rows;
        const char* colours;
    };
    // The two true-colour sizes try the scaling, and the 256-colour view tries the palette under
    // the same check of hues, which therefore has to keep greys grey and blues and reds pure.
    for (const view& v : {view{160, 50, "truecolor"}, view{80, 24, "truecolor"}, view{160, 50, "256"}}) {
        SCOPED_TRACE(std::to_string(v.columns) + " x " + std::to_string(v.rows) + " in " + v.colours);
        temporary_folder folder;
        tmux_screen screen(flag_command(folder, v.colours), v.columns, v.rows);
        expect_shown_then_ended_by_a_key(screen, folder, flag_screen_problem);
    }
}

TEST(TerminalScreenTest, ShowsStripesOfTheUsersChoiceInBothColourModes)
{
    struct shown {
        const char* options;
        std::string (*problem_of)(const std::vector<screen_cell>&, int, int);
    };
    for (const shown& flag : {shown{" --stripes=vertical:blue,white,red", stripes_screen_problem},
                              shown{" --stripes=white,black --background=none", clear_surround_problem}})
        for (const char* colours : {"truecolor", "256"}) {
            SCOPED_TRACE(std::string(colours) + flag.options);
            temporary_folder folder;
            tmux_screen screen(flag_command(folder, colours, flag.options), 120, 40);
            expect_shown_then_ended_by_a_key(screen, folder, flag.problem_of);
        }
}

TEST(TerminalScreenTest, RedrawsAtTheNewSizeAfterAResize)
{
    temporary_folder folder;
    tmux_screen screen(flag_command(folder), 160, 50);
    // The flag has to be up at the first size before the resize, so that what follows tests a
    // redraw and not a late start.
    expect_flag_shown(screen);
    screen.resize(100, 40);
    expect_flag_shown(screen);
}

class TerminalTest : public ::testing::Test {
protected:
    // Runs the program on an 80 x 24 pseudo-terminal. Bytes in typed_ahead stand for keys pressed
    // before the program has begun to read.
    std::unique_ptr<pty_session> start(const std::string& typed_ahead = "")
    {
        auto session = std::make_unique<pty_session>(std::vector<std::string>{FLAG_BINARY},
                                                     std::vector<std::string>{"FLAG_DISPLAY=terminal"}, ASSETS_DIR,
                                                     80, 24, typed_ahead);
        return session;
    }

    void wait_for_first_frame(pty_session& session)
    {
        ASSERT_TRUE(session.wait_for_raw_mode(patient_milliseconds));
        ASSERT_TRUE(session.wait_for_output(frame_end, 0, patient_milliseconds));
    }

    // The terminal is as it was before the program started: settings, cursor
    // shown, main screen.
    void expect_terminal_restored(pty_session& session)
    {
        EXPECT_TRUE(same_settings(session.settings(), session.settings_before_start()));
        std::string written = session.output();
        size_t last_frame = written.rfind(frame_end);
        size_t tail = last_frame == std::string::npos ? 0 : last_frame;
        EXPECT_TRUE(session.wait_for_output("\x1b[?1049l", tail, patient_milliseconds)) << "alternate screen not left";
        EXPECT_NE(session.output().find("\x1b[?25h", tail), std::string::npos) << "cursor not shown again";
    }
};

TEST_F(TerminalTest, ExactlyOneKeystrokeIsTaken)
{
    const char* keys[] = {"a", "\xC3\xA9", "\x1b[A", "\x1b[15~"};
    for (const char* key : keys) {
        SCOPED_TRACE(::testing::PrintToString(std::string(key)));
        auto session = start();
        wait_for_first_frame(*session);
        session->type(std::string(key) + "z");
        ASSERT_TRUE(session->wait_for_exit(patient_milliseconds));
        EXPECT_TRUE(WIFEXITED(session->wait_status()) && WEXITSTATUS(session->wait_status()) == 0);
        EXPECT_EQ(session->unread_input(), "z");
        expect_terminal_restored(*session);
        EXPECT_EQ(session->standard_error(), "");
    }
}

// With nothing after it, however long the program waits for more: a key
// typed after it, on a loaded machine, could come within that wait.
TEST_F(TerminalTest, LoneEscapeIsOneKeystroke)
{
    auto session = start();
    wait_for_first_frame(*session);
    session->type("\x1b");
    ASSERT_TRUE(session->wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFEXITED(session->wait_status()) && WEXITSTATUS(session->wait_status()) == 0);
    EXPECT_EQ(session->unread_input(), "");
}

TEST_F(TerminalTest, KeyTypedBeforeTheStartEndsTheRunBeforeAnyFrame)
{
    auto session = start("x");
    ASSERT_TRUE(session->wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFEXITED(session->wait_status()) && WEXITSTATUS(session->wait_status()) == 0);
    EXPECT_EQ(session->output().find("\x1b[?2026h"), std::string::npos) << "a frame was drawn";
    EXPECT_TRUE(same_settings(session->settings(), session->settings_before_start()));
}

// The same with the terminal's pixels shown: the image removed too.
TEST_F(TerminalTest, BreaksRestoreTheTerminalThenEndByTheirSignal)
{
    struct shown_as {
        const char* graphics;
        const char* removal;  // what takes the image away
    };
    for (const shown_as& shown : {shown_as{"cells", ""}, shown_as{"sixel", "\x1b[?80l"},
                                  shown_as{"kitty", "\x1b_Ga=d,d=I,i=1"}})
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(std::string(shown.graphics) + ", " + strsignal(signal_number));
            pty_session session({FLAG_BINARY, std::string("--graphics=") + shown.graphics}, {"FLAG_DISPLAY=terminal"},
                                ASSETS_DIR, 80, 24, "", pty_session::streams::redirected, 640, 480);
            wait_for_first_frame(session);
            session.send_signal(signal_number);
            ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
            EXPECT_TRUE(WIFSIGNALED(session.wait_status())) << "wait status " << session.wait_status();
            EXPECT_EQ(WTERMSIG(session.wait_status()), signal_number);
            expect_terminal_restored(session);
            std::string written = session.output();
            EXPECT_NE(written.find(shown.removal, written.rfind(frame_end)), std::string::npos);
            EXPECT_EQ(session.standard_error(), "");
        }
}

TEST_F(TerminalTest, StopGivesTheTerminalBackAndContinueTakesItAgain)
{
    auto session = start();
    wait_for_first_frame(*session);
    session->send_signal(SIGTSTP);
    ASSERT_TRUE(session->wait_until_stopped(patient_milliseconds));
    expect_terminal_restored(*session);

    size_t stopped_at = session->output().size();
    session->send_signal(SIGCONT);
    ASSERT_TRUE(session->wait_for_raw_mode(patient_milliseconds));
    EXPECT_TRUE(session->wait_for_output("\x1b[?1049h", stopped_at, patient_milliseconds));
    EXPECT_TRUE(session->wait_for_output("\x1b[2J", stopped_at, patient_milliseconds)) << "not redrawn whole";
    session->type("a");
    ASSERT_TRUE(session->wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFEXITED(session->wait_status()) && WEXITSTATUS(session->wait_status()) == 0);
    expect_terminal_restored(*session);
}

TEST_F(TerminalTest, ClosedTerminalEndsTheRunLikeAHangUp)
{
    auto session = start();
    wait_for_first_frame(*session);
    session->hang_up();
    ASSERT_TRUE(session->wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFSIGNALED(session->wait_status()));
    EXPECT_EQ(WTERMSIG(session->wait_status()), SIGHUP);
}

TEST_F(TerminalTest, WorksWithStandardOutputAndErrorClosed)
{
    pty_session session({FLAG_BINARY}, {"FLAG_DISPLAY=terminal"}, ASSETS_DIR, 80, 24, "",
                        pty_session::streams::closed);
    wait_for_first_frame(session);
    session.type("a");
    ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
    expect_terminal_restored(session);
}

// The most the terminal view may hold, whatever size the terminal claims.
const long memory_bound_kilobytes = 100 * 1024;

// Reads the VmHWM line, the largest resident size so far in kB. The 6 skips the label, and stol
// passes over the blanks and stops before the unit. Returns -1 if the line is missing, which the
// test rejects by asking for more than 0.
long peak_memory_kilobytes(int pid)
{
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

TEST_F(TerminalTest, AHugeClaimedSizeKeepsTheMemoryBounded)
{
#ifdef FLAG_SANITIZE
    GTEST_SKIP() << "the sanitizers' own memory is counted too";
#endif
    struct claim {
        const char* graphics;
        int width_pixels, height_pixels;
    };
    for (const claim& c : {claim{"cells", 0, 0}, claim{"kitty", 65535, 65535}, claim{"sixel", 65535, 65535}}) {
        SCOPED_TRACE(c.graphics);
        pty_session session({FLAG_BINARY, std::string("--graphics=") + c.graphics}, {"FLAG_DISPLAY=terminal"},
                            ASSETS_DIR, 30000, 10000, "", pty_session::streams::redirected, c.width_pixels,
                            c.height_pixels);
        ASSERT_TRUE(session.wait_for_raw_mode(patient_milliseconds));
        // A few whole frames: the first, which clears and paints all of the
        // view, and some after it.
        wait_until([&] { return split_frame_count(session.output()) >= 4; });
        EXPECT_GE(split_frame_count(session.output()), 4);
        long peak = peak_memory_kilobytes(session.program_pid());
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, memory_bound_kilobytes);
        session.type("q");
        ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
        EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
        expect_terminal_restored(session);
    }
}

// The program's data held to 5 MB (it starts in about 3), and a
// terminal whose picture alone needs as much (2560 x 1920 indices): the end
// of any fatal error, terminal given back. The data, not the address space,
// so that the libraries' code leaves the margin as it is.
TEST_F(TerminalTest, RunningOutOfMemoryEndsWithTheTerminalRestored)
{
#ifdef FLAG_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#endif
    pty_session session({"prlimit", "--data=5000000", FLAG_BINARY, "--graphics=kitty"}, {"FLAG_DISPLAY=terminal"},
                        ASSETS_DIR, 30000, 10000, "", pty_session::streams::redirected, 65535, 65535);
    ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 1);
    EXPECT_EQ(session.standard_error(), "flag: out of memory\n");
    expect_terminal_restored(session);
}

// Nobody reads the terminal (its window frozen, say): the program is held in
// its write, and a break still ends the run at once.
TEST_F(TerminalTest, ABreakEndsTheRunWhileNobodyReadsTheTerminal)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        auto session = start();
        wait_for_first_frame(*session);
        session->stop_reading();
        // Until the terminal's buffer is full and the program waits to write.
        std::string wchan_path = "/proc/" + std::to_string(session->program_pid()) + "/wchan";
        int waits_in_a_row = 0;
        wait_until(
            [&] {
                std::string waiting_in = read_file(wchan_path);
                bool writing = waiting_in != "0" && waiting_in.find("nanosleep") == std::string::npos;
                waits_in_a_row = writing ? waits_in_a_row + 1 : 0;
                return waits_in_a_row == 10;
            },
            patient_milliseconds, 10);
        ASSERT_EQ(waits_in_a_row, 10) << "the program never waited to write";
        session->send_signal(signal_number);
        ASSERT_TRUE(session->wait_for_exit(patient_milliseconds)) << "still running a minute after the break";
        EXPECT_TRUE(WIFSIGNALED(session->wait_status()) && WTERMSIG(session->wait_status()) == signal_number)
            << "wait status " << session->wait_status();
        EXPECT_TRUE(same_settings(session->settings(), session->settings_before_start()));
        session->resume_reading();
    }
}

TEST(TerminalAbsentTest, WithoutATerminalSaysWhyInOneLine)
{
    struct choice {
        std::vector<std::string> environment;
        // Compared with the start of the message alone, because after "/dev/tty: " comes the
        // system's own wording of the error. The entries that end in a line feed give their whole
        // line.
        const char* message_start;
        std::vector<std::string> arguments;
    };
    const choice choices[] = {
        {{"FLAG_DISPLAY=terminal", "DISPLAY", "WAYLAND_DISPLAY"}, "flag: cannot open the terminal /dev/tty: ", {}},
        {{"FLAG_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY"},
         "flag: no window (no display is set and the console cannot show graphics), "
         "no terminal (no controlling terminal)\n",
         {}},
        // Each display that was named is named in the message; nothing that
        // the display libraries print gets through.
        {{"FLAG_DISPLAY", "DISPLAY=:999", "WAYLAND_DISPLAY=flag-test-nowhere"},
         "flag: no window (cannot open Wayland display \"flag-test-nowhere\"; cannot open X display \":999\"), "
         "no terminal (no controlling terminal)\n",
         {}},
        // The terminal's pixels named on the command line ask for the terminal.
        {{"FLAG_DISPLAY=window", "DISPLAY", "WAYLAND_DISPLAY"}, "flag: cannot open the terminal /dev/tty: ",
         {"--graphics=sixel"}},
        {{"FLAG_DISPLAY=capture", "DISPLAY", "WAYLAND_DISPLAY"}, "flag: cannot open the terminal /dev/tty: ",
         {"--graphics=cells"}},
    };
    for (const choice& c : choices) {
        // Uses the first three entries by index, so each choice must list at least three
        // variables.
        SCOPED_TRACE(c.environment[0] + " " + c.environment[1] + " " + c.environment[2]);
        // Trying the window loads D-Bus, which keeps a block it never frees.
        std::vector<std::string> environment = c.environment;
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        // setsid starts a session with no controlling terminal, so /dev/tty cannot be opened even
        // when the tests are run from one. With --wait it passes on the program's exit status.
        std::vector<std::string> argv = {"setsid", "--wait", FLAG_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        process_result run = run_process(argv, environment, ASSETS_DIR);
        EXPECT_TRUE(run.exited_with(1));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // rfind from position 0 can match only at the very start, which makes it a test of the
        // prefix.
        EXPECT_EQ(run.err.rfind(c.message_start, 0), 0u) << run.err;
    }
}

}  // namespace
