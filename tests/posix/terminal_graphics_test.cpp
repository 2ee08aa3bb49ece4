// The picture in the terminal's own pixels: which protocol each environment
// gets, and every frame of the program's real stream, decoded by the tests'
// own decoders, against the waving flag's model at that size.
#include <math.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/enlargement.h"
#include "support/listed_environment.h"
#include "support/pty_session.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/terminal_images.h"
#include "terminal/terminal_graphics.h"

namespace {

struct choice_case {
    std::vector<std::string> environment;  // NAME=value
    graphics_choice expected;
};

const choice_case choices[] = {
    {{}, graphics_choice::cells},
    {{"TERM=xterm-256color"}, graphics_choice::cells},
    // A default xterm draws no sixel images, and nothing in its environment
    // tells one started as a VT340.
    {{"TERM=xterm", "XTERM_VERSION=XTerm(379)"}, graphics_choice::cells},
    {{"TERM=xterm-kitty"}, graphics_choice::kitty},
    {{"TERM=xterm-256color", "KITTY_WINDOW_ID=3"}, graphics_choice::kitty},
    {{"TERM=xterm-256color", "KITTY_WINDOW_ID="}, graphics_choice::cells},
    {{"TERM=xterm-ghostty"}, graphics_choice::kitty},
    {{"TERM=foot"}, graphics_choice::sixel},
    {{"TERM=foot-extra"}, graphics_choice::sixel},
    {{"TERM=mlterm"}, graphics_choice::sixel},
    {{"TERM=mlterm-256color"}, graphics_choice::sixel},
    {{"TERM=contour"}, graphics_choice::sixel},
    {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, graphics_choice::sixel},
    // tmux and screen pass no images on by default, whatever the terminal
    // outside them draws.
    {{"TERM=tmux-256color", "KITTY_WINDOW_ID=3"}, graphics_choice::cells},
    {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0", "KITTY_WINDOW_ID=3"}, graphics_choice::cells},
    {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, graphics_choice::cells},
    {{"TERM=foot", "STY=1234.pts-0.host"}, graphics_choice::cells},
    {{"TERM=screen.xterm-256color", "TERM_PROGRAM=WezTerm"}, graphics_choice::cells},
};

TEST(GraphicsChoiceTest, EnvironmentsGiveTheirProtocols)
{
    for (const choice_case& c : choices) {
        SCOPED_TRACE(described(c.environment));
        list_environment(c.environment);
        EXPECT_EQ((int)graphics_from_environment(listed_variable), (int)c.expected);
    }
}

// A terminal's size, and where the 4:3 picture falls in it, worked out by
// hand: the largest 4:3 rectangle, centred.
struct size_case {
    int columns, rows, width_pixels, height_pixels;
    int x, y, width, height;
};

const size_case sizes[] = {
    {80, 24, 640, 480, 0, 0, 640, 480},
    {160, 48, 1280, 960, 0, 0, 1280, 960},
    {100, 24, 800, 480, 80, 0, 640, 480},   // black left and right
    {80, 25, 640, 500, 0, 10, 640, 480},    // black above and below, off the sixel bands
    {101, 31, 707, 403, 85, 0, 537, 403},   // 7 x 13 cells, odd sizes
};

std::string describe(const size_case& s)
{
    return std::to_string(s.width_pixels) + " x " + std::to_string(s.height_pixels) + " pixels";
}

// The palette index that picture pixel (x, y) of frame n shows.
struct expected_picture {
    std::vector<uint8_t> frame;
    const size_case& size;
    int index(int x, int y) const
    {
        return frame[(size_t)source_under(y, size.height, 200) * 320 + source_under(x, size.width, 320)];
    }
};

// The program's stream until `frames` frames are whole, then a key.
std::vector<std::string> recorded_frames(const std::string& protocol, const size_case& s, int frames)
{
    pty_session session({FLAG_BINARY, "--graphics=" + protocol}, {"FLAG_DISPLAY=terminal"}, ASSETS_DIR, s.columns,
                        s.rows, "", pty_session::streams::redirected, s.width_pixels, s.height_pixels);
    std::vector<std::string> recorded;
    for (int waited = 0; waited < 1000 && (int)recorded.size() < frames; waited++) {
        usleep(10000);
        recorded = split_frames(session.output());
    }
    session.type("q");
    EXPECT_TRUE(session.wait_for_exit(5000));
    EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
    EXPECT_EQ(session.standard_error(), "");
    recorded.resize(std::min((int)recorded.size(), frames));
    return recorded;
}

int percentage(int level)
{
    return (int)lround(level * 100.0 / 63);
}

TEST(TerminalImageTest, EverySixelFrameIsTheWindowsPictureInPaletteIndices)
{
    for (const size_case& s : sizes) {
        SCOPED_TRACE(describe(s));
        std::vector<std::string> frames = recorded_frames("sixel", s, 12);
        ASSERT_EQ(frames.size(), 12u);
        for (int n = 0; n < 12; n++) {
            SCOPED_TRACE("frame " + std::to_string(n));
            // Drawn from the screen's top left without scrolling it: DECSDM,
            // set with the first frame and never unset.
            if (n == 0) {
                EXPECT_NE(frames[n].find("\x1b[?80h"), std::string::npos);
            }
            EXPECT_EQ(frames[n].find("\x1b[?80l"), std::string::npos);
            sixel_image image = decode_sixel(frames[n]);
            ASSERT_EQ(image.problem, "");
            EXPECT_EQ(image.declared_width, s.x + s.width);
            EXPECT_EQ(image.declared_height, s.y + s.height);
            ASSERT_EQ(image.width, s.x + s.width);
            ASSERT_EQ(image.height, s.y + s.height);
            expected_picture expected{reference_frame(loop_phases[n]), s};
            std::vector<bool> used(256);
            int wrong = 0;
            for (int y = 0; y < image.height; y++)
                for (int x = 0; x < image.width; x++) {
                    bool inside = x >= s.x && y >= s.y;
                    int want = inside ? expected.index(x - s.x, y - s.y) : -1;
                    if (inside)
                        used[want] = true;
                    if (image.at(x, y) != want && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " shows " << image.at(x, y) << ", not " << want;
                }
            EXPECT_EQ(wrong, 0);
            // The frame's own colours, and only those, each 0-63 level as the
            // nearest percentage.
            for (int index = 0; index < 256; index++) {
                if (!used[index]) {
                    EXPECT_EQ(image.colours.count(index), 0u) << index;
                    continue;
                }
                dac_entry dac = reference_dac((uint8_t)index);
                sixel_colour want = {percentage(dac.red), percentage(dac.green), percentage(dac.blue)};
                EXPECT_TRUE(image.colours.count(index) && image.colours[index] == want) << index;
            }
        }
    }
}

TEST(TerminalImageTest, EveryKittyFrameIsTheWindowsPictureInPlace)
{
    for (const size_case& s : sizes) {
        SCOPED_TRACE(describe(s));
        std::vector<std::string> frames = recorded_frames("kitty", s, 12);
        ASSERT_EQ(frames.size(), 12u);
        int cell_width = s.width_pixels / s.columns, cell_height = s.height_pixels / s.rows;
        for (int n = 0; n < 12; n++) {
            SCOPED_TRACE("frame " + std::to_string(n));
            const std::string& frame = frames[n];
            kitty_image image = decode_kitty(frame);
            ASSERT_EQ(image.problem, "");
            // One image and one placement, replaced each frame; shown, with no
            // reply and the cursor left where it is.
            EXPECT_EQ(image.keys["a"], "T");
            EXPECT_EQ(image.key("i"), 1);
            EXPECT_EQ(image.key("p"), 1);
            EXPECT_EQ(image.key("q"), 2);
            EXPECT_EQ(image.key("C"), 1);
            // At the cursor, placed just before, and the offset into its cell.
            size_t move = frame.rfind("\x1b[", frame.find("\x1b_G"));
            int row = 0, column = 0;
            ASSERT_EQ(sscanf(frame.c_str() + move, "\x1b[%d;%dH", &row, &column), 2);
            EXPECT_EQ((column - 1) * cell_width + image.key("X"), s.x);
            EXPECT_EQ((row - 1) * cell_height + image.key("Y"), s.y);
            EXPECT_LT(image.key("X"), cell_width);
            EXPECT_LT(image.key("Y"), cell_height);
            ASSERT_EQ(image.width, s.width);
            ASSERT_EQ(image.height, s.height);
            expected_picture expected{reference_frame(loop_phases[n]), s};
            int wrong = 0;
            for (int y = 0; y < s.height; y++)
                for (int x = 0; x < s.width; x++) {
                    uint32_t want = reference_rgb((uint8_t)expected.index(x, y));
                    uint32_t got = image.pixels[(size_t)y * s.width + x];
                    if (got != want && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << got << ", not " << want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The end of a run with images: the image removed and the modes put back
// before the alternate screen is left.
TEST(TerminalImageTest, TheEndTakesTheImageAway)
{
    struct ending {
        const char* protocol;
        const char* removal;
    };
    for (const ending& e : {ending{"kitty", "\x1b_Ga=d,d=I,i=1"}, ending{"sixel", "\x1b[?80l"}}) {
        SCOPED_TRACE(e.protocol);
        pty_session session({FLAG_BINARY, std::string("--graphics=") + e.protocol}, {"FLAG_DISPLAY=terminal"},
                            ASSETS_DIR, 80, 24, "", pty_session::streams::redirected, 640, 480);
        ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, 5000));
        session.type("q");
        ASSERT_TRUE(session.wait_for_exit(5000));
        ASSERT_TRUE(session.wait_for_output("\x1b[?1049l", 0, 2000));
        std::string written = session.output();
        size_t last_frame = written.rfind("\x1b[?2026l"), removal = written.find(e.removal, last_frame);
        EXPECT_NE(removal, std::string::npos);
        EXPECT_LT(removal, written.find("\x1b[?1049l", last_frame));
    }
}

// A resize: the screen cleared, and the picture at the new size and place.
TEST(TerminalImageTest, ResizedTheNextFramesFitTheNewSize)
{
    pty_session session({FLAG_BINARY, "--graphics=kitty"}, {"FLAG_DISPLAY=terminal"}, ASSETS_DIR, 80, 24, "",
                        pty_session::streams::redirected, 640, 480);
    ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, 5000));
    size_t resized_at = session.output().size();
    session.resize(100, 24, 800, 480);
    // The frames written before the resize was seen are the old size; the
    // first after it clears the screen, and it and those after it are
    // 640 x 480 at pixel 80 of 800.
    std::vector<std::string> frames;
    size_t cleared = 0;
    for (int waited = 0; waited < 500; waited++) {
        usleep(10000);
        frames = split_frames(session.output().substr(resized_at));
        cleared = 0;
        while (cleared < frames.size() && frames[cleared].find("\x1b[2J") == std::string::npos)
            cleared++;
        if (cleared + 3 <= frames.size())
            break;
    }
    ASSERT_LE(cleared + 3, frames.size()) << "no frames cleared the screen after the resize";
    session.type("q");
    ASSERT_TRUE(session.wait_for_exit(5000));
    for (size_t n = cleared; n < frames.size(); n++) {
        kitty_image image = decode_kitty(frames[n]);
        ASSERT_EQ(image.problem, "");
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
        EXPECT_NE(frames[n].find("\x1b[1;11H"), std::string::npos) << "not at column 11, 80 pixels in";
        EXPECT_EQ(image.key("X"), 0);
        if (n > cleared) {
            EXPECT_EQ(frames[n].find("\x1b[2J"), std::string::npos);
        }
    }
}

// Asked for images on a terminal that does not tell its size in pixels: the
// cells, and a word on why.
TEST(TerminalImageTest, WithoutAPixelSizeTheCellsAreShownAndSaidSo)
{
    for (const char* protocol : {"sixel", "kitty"}) {
        SCOPED_TRACE(protocol);
        pty_session session({FLAG_BINARY, std::string("--graphics=") + protocol}, {"FLAG_DISPLAY=terminal"},
                            ASSETS_DIR, 80, 24);
        ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, 5000));
        session.type("q");
        ASSERT_TRUE(session.wait_for_exit(5000));
        EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
        std::string written = session.output();
        EXPECT_EQ(written.find("\x1bP"), std::string::npos);
        EXPECT_EQ(written.find("\x1b_G"), std::string::npos);
        EXPECT_NE(written.find("\xE2\x96\x80"), std::string::npos) << "no half blocks";
        EXPECT_EQ(session.standard_error(), "flag: the terminal does not tell its size in pixels; showing cells\n");
    }
}

}  // namespace
