// The real program in a full-screen window on a private X server.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/many_colours.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/screen_frames.h"
#include "support/x_server.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    std::unique_ptr<background_process> start_flag(const x_server& x, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv = {FLAG_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        return std::make_unique<background_process>(
            argv, std::vector<std::string>{x.display_variable(), "FLAG_DISPLAY=window"}, ASSETS_DIR);
    }

    // Started, its window up.
    std::unique_ptr<background_process> start_shown(x_server& x)
    {
        auto flag = start_flag(x);
        EXPECT_TRUE(x.wait_for_window("flag", patient_milliseconds));
        return flag;
    }

    void expect_clean_end(background_process& flag, x_server& x)
    {
        ASSERT_TRUE(flag.wait_for_exit(patient_milliseconds)) << "still running a minute after the key";
        EXPECT_TRUE(flag.result().exited_with(0));
        EXPECT_EQ(flag.result().out, "");
        EXPECT_EQ(flag.result().err, "");
        EXPECT_FALSE(x.window_shown("flag"));
    }
};

TEST_F(WindowTest, At1600x1200EveryPixelIsAnExactFiveBySixBlock)
{
    x_server x(1600, 1200);
    auto flag = start_shown(x);

    auto blocks = [](const std::vector<uint32_t>& shot) { return whole_blocks(shot, 1600, 0, 0); };
    EXPECT_GE(frame_on_screen(x, blocks, 0), 0) << "the screen shows none of the twelve frames";

    x.press_key("a");
    expect_clean_end(*flag, x);
}

// With a window manager the window asks it for full screen; without one it is
// a borderless window the desktop's size. Either way the same picture.
class ManagedWindowTest : public WindowTest, public ::testing::WithParamInterface<x_server::manager> {};

INSTANTIATE_TEST_SUITE_P(BareAndManaged, ManagedWindowTest,
                         ::testing::Values(x_server::bare, x_server::with_window_manager),
                         [](const ::testing::TestParamInfo<x_server::manager>& info) {
                             return info.param == x_server::bare ? "bare" : "openbox";
                         });

// The picture 1440 x 1080 between black bars on a 1920 x 1080 screen. Each
// picture pixel spans 4.5 x 5.4 screen pixels; its centre lies far enough
// inside to show its own colour after the smoothing pass.
std::vector<uint32_t> between_bars(const std::vector<uint32_t>& shot)
{
    return picture_in(shot, 1920, {0, 0, 1920, 1080}, {240, 0, 1440, 1080});
}

TEST_P(ManagedWindowTest, At1920x1080ThePictureIs1440x1080BetweenBlackBars)
{
    x_server x(1920, 1080, GetParam());
    auto flag = start_shown(x);
    EXPECT_GE(frame_on_screen(x, between_bars, 2), 0) << "the picture area shows none of the twelve frames";
    x.press_key("Escape");
    expect_clean_end(*flag, x);
}

// Where the screen's pixels are not 32-bit, the picture goes through a copy
// that is converted: 5 bits of red and blue, 6 of green.
// A flag of the user's choice, exactly as the model draws it: each stripe's
// ramp shaded from its own colour, and the background, the program's own
// choice, in the corner that the flag never reaches.
TEST_F(WindowTest, StripesOfTheUsersChoiceAreDrawnAsTheModelDraws)
{
    x_server x(1600, 1200);
    auto flag = start_flag(x, {"--stripes=black,red,gold"});
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));

    reference_cloth stripes(200 * 120);
    for (size_t i = 0; i < stripes.size(); i++)
        stripes[i] = (uint8_t)(i / 200 / 40);
    const rest_colour colours[4] = {{0, 0, 0}, {63, 0, 0}, {63, 53, 0}, {0, 0, 0}};  // gold is #ffd700
    auto shown = [&](uint8_t index, uint32_t background) {
        if (index == 0)
            return background;
        rest_colour c = reference_shade(colours[index / 64], index % 64);
        return (uint32_t)reference_8bit(c.red) << 16 | reference_8bit(c.green) << 8 | reference_8bit(c.blue);
    };
    bool matched = wait_until([&] {
        std::vector<uint32_t> shot = x.screenshot();
        uint32_t background = shot[0];
        for (int16_t phase : loop_phases) {
            std::vector<uint8_t> frame = reference_frame(phase, stripes);
            size_t i = 0;
            while (i < frame.size() && shot[(size_t)(i / 320) * 6 * 1600 + (i % 320) * 5] == shown(frame[i], background))
                i++;
            if (i == frame.size())
                return true;
        }
        return false;
    });
    EXPECT_TRUE(matched) << "the screen shows none of the twelve frames";

    x.press_key("a");
    expect_clean_end(*flag, x);
}

