// A picture of many colours waved by the real program: every point in its
// own colour, shaded to the level the model gives its pixel, where a display
// can show any colour (24-bit PNG frames, kitty's pixels); the GIF and sixel
// in a table of the colours each frame shows.
#include <math.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/enlargement.h"
#include "support/gif_file.h"
#include "support/many_colours.h"
#include "support/picture_files.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/pty_session.h"
#include "support/screen_model.h"
#include "support/terminal_images.h"

namespace {

// The colour of xterm's 6 x 6 x 6 cube nearest to `rgb`, channel by channel:
// what a fixed table of 216 colours shows at best, the bar that a table of
// the frame's own colours is to clear.
uint32_t nearest_in_cube(uint32_t rgb)
{
    static const int levels[6] = {0, 95, 135, 175, 215, 255};
    uint32_t nearest = 0;
    for (int shift : {16, 8, 0}) {
        int value = rgb >> shift & 0xFF, best = 0;
        for (int level : levels)
            best = std::abs(level - value) < std::abs(best - value) ? level : best;
        nearest |= (uint32_t)best << shift;
    }
    return nearest;
}

class point_colours_test : public testing::Test {
protected:
    void SetUp() override { write_picture(picture_path(), many_coloured_picture(), picture_format::png); }
    std::string picture_path() const { return folder.file("many.png"); }

    process_result capture(const std::string& output, int frames)
    {
        return run_process({FLAG_BINARY, picture_path(), "--output=" + output, "--frames=" + std::to_string(frames)},
                           {"FLAG_DISPLAY", "FLAG_IMAGE", "FLAG_STRIPES", "FLAG_FLAG"}, folder.path());
    }

    // The terminal's stream until `count` frames are whole, then a key.
    std::vector<std::string> terminal_frames(const std::string& graphics, int count, int width_pixels = 640,
                                             int height_pixels = 480)
    {
        pty_session session({FLAG_BINARY, "--graphics=" + graphics, "--colors=truecolor", picture_path()},
                            {"FLAG_DISPLAY=terminal"}, folder.path(), 80, 24, "", pty_session::streams::redirected,
                            width_pixels, height_pixels);
        std::vector<std::string> frames;
        for (int waited = 0; waited < 1000 && (int)frames.size() < count; waited++) {
            usleep(10000);
            frames = split_frames(session.output());
        }
        session.type("q");
        EXPECT_TRUE(session.wait_for_exit(5000));
        EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
        EXPECT_EQ(session.standard_error(), "");
        frames.resize(std::min((int)frames.size(), count));
        return frames;
    }

    temporary_folder folder;
};

// At level 40 a point shows the picture's own colour exactly; elsewhere the
// shading rule's, within a unit of rounding. The background is one colour
// that no point of the frame shows at rest.
TEST_F(point_colours_test, png_frames_show_every_point_in_its_own_shaded_colour)
{
    process_result run = capture("out", 12);
    ASSERT_TRUE(run.exited_with(0)) << run.err;
    for (int n = 0; n < 12; n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        char name[32];
        snprintf(name, sizeof name, "out/frame-%04d.png", n + 1);
        indexed_png png;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file(name), png, error)) << error;
        ASSERT_EQ(png.colour_type, 2) << "not 24-bit colour";
        ASSERT_EQ(png.pixels.size(), 64000u * 3);
        many_colours_frame model(n);
        std::set<uint32_t> backgrounds;
        int wrong = 0, at_rest = 0;
        for (int p = 0; p < 64000; p++) {
            uint32_t shown = (uint32_t)png.pixels[3 * p] << 16 | png.pixels[3 * p + 1] << 8 | png.pixels[3 * p + 2];
            if (!model.drawn(p)) {
                backgrounds.insert(shown);
                continue;
            }
            int allowed = model.level(p) == 40 ? 0 : 1;
            at_rest += model.level(p) == 40;
            if (channel_apart(shown, model.colour(p)) > allowed && wrong++ < 3)
                ADD_FAILURE() << "pixel " << p % 320 << ", " << p / 320 << " level " << model.level(p) << " is "
                              << std::hex << shown << ", not " << model.colour(p);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(at_rest, 100);
        EXPECT_EQ(backgrounds.size(), 1u);
    }
}

// Each frame its own table of the colours it shows, far more than four, and
// nearer its points' colours than a fixed table's best.
TEST_F(point_colours_test, a_gif_takes_a_table_of_each_frames_own_colours)
{
    process_result run = capture("loop.gif", 12);
    ASSERT_TRUE(run.exited_with(0)) << run.err;
    shown_gif gif;
    std::string error;
    ASSERT_TRUE(read_shown_gif(folder.file("loop.gif"), gif, error)) << error;
    ASSERT_EQ(gif.frames.size(), 12u);
    ASSERT_EQ(gif.width, 640);
    for (int n = 0; n < 12; n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        if (n > 0) {
            EXPECT_TRUE(gif.frames[n].local_colours);
        }
        many_colours_frame model(n);
        std::set<uint32_t> shown_colours;
        long total_apart = 0, cube_apart = 0, drawn = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                int p = y * 320 + x;
                // A 640 x 480 GIF: the pixel under each source pixel's centre.
                uint32_t shown = gif.frames[n].rgb[(size_t)(y * 480 / 200 + 1) * 640 + x * 2];
                shown_colours.insert(shown);
                if (!model.drawn(p))
                    continue;
                total_apart += channel_apart(shown, model.colour(p));
                cube_apart += channel_apart(nearest_in_cube(model.colour(p)), model.colour(p));
                drawn++;
            }
        EXPECT_GT(shown_colours.size(), 64u);
        EXPECT_LT(total_apart * 3, cube_apart * 2) << (double)total_apart / drawn << " of 255 on average, the cube "
                                                   << (double)cube_apart / drawn;
    }
}

