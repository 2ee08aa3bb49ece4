// The real program in a full-screen window on a private X server.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/x_server.h"

namespace {

const int frame_width = 320, frame_height = 200;

std::vector<std::vector<uint32_t>> reference_loop_rgb()
{
    std::vector<std::vector<uint32_t>> frames;
    for (int16_t phase : loop_phases) {
        std::vector<uint32_t> rgb;
        for (uint8_t index : reference_frame(phase))
            rgb.push_back(reference_rgb(index));
        frames.push_back(rgb);
    }
    return frames;
}

bool close_colours(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// Which of the twelve frames the sampled picture is, or -1.
int matching_frame(const std::vector<uint32_t>& sampled, int tolerance)
{
    static const std::vector<std::vector<uint32_t>> loop = reference_loop_rgb();
    for (size_t n = 0; n < loop.size(); n++) {
        size_t i = 0;
        while (i < sampled.size() && close_colours(sampled[i], loop[n][i], tolerance))
            i++;
        if (i == sampled.size())
            return (int)n;
    }
    return -1;
}

class WindowTest : public ::testing::Test {
protected:
    std::unique_ptr<background_process> start_flag(const x_server& x)
    {
        return std::make_unique<background_process>(std::vector<std::string>{FLAG_BINARY},
                                                     std::vector<std::string>{x.display_variable(), "FLAG_DISPLAY=window"},
                                                     ASSETS_DIR);
    }

    // Started, its window up and its first frames shown.
    std::unique_ptr<background_process> start_shown(x_server& x)
    {
        auto flag = start_flag(x);
        EXPECT_TRUE(x.wait_for_window("flag", 10000));
        usleep(300000);
        return flag;
    }

    void expect_clean_end(background_process& flag, x_server& x)
    {
        ASSERT_TRUE(flag.wait_for_exit(1000)) << "still running a second after the key";
        EXPECT_TRUE(flag.result().exited_with(0));
        EXPECT_EQ(flag.result().out, "");
        EXPECT_EQ(flag.result().err, "");
        EXPECT_FALSE(x.window_shown("flag"));
    }
};

// Takes screenshots until `sample` (which may also check what it sees) finds
// one of the twelve frames in one, and says which, or -1.
int frame_on_screen(x_server& x, const std::function<std::vector<uint32_t>(const std::vector<uint32_t>&)>& sample,
                    int tolerance)
{
    int matched = -1;
    for (int attempt = 0; attempt < 10 && matched < 0; attempt++)
        matched = matching_frame(sample(x.screenshot()), tolerance);
    return matched;
}

TEST_F(WindowTest, At1600x1200EveryPixelIsAnExactFiveBySixBlock)
{
    x_server x(1600, 1200);
    auto flag = start_shown(x);

    auto blocks = [](const std::vector<uint32_t>& shot) {
        std::vector<uint32_t> sampled;
        bool blocks_even = true;
        for (int py = 0; py < frame_height; py++)
            for (int px = 0; px < frame_width; px++) {
                uint32_t colour = shot[(size_t)py * 6 * 1600 + px * 5];
                for (int dy = 0; dy < 6; dy++)
                    for (int dx = 0; dx < 5; dx++)
                        blocks_even = blocks_even && shot[(size_t)(py * 6 + dy) * 1600 + px * 5 + dx] == colour;
                sampled.push_back(colour);
            }
        EXPECT_TRUE(blocks_even);
        return sampled;
    };
    EXPECT_GE(frame_on_screen(x, blocks, 0), 0) << "the screen shows none of the twelve frames";

    x.press_key("a");
    expect_clean_end(*flag, x);
}

TEST_F(WindowTest, At1920x1080ThePictureIs1440x1080BetweenBlackBars)
{
    x_server x(1920, 1080);
    auto flag = start_shown(x);

    auto centres = [](const std::vector<uint32_t>& shot) {
        for (int y = 0; y < 1080; y++)
            for (int x_bar : {0, 1680})
                for (int dx = 0; dx < 240; dx++)
                    EXPECT_EQ(shot[(size_t)y * 1920 + x_bar + dx], 0u) << "bar pixel " << x_bar + dx << ", " << y;
        // Each picture pixel spans 4.5 x 5.4 screen pixels; its centre lies
        // far enough inside to show its own colour after the smoothing pass.
        std::vector<uint32_t> sampled;
        for (int py = 0; py < frame_height; py++)
            for (int px = 0; px < frame_width; px++)
                sampled.push_back(shot[(size_t)((py * 2 + 1) * 1080 / 400) * 1920 + 240 + (px * 2 + 1) * 1440 / 640]);
        return sampled;
    };
    EXPECT_GE(frame_on_screen(x, centres, 2), 0) << "the picture area shows none of the twelve frames";
    x.press_key("Escape");
    expect_clean_end(*flag, x);
}

// Where the screen's pixels are not 32-bit, the picture goes through a copy
// that is converted: 5 bits of red and blue, 6 of green.
TEST_F(WindowTest, At16BitsAPixelThePictureIsConverted)
{
    x_server x(1600, 1200, 16);
    auto flag = start_shown(x);
    auto block_corners = [](const std::vector<uint32_t>& shot) {
        std::vector<uint32_t> sampled;
        for (int py = 0; py < frame_height; py++)
            for (int px = 0; px < frame_width; px++)
                sampled.push_back(shot[(size_t)py * 6 * 1600 + px * 5]);
        return sampled;
    };
    EXPECT_GE(frame_on_screen(x, block_corners, 8), 0) << "the screen shows none of the twelve frames";
    x.press_key("a");
    expect_clean_end(*flag, x);
}

// Each frame draws only what changed; what the window system lost while the
// window was covered must come back all the same.
TEST_F(WindowTest, UncoveredTheWholeScreenIsDrawnAgain)
{
    x_server x(1920, 1080);
    auto flag = start_shown(x);
    x.cover_screen();
    usleep(200000);
    std::vector<uint32_t> shot = x.screenshot();
    long lit = 0;
    for (int y = 0; y < 1080; y++)
        for (int dx = 0; dx < 240; dx++)
            lit += shot[(size_t)y * 1920 + dx] != 0 || shot[(size_t)y * 1920 + 1680 + dx] != 0;
    // The rows above the flag, across the picture too.
    for (size_t i = 0; i < (size_t)100 * 1920; i++)
        lit += shot[i] != 0;
    EXPECT_EQ(lit, 0) << "pixels of the black around the flag still lit";
    x.press_key("a");
    expect_clean_end(*flag, x);
}

TEST_F(WindowTest, ModifiersAloneKeepItRunningAndOtherKeysEndIt)
{
    x_server x(640, 480);
    {
        auto flag = start_flag(x);
        ASSERT_TRUE(x.wait_for_window("flag", 10000));
        for (const char* modifier : {"shift", "ctrl", "alt", "Caps_Lock", "Caps_Lock"})
            x.press_key(modifier);
        EXPECT_FALSE(flag->wait_for_exit(1000)) << "a modifier alone ended the run";
        x.press_key("Return");
        expect_clean_end(*flag, x);
    }
    for (const char* key : {"a", "Escape", "F1", "Left"}) {
        SCOPED_TRACE(key);
        auto flag = start_flag(x);
        ASSERT_TRUE(x.wait_for_window("flag", 10000));
        x.press_key(key);
        expect_clean_end(*flag, x);
    }
}

TEST_F(WindowTest, WindowIsTheDefaultWhereOneCanBeOpened)
{
    x_server x(640, 480);
    background_process flag({FLAG_BINARY}, {x.display_variable(), "FLAG_DISPLAY"}, ASSETS_DIR);
    ASSERT_TRUE(x.wait_for_window("flag", 10000));
    x.press_key("space");
    expect_clean_end(flag, x);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheRunNormally)
{
    x_server x(640, 480);
    auto flag = start_flag(x);
    ASSERT_TRUE(x.wait_for_window("flag", 10000));
    ASSERT_TRUE(x.close_window("flag"));
    expect_clean_end(*flag, x);
}

TEST_F(WindowTest, InterruptShutsDownThenEndsByTheSameSignal)
{
    x_server x(640, 480);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        auto flag = start_flag(x);
        ASSERT_TRUE(x.wait_for_window("flag", 10000));
        flag->send_signal(signal_number);
        ASSERT_TRUE(flag->wait_for_exit(1000));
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
    ASSERT_TRUE(x.wait_for_window("flag", 10000));
    x.kill_server();
    ASSERT_TRUE(flag->wait_for_exit(1000)) << "still running a second after the X server went";
    EXPECT_TRUE(WIFEXITED(flag->result().wait_status) && WEXITSTATUS(flag->result().wait_status) != 0);
    EXPECT_EQ(flag->result().err, "flag: lost the connection to the X server\n");
}

TEST_F(WindowTest, WithoutAnXServerSaysWhyInOneLine)
{
    process_result run = run_process({FLAG_BINARY}, {"FLAG_DISPLAY=window", "DISPLAY", "WAYLAND_DISPLAY"}, ASSETS_DIR);
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("flag: cannot open a window: ", 0), 0u) << run.err;
}

}  // namespace