// A picture of many colours: every point in its own colour, shaded to its
// level, within a unit of rounding off level 40.
TEST_F(WindowTest, APictureOfManyColoursShowsEveryPointInItsOwnColour)
{
    temporary_folder folder;
    write_picture(folder.file("many.png"), many_coloured_picture(), picture_format::png);
    x_server x(1600, 1200);
    auto flag = start_flag(x, {folder.file("many.png")});
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    bool matched = wait_until([&] {
        std::vector<uint32_t> shot = x.screenshot();
        bool found = false;
        for (int n = 0; n < 12 && !found; n++) {
            many_colours_frame model(n);
            int p = 0;
            auto shown = [&](int pixel) {
                return shot[(size_t)(pixel / 320) * 6 * 1600 + (pixel % 320) * 5] & 0xFFFFFF;
            };
            while (p < 64000 && (model.drawn(p) ? channel_apart(shown(p), model.colour(p)) <= (model.level(p) != 40)
                                                : shown(p) == (shot[0] & 0xFFFFFF)))
                p++;
            found = p == 64000;
        }
        return found;
    });
    EXPECT_TRUE(matched) << "the screen shows none of the twelve frames";
    x.press_key("a");
    expect_clean_end(*flag, x);
}

TEST_F(WindowTest, At16BitsAPixelThePictureIsConverted)
{
    x_server x(1600, 1200, x_server::bare, 16);
    auto flag = start_shown(x);
    auto blocks = [](const std::vector<uint32_t>& shot) { return whole_blocks(shot, 1600, 0, 0); };
    EXPECT_GE(frame_on_screen(x, blocks, 8), 0) << "the screen shows none of the twelve frames";
    x.press_key("a");
    expect_clean_end(*flag, x);
}

// Each frame draws only what changed; what the window system lost while the
// window was covered must come back all the same.
TEST_F(WindowTest, UncoveredTheWholeScreenIsDrawnAgain)
{
    x_server x(1920, 1080);
    auto flag = start_shown(x);
    ASSERT_GE(frame_on_screen(x, between_bars, 2), 0) << "the picture area shows none of the twelve frames";
    x.cover_screen();
    // The bars, and the black of the picture around the flag, white no more.
    EXPECT_GE(frame_on_screen(x, between_bars, 2), 0) << "what the cover hid never came back";
    x.press_key("a");
    expect_clean_end(*flag, x);
}

TEST_P(ManagedWindowTest, ModifiersAloneKeepItRunningAndOtherKeysEndIt)
{
    x_server x(640, 480, GetParam());
    {
        auto flag = start_flag(x);
        ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
        for (const char* modifier : {"shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock"})
            x.press_key(modifier);
        EXPECT_FALSE(flag->wait_for_exit(1000)) << "a modifier alone ended the run";
        x.press_key("Return");
        expect_clean_end(*flag, x);
    }
    for (const char* key : {"a", "Escape", "F1", "Left"}) {
        SCOPED_TRACE(key);
        auto flag = start_flag(x);
        ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
        x.press_key(key);
        expect_clean_end(*flag, x);
    }
}