// Kitty's pixels are the PNG frames' colours, enlarged.
TEST_F(point_colours_test, kittys_pixels_show_every_point_in_its_own_colour)
{
    std::vector<std::string> frames = terminal_frames("kitty", 3);
    ASSERT_EQ(frames.size(), 3u);
    process_result run = capture("out", 3);
    ASSERT_TRUE(run.exited_with(0)) << run.err;
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        kitty_image image = decode_kitty(frames[n]);
        ASSERT_EQ(image.problem, "");
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 480);
        char name[32];
        snprintf(name, sizeof name, "out/frame-%04d.png", n + 1);
        indexed_png png;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file(name), png, error)) << error;
        ASSERT_EQ(png.colour_type, 2);
        int wrong = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                int p = source_under(y, 480, 200) * 320 + source_under(x, 640, 320);
                uint32_t want = (uint32_t)png.pixels[3 * p] << 16 | png.pixels[3 * p + 1] << 8 | png.pixels[3 * p + 2];
                if (image.pixels[(size_t)y * 640 + x] != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << image.pixels[y * 640 + x]
                                  << ", not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The 24-bit cells: each half cell the PNG frame's pixel at the centre of
// its share, the picture 64 x 24 cells in the middle of an 80 x 24 terminal
// whose cells are twice as tall as wide.
TEST_F(point_colours_test, true_colour_cells_show_every_point_in_its_own_colour)
{
    std::vector<std::string> frames = terminal_frames("cells", 1, 0, 0);
    ASSERT_EQ(frames.size(), 1u);
    process_result run = capture("out", 1);
    ASSERT_TRUE(run.exited_with(0)) << run.err;
    indexed_png png;
    std::string error;
    ASSERT_TRUE(read_indexed_png(folder.file("out/frame-0001.png"), png, error)) << error;
    ASSERT_EQ(png.colour_type, 2);
    screen_model screen(80, 24);
    screen.take(frames[0]);
    const int left = 8, columns = 64, rows = 24;
    int wrong = 0;
    for (int y = 0; y < 2 * rows; y++)
        for (int x = 0; x < columns; x++) {
            int p = (2 * y + 1) * 200 / (4 * rows) * 320 + (2 * x + 1) * 320 / (2 * columns);
            int64_t want = png.pixels[3 * p] << 16 | png.pixels[3 * p + 1] << 8 | png.pixels[3 * p + 2];
            const screen_cell& cell = screen.at(left + x, y / 2);
            int64_t shown = y % 2 ? cell.lower : cell.upper;
            if (shown != want && wrong++ < 3)
                ADD_FAILURE() << "half cell " << x << ", " << y << " is " << std::hex << shown << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// Sixel's registers hold each frame's own colours, as the GIF's table does,
// round the loop and into the next, where each frame shows again as it did.
TEST_F(point_colours_test, sixel_registers_take_each_frames_own_colours)
{
    std::vector<std::string> frames = terminal_frames("sixel", 14);
    ASSERT_EQ(frames.size(), 14u);
    std::vector<std::vector<uint32_t>> shown_in(14);
    for (int n = 0; n < 14; n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        sixel_image image = decode_sixel(frames[n]);
        ASSERT_EQ(image.problem, "");
        ASSERT_EQ(image.width, 640);
        EXPECT_GT(image.colours.size(), 64u);
        many_colours_frame model(n % 12);
        long total_apart = 0, cube_apart = 0, drawn = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                int p = y * 320 + x;
                const sixel_colour& c = image.colours[image.at(2 * x, y * 480 / 200 + 1)];
                uint32_t shown = (uint32_t)lround(c.red * 2.55) << 16 | (uint32_t)lround(c.green * 2.55) << 8 |
                                 (uint32_t)lround(c.blue * 2.55);
                shown_in[n].push_back(shown);
                if (!model.drawn(p))
                    continue;
                total_apart += channel_apart(shown, model.colour(p));
                cube_apart += channel_apart(nearest_in_cube(model.colour(p)), model.colour(p));
                drawn++;
            }
        EXPECT_LT(total_apart * 3, cube_apart * 2) << (double)total_apart / drawn << " of 255 on average, the cube "
                                                   << (double)cube_apart / drawn;
    }
    EXPECT_TRUE(shown_in[12] == shown_in[0]);
    EXPECT_TRUE(shown_in[13] == shown_in[1]);
    EXPECT_FALSE(shown_in[1] == shown_in[0]);
}

}  // namespace
