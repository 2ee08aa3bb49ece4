// Loops made to share: the animated WebP, decoded by another library than the
// encoder and compared with the PNG frames of the same run; the surround in a
// colour of the user's or clear in every format; a picture at its own width
// for its height.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/capture_folder.h"
#include "support/decoded_frames.h"
#include "support/enlargement.h"
#include "support/gif_file.h"
#include "support/many_colours.h"
#include "support/picture_files.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"

namespace fs = std::filesystem;

namespace {

// Runs the flag program to write loops as PNG frames, animated WebP or GIF, and checks the decoded
// pixels against each other or against a reference model. A test clears its old output, runs the
// program in the fixture's temporary folder, decodes what was written there and compares it. The
// PNG frames are the common ground: 320 x 200 points whatever the size asked for, so each pixel of
// a larger WebP or GIF is traced back to the point it enlarges. Place and shape are judged by the
// model's frames, in which 0 is the background.
class SharedLoopTest : public CaptureTest {
protected:
    // The name of the output chooses what is written: "png" gives a folder of numbered frames,
    // "loop.webp" or "loop.gif" a single file. Names are relative to the test's folder, which is
    // why an option such as --image=many.png finds the picture written there.
    process_result run_with(std::vector<std::string> options, const std::string& output)
    {
        std::vector<std::string> argv = {FLAG_BINARY, "--output=" + output};
        argv.insert(argv.end(), options.begin(), options.end());
        return run_process(argv, {"FLAG_DISPLAY", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES", "FLAG_BACKGROUND",
                                  "FLAG_IMAGE", "FLAG_STRIPES", "FLAG_FLAG", "FLAG_FIT"},
                           folder.path());
    }

    // A failed decoding is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The test goes on after it, so a caller must check the number of frames
    // before it relies on them.
    decoded_frames decoded(const std::string& relative)
    {
        decoded_frames frames;
        std::string error;
        EXPECT_TRUE(decode_frames(folder.file(relative), frames, error)) << error;
        return frames;
    }

    // PNG frame `number` of the folder `relative`, as Pillow decodes it.
    decoded_frames png_frame(const std::string& relative, int number)
    {
        // Frames are numbered from 1 and padded to four digits, so number 3 of "png" is
        // "png/frame-0003.png".
        char name[32];
        snprintf(name, sizeof name, "/frame-%04d.png", number);
        return decoded(relative + name);
    }
};

// The frame's pixels that are not the background, as a rectangle.
struct lit_box {
    int left, top, width, height;
    bool operator==(const lit_box& other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
};

// Takes a frame of 320 x 200 palette indices. The limits start inside out, so the first lit pixel
// sets all four; a frame with none gives {320, 200, -320, -200}, which equals only the box of
// another blank frame.
lit_box lit_box_of(const std::vector<uint8_t>& frame)
{
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (frame[y * 320 + x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return {left, top, right - left + 1, bottom - top + 1};
}

TEST_F(SharedLoopTest, WebpFramesDecodeToThePngFramesOfTheSameRun)
{
    write_picture(folder.file("many.png"), many_coloured_picture(), picture_format::png);
    struct webp_case {
        std::vector<std::string> options;
        // The delay is in hundredths of a second, as a GIF counts it; the size is that of the
        // WebP, not of the PNG frames.
        int frames, width, height, delay;
    };
    const webp_case cases[] = {
        {{}, 12, 640, 480, 2},
        {{"--stripes=black,red,gold", "--frames=13", "--size=320x240", "--gif-delay=7"}, 13, 320, 240, 7},
        {{"--image=many.png", "--frames=3"}, 3, 640, 480, 2},
        {{"--background=none", "--frames=2", "--size=1000x750"}, 2, 1000, 750, 2},
        {{"--image=many.png", "--background=none", "--frames=2"}, 2, 640, 480, 2},
        {{"--stripes=white,navy", "--background=#ff8000", "--frames=2"}, 2, 640, 480, 2},
    };
    for (const webp_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        // Frames of an earlier case would otherwise stay behind: the second case writes 13 and the
        // third only 3, and a leftover could stand in for one that was not written.
        fs::remove_all(folder.file("png"));
        ASSERT_TRUE(run_with(c.options, "png").exited_with(0));
        process_result run = run_with(c.options, "loop.webp");
        ASSERT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.out + run.err, "");

        decoded_frames webp = decoded("loop.webp");
        EXPECT_EQ(webp.width, c.width);
        EXPECT_EQ(webp.height, c.height);
        // In a WebP, a loop count of 0 means that it repeats for ever.
        EXPECT_EQ(webp.loop_count, 0);
        // Must hold before the frames are indexed below.
        ASSERT_EQ(webp.rgba.size(), (size_t)c.frames);
        // WebP durations are in milliseconds, so a delay of 7 must decode as 70 for every frame.
        EXPECT_EQ(webp.durations, std::vector<int>(c.frames, c.delay * 10));
        for (int n = 0; n < c.frames; n++) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            decoded_frames png = png_frame("png", n + 1);
            ASSERT_EQ(png.rgba.size(), 1u);
            int differing = 0;
            for (int y = 0; y < c.height; y++)
                for (int x = 0; x < c.width; x++) {
                    // The sizes need not be whole multiples of 320 x 200: at 1000 x 750 a point is
                    // 3.125 pixels wide, so points take unequal numbers of pixels and a plain
                    // division by a fixed scale would not do.
                    size_t source = source_under(y, c.height, 200) * 320 + source_under(x, c.width, 320);
                    differing += webp.shown(n, (size_t)y * c.width + x) != png.shown(0, source);
                }
            EXPECT_EQ(differing, 0);
        }
    }
}

// The surround is index 0 wherever no point is drawn.
TEST_F(SharedLoopTest, TheBackgroundTakesTheColourAskedForOrIsClearInEachFormat)
{
    struct colour_case {
        std::vector<std::string> options;
        std::vector<std::string> environment;
        std::array<uint8_t, 3> surround;  // 6 bits a channel shown in 8 as (v x 255 + 31) / 63
    };
    const colour_case cases[] = {
        {{"--background=navy"}, {}, {0, 0, 0x82}},       // 0x80 is 32 of 63
        {{}, {"FLAG_BACKGROUND=FF8000"}, {0xff, 0x82, 0}},
        {{"--stripes=black,white", "--background=white"}, {}, {0xff, 0xff, 0xff}},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + testing::PrintToString(c.environment));
        fs::remove_all(folder.file("out"));
        std::vector<std::string> environment = {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out", "FLAG_CAPTURE_FRAMES=1",
                                                "FLAG_BACKGROUND", "FLAG_STRIPES"};
        // The case's own setting follows the bare name of the same variable in the list.
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        std::vector<std::string> argv = {FLAG_BINARY};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(run_process(argv, environment, folder.path()).exited_with(0));
        indexed_png frame;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/frame-0001.png"), frame, error)) << error;
        EXPECT_EQ(frame.palette[0], c.surround);
        // The box is taken from indices, not colours, so the white stripe on a white background
        // still counts as lit.
        EXPECT_EQ(lit_box_of(frame.pixels), lit_box_of(reference_frame(0)));
    }