TEST_F(WindowTest, WindowIsTheDefaultWhereOneCanBeOpened)
{
    x_server x(640, 480);
    background_process flag({FLAG_BINARY}, {x.display_variable(), "FLAG_DISPLAY"}, ASSETS_DIR);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    x.press_key("space");
    expect_clean_end(flag, x);
}

TEST_P(ManagedWindowTest, ClosingTheWindowEndsTheRunNormally)
{
    x_server x(640, 480, GetParam());
    auto flag = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    ASSERT_TRUE(x.close_window("flag"));
    expect_clean_end(*flag, x);
}

TEST_F(WindowTest, InterruptShutsDownThenEndsByTheSameSignal)
{
    x_server x(640, 480);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        auto flag = start_flag(x);
        ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
        flag->send_signal(signal_number);
        ASSERT_TRUE(flag->wait_for_exit(patient_milliseconds));
        EXPECT_TRUE(WIFSIGNALED(flag->result().wait_status));
        EXPECT_EQ(WTERMSIG(flag->result().wait_status), signal_number);
        EXPECT_EQ(flag->result().out + flag->result().err, "");
        EXPECT_FALSE(x.window_shown("flag"));
    }
}

TEST_F(WindowTest, LosingTheXServerEndsTheRunWithOneLine)
{
    x_server x(640, 480);
    auto flag = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    x.kill_server();
    ASSERT_TRUE(flag->wait_for_exit(patient_milliseconds)) << "still running a minute after the X server went";
    EXPECT_TRUE(WIFEXITED(flag->result().wait_status) && WEXITSTATUS(flag->result().wait_status) != 0);
    EXPECT_EQ(flag->result().err, "flag: lost the connection to the X server\n");
}

bool same_geometry(const window_geometry& a, const window_geometry& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string describe(const window_geometry& g)
{
    return std::to_string(g.width) + " x " + std::to_string(g.height) + " at " + std::to_string(g.x) + ", " +
           std::to_string(g.y);
}

// Waits for the window to be where it should.
bool window_settles_at(x_server& x, const window_geometry& expected)
{
    if (wait_until([&] { return same_geometry(x.geometry_of("flag"), expected); }))
        return true;
    ADD_FAILURE() << "the window is " << describe(x.geometry_of("flag")) << ", not " << describe(expected);
    return false;
}

// Shows one of the twelve frames in `area`, black around it in the window.
void expect_picture(x_server& x, const window_geometry& window, const window_geometry& area)
{
    auto sample = [&](const std::vector<uint32_t>& shot) { return picture_in(shot, x.width(), window, area); };
    EXPECT_GE(frame_on_screen(x, sample, 2), 0) << "the picture in " << describe(area) << " is none of the frames";
}

TEST_F(WindowTest, WindowedIsAFourByThreeWindowThatAltEnterTurnsToFullScreenAndBack)
{
    x_server x(1920, 1080);
    auto flag = start_flag(x, {"--windowed"});
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    const window_geometry windowed = {480, 180, 960, 720};  // three times 320 x 240, centred
    ASSERT_TRUE(window_settles_at(x, windowed));
    expect_picture(x, windowed, windowed);

    // Wider than 4:3: the picture keeps its shape, centred between bars.
    ASSERT_TRUE(x.resize_window("flag", 1200, 600));
    const window_geometry wide = {480, 180, 1200, 600};
    ASSERT_TRUE(window_settles_at(x, wide));
    expect_picture(x, wide, {680, 180, 800, 600});

    x.press_key("alt+Return");
    const window_geometry screen = {0, 0, 1920, 1080};
    ASSERT_TRUE(window_settles_at(x, screen));
    expect_picture(x, screen, {240, 0, 1440, 1080});
    EXPECT_TRUE(flag->running()) << "Alt+Enter ended the run";

    x.press_key("alt+Return");
    ASSERT_TRUE(window_settles_at(x, windowed));
    expect_picture(x, windowed, windowed);

    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    x.press_key("a");
    expect_clean_end(*flag, x);
}

TEST_F(WindowTest, AltEnterTwiceInFullScreenKeepsItRunning)
{
    x_server x(640, 480);
    auto flag = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    for (int time = 0; time < 2; time++) {
        x.press_key("alt+Return");
        usleep(200000);
        ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    }
    EXPECT_FALSE(flag->wait_for_exit(500)) << "Alt+Enter ended the run";
    ASSERT_TRUE(window_settles_at(x, {0, 0, 640, 480}));
    x.press_key("b");
    expect_clean_end(*flag, x);
}

// With no window manager, the run below gets the keyboard back once the one
// above it has gone, so a key ends each.
TEST_F(WindowTest, TwoRunsOnABareServerEndWithAKeyEach)
{
    x_server x(640, 480);
    auto first = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    auto second = start_flag(x);
    wait_until([&] { return x.windows_shown("flag") == 2; });
    ASSERT_EQ(x.windows_shown("flag"), 2);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));

    x.press_key("a");
    wait_until([&] { return !first->running() || !second->running(); });
    background_process& ended = second->running() ? *first : *second;
    background_process& left = second->running() ? *second : *first;
    ASSERT_TRUE(ended.wait_for_exit(patient_milliseconds)) << "the key ended neither run";
    EXPECT_TRUE(ended.result().exited_with(0));
    EXPECT_TRUE(left.running()) << "one key ended both runs";

    wait_until([&] { return x.windows_shown("flag") == 1 && x.has_keyboard("flag"); });
    EXPECT_TRUE(x.has_keyboard("flag")) << "the run left on the screen never got the keyboard back";
    x.press_key("b");
    ASSERT_TRUE(left.wait_for_exit(patient_milliseconds)) << "the second key did not end the run left";
    EXPECT_TRUE(left.result().exited_with(0));
}

TEST_F(WindowTest, WithoutAnXServerSaysWhyInOneLine)
{
    process_result run = run_process({FLAG_BINARY}, {"FLAG_DISPLAY=window", "DISPLAY", "WAYLAND_DISPLAY"}, ASSETS_DIR);
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("flag: cannot open a window: ", 0), 0u) << run.err;
}

// Started from a menu or a file manager, with no terminal on stderr: the
// line in a message box as well, the status 1 once it is dismissed. A
// recording started so says it on stderr alone.
TEST_F(WindowTest, WithoutATerminalAPictureThatCannotBeUsedIsShownInAMessageBox)
{
    x_server x(640, 480);
    temporary_folder folder;
    const std::string picture = folder.file("notapicture.png");
    write_file(picture, "not a picture\n");
    const std::string line = "flag: cannot use the picture \"" + picture + "\": it is not a PNG, JPEG, GIF, BMP, WebP or SVG picture\n";

    auto flag = start_flag(x, {picture});
    for (int waited = 0; waited < 10000 && !x.window_shown("flag"); waited += 20)
        usleep(20000);
    ASSERT_TRUE(x.window_shown("flag")) << "no message box";
    EXPECT_TRUE(flag->running()) << "ended before the box was dismissed";
    x.press_key("Return");
    ASSERT_TRUE(flag->wait_for_exit(2000)) << "still running two seconds after the box was dismissed";
    EXPECT_TRUE(flag->result().exited_with(1)) << "wait status " << flag->result().wait_status;
    EXPECT_EQ(flag->result().err, line);
    EXPECT_FALSE(x.window_shown("flag"));

    process_result recorded =
        run_process({FLAG_BINARY, picture, "--output=" + folder.file("loop.gif")}, {x.display_variable()}, ASSETS_DIR);
    EXPECT_TRUE(recorded.exited_with(1));
    EXPECT_EQ(recorded.err, line);
}

}  // namespace