    // Clear: the PNG frames with their alpha, the GIF's frames each over a
    // clear screen, the surround of both exactly the model's background; the
    // GIF's colours the PNG's where it holds every one, and clear too where
    // a picture of its own colours fills its table of 256.
    write_picture(folder.file("many.png"), many_coloured_picture(), picture_format::png);
    const std::vector<std::string> clear_flags[] = {{}, {"--image=many.png"}};
    for (const std::vector<std::string>& flag : clear_flags) {
        SCOPED_TRACE(testing::PrintToString(flag));
        std::vector<std::string> options = {"--background=none", "--frames=3"};
        options.insert(options.end(), flag.begin(), flag.end());
        fs::remove_all(folder.file("png"));
        ASSERT_TRUE(run_with(options, "png").exited_with(0));
        ASSERT_TRUE(run_with(options, "loop.gif").exited_with(0));
        shown_gif gif;
        std::string error;
        ASSERT_TRUE(read_shown_gif(folder.file("loop.gif"), gif, error)) << error;
        ASSERT_EQ(gif.frames.size(), 3u);
        for (int n = 0; n < 3; n++) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            std::vector<uint8_t> model = reference_frame(loop_phases[n]);
            decoded_frames png = png_frame("png", n + 1);
            int misplaced = 0;
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 640; x++) {
                    size_t source = source_under(y, 480, 200) * 320 + source_under(x, 640, 320);
                    uint32_t expected = png.shown(0, source);
                    uint32_t shown = gif.frames[n].rgb[y * 640 + x];
                    // The whole word is 0 only where alpha is 0 too, so an opaque black pixel is
                    // not taken for clear.
                    bool clear = expected == 0;
                    // A pixel counts once if the model or the GIF disagrees with the PNG about
                    // what is clear. Colours are compared only for the flag without a picture, and
                    // without alpha, which the GIF's value does not carry.
                    misplaced += (model[source] == 0) != clear || (shown == nothing_shown) != clear ||
                                 (flag.empty() && !clear && shown != (expected & 0xffffff));
                }
            EXPECT_EQ(misplaced, 0);
        }
    }
}

// A plain red picture of 2:1, of 1:2 and stretched: the points it takes,
// worked out from the cloth of 200 x 120 points, each as many pixels across as
// down.
TEST_F(SharedLoopTest, APictureWavesAtItsOwnWidthForItsHeight)
{
    struct shape_case {
        int width, height;
        std::vector<std::string> options;
        int left, top, columns, rows;  // of the cloth's points
    };
    // A picture of 400 x 200 fills the 200 columns and takes 100 rows, leaving (120 - 100) / 2 =
    // 10 above; one of 100 x 200 fills the 120 rows and takes 60 columns, leaving (200 - 60) / 2 =
    // 70 at the left.
    const shape_case cases[] = {
        {400, 200, {}, 0, 10, 200, 100},
        {100, 200, {}, 70, 0, 60, 120},
        {400, 200, {"--fit=stretch"}, 0, 0, 200, 120},
        {200, 120, {}, 0, 0, 200, 120},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + testing::PrintToString(c.options));
        rgba_picture picture;
        picture.width = c.width;
        picture.height = c.height;
        for (int i = 0; i < c.width * c.height; i++)
            picture.pixels.insert(picture.pixels.end(), {0xff, 0, 0, 0xff});
        write_picture(folder.file("red.png"), picture, picture_format::png);
        fs::remove_all(folder.file("out"));
        std::vector<std::string> options = {"--image=red.png", "--frames=1"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(run_with(options, "out").exited_with(0));

        // The model's cloth holds 0 at the points the picture covers and 0xff at those it leaves
        // bare.
        reference_cloth cloth(200 * 120, 0xff);
        for (int y = c.top; y < c.top + c.rows; y++)
            for (int x = c.left; x < c.left + c.columns; x++)
                cloth[y * 200 + x] = 0;
        std::vector<uint8_t> model = reference_frame(0, cloth);
        std::vector<uint8_t> shown = frame("out", 1);
        // The box tells a picture of the wrong place or size from one that differs only in points
        // inside it.
        EXPECT_EQ(lit_box_of(shown), lit_box_of(model));
        EXPECT_TRUE(shown == model);
    }
}

}  // namespace