namespace {

// A server that answers nobody holds every request; a break still ends the
// run, as the signal does.
TEST_F(WindowTest, SigtermEndsTheRunWhileTheXServerIsStopped)
{
    x_server x(640, 480);
    auto flag = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    x.stop_server();
    usleep(300000);
    flag->send_signal(SIGTERM);
    bool ended = flag->wait_for_exit(patient_milliseconds);
    x.continue_server();
    ASSERT_TRUE(ended) << "still running a minute after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(flag->result().wait_status) && WTERMSIG(flag->result().wait_status) == SIGTERM)
        << "wait status " << flag->result().wait_status;
}

TEST_F(WindowTest, TheWindowDestroyedByAnotherProgramEndsTheRunWithOneLine)
{
    x_server x(640, 480);
    auto flag = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    ASSERT_TRUE(x.destroy_window("flag"));
    ASSERT_TRUE(flag->wait_for_exit(patient_milliseconds)) << "still running a minute after its window went";
    EXPECT_TRUE(flag->result().exited_with(1)) << "wait status " << flag->result().wait_status;
    EXPECT_EQ(std::count(flag->result().err.begin(), flag->result().err.end(), '\n'), 1) << flag->result().err;
    EXPECT_EQ(flag->result().err.rfind("flag: the window 0x", 0), 0u) << flag->result().err;
}

// With no window manager nobody else gives a window mapped again the keyboard.
TEST_F(WindowTest, WindowedMappedAgainOnABareServerTakesKeys)
{
    x_server x(1280, 960);
    auto flag = start_flag(x, {"--windowed"});
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    ASSERT_TRUE(x.unmap_and_map("flag"));
    EXPECT_TRUE(x.wait_for_window("flag", patient_milliseconds)) << "the window mapped again never got the keyboard";
    x.press_key("a");
    expect_clean_end(*flag, x);
}

}  // namespace

namespace {

// Cut from the first frame, as the installed icons are: the smallest square
// around the flag, which is wider than it is tall, so the flag spans the
// icon's width, clear space above and below it, its three bands in order
// down the middle.
TEST_F(WindowTest, TheWindowsIconIsTheFlagInASquare)
{
    x_server x(640, 480);
    auto flag = start_shown(x);
    int size = 0;
    std::vector<uint32_t> icon;
    // The window may be up a moment before its icon is set.
    wait_until([&] { return !(icon = x.icon_of("flag", size)).empty(); });
    ASSERT_EQ(size, 64);
    auto opaque = [&](int column, int row) { return icon[(size_t)row * size + column] >> 24 != 0; };
    int top_clear = 0, bottom_clear = 0, left_opaque = 0, right_opaque = 0;
    for (int row = 0; row < size; row++) {
        bool any = false;
        for (int column = 0; column < size; column++)
            any = any || opaque(column, row);
        if (!any && row == top_clear)
            top_clear++;
        bottom_clear = any ? 0 : bottom_clear + 1;
        left_opaque += opaque(0, row);
        right_opaque += opaque(size - 1, row);
    }
    EXPECT_GT(top_clear, 0);
    EXPECT_GT(bottom_clear, 0);
    EXPECT_GT(left_opaque + right_opaque, 0) << "the flag does not span the icon's width";

    // Down the middle: white (all channels alike), then blue, then red.
    std::string bands;
    for (int row = 0; row < size; row++) {
        uint32_t pixel = icon[(size_t)row * size + size / 2];
        int red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
        char band = !opaque(size / 2, row)                    ? 0
                    : blue > 2 * red && blue > 2 * green        ? 'b'
                    : red > 2 * blue && red > 2 * green         ? 'r'
                    : std::abs(red - green) < 16 && std::abs(red - blue) < 16 ? 'w'
                                                                : '?';
        if (band && (bands.empty() || bands.back() != band))
            bands += band;
    }
    EXPECT_EQ(bands, "wbr");
    x.press_key("a");
    expect_clean_end(*flag, x);
}

}  // namespace
