// The capture display: PNG frames of the loop, the animated GIF, and where a
// run puts them.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/capture_folder.h"
#include "support/enlargement.h"
#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace fs = std::filesystem;

namespace {

// Records with the capture display, reads the files back and compares them with reference colours
// and frames. The PNG frames are checked first against the reference loop; the GIF test then takes
// PNG frames from a run of its own, enlarges them in memory and expects the same pixels in the
// GIF. That makes the PNG output the measure for the GIF, so a wrong picture in both shows up only
// in the PNG test. The last tests look at how many files a run leaves and in which folder.
TEST_F(CaptureTest, ThirteenFramesRunOnceRoundTheLoopAndBackToTheStart)
{
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=13"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(files_in("out"), frame_names(13));

    std::vector<std::vector<uint8_t>> frames;
    for (int n = 1; n <= 13; n++) {
        indexed_png image;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/") + frame_names(13)[n - 1], image, error)) << error;
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 200u);
        EXPECT_EQ(image.bit_depth, 8);
        EXPECT_EQ(image.colour_type, 3);  // indexed colour
        ASSERT_EQ(image.palette.size(), 256u);
        for (int index = 0; index < 256; index++) {
            uint32_t rgb = reference_rgb((uint8_t)index);
            // reference_rgb holds red in the highest of its three bytes and blue in the lowest:
            // 0xFC8004 would give 0xFC, 0x80, 0x04.
            const std::array<uint8_t, 3> expected = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
            EXPECT_EQ(image.palette[index], expected) << "entry " << index;
        }
        frames.push_back(image.pixels);
        // Six pixels a unit across, five down: each 1.2 times as tall as wide, as on the 4:3 monitor.
        EXPECT_EQ(image.pixels_across, 6u);
        EXPECT_EQ(image.pixels_down, 5u);
        // Without a unit of length the two numbers state only the shape of a pixel, not a printed
        // size.
        EXPECT_FALSE(image.per_metre);
    }
    expect_loop_frames("out", 13);
    // Twelve frames make a loop, so the thirteenth equals the first and is left out of the 66
    // pairs below, which must all differ.
    EXPECT_TRUE(frames[12] == frames[0]);
    for (int a = 0; a < 12; a++)
        for (int b = a + 1; b < 12; b++)
            EXPECT_FALSE(frames[a] == frames[b]) << "frames " << a + 1 << " and " << b + 1;
}

// The colours of a captured 320 x 200 frame, enlarged to `width` x `height`.
std::vector<uint32_t> enlarged(const indexed_png& frame, int width, int height)
{
    std::vector<uint32_t> rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // The inner pair finds the captured pixel under an enlarged one: row 2, column 5 of
            // the 320-wide frame is pixel 645. The palette then turns its index into a colour.
            const std::array<uint8_t, 3>& c =
                frame.palette[frame.pixels[source_under(y, height, 200) * 320 + source_under(x, width, 320)]];
            // Packed as 0xRRGGBB, the form in which the GIF reader's pixels are compared.
            rgb.push_back((uint32_t)c[0] << 16 | c[1] << 8 | c[2]);
        }
    return rgb;
}

TEST(EnlargementTest, RowsAndColumnsRepeatAsEvenlyAsTheSizeAllows)
{
    std::vector<int> rows(200), columns(320);
    for (int y = 0; y < 480; y++)
        rows[source_under(y, 480, 200)]++;
    for (int x = 0; x < 640; x++)
        columns[source_under(x, 640, 320)]++;
    // 480 rows from 200 is 2.4 each, so every row has to appear two or three times. As the counts
    // add up to 480, that means 120 rows twice and 80 three times. The columns divide evenly, 640
    // by 320, and each appears exactly twice.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2) + std::count(rows.begin(), rows.end(), 3), 200);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), 2), 320);
}

TEST_F(CaptureTest, GifShowsTheCapturedFramesEnlargedToFourByThreeAndLoopsForever)
{
    ASSERT_TRUE(run_flag({"FLAG_CAPTURE_FRAMES=13"}).exited_with(0));
    // Thirteen, as the longest case below shows that many; shorter ones use the first few.
    std::vector<indexed_png> captured(13);
    for (int n = 0; n < 13; n++) {
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/") + frame_names(13)[n], captured[n], error)) << error;
    }
    struct gif_case {
        std::vector<std::string> environment;
        std::string file;
        int frames, width, height, delay;
    };
    // The cases reach a GIF by its ending in either case, by the format with a name that has no
    // ending, and by the format alone, which yields loop.gif. What a case leaves out shows the
    // default: 12 frames, 640x480 and a delay of 2, which GIF counts in hundredths of a second.
    const gif_case cases[] = {
        {{"FLAG_CAPTURE_DIR=loop.gif"}, "loop.gif", 12, 640, 480, 2},
        {{"FLAG_CAPTURE_DIR=loop.GIF", "FLAG_CAPTURE_FRAMES=13", "FLAG_GIF_SIZE=320x240", "FLAG_GIF_DELAY=7"},
         "loop.GIF", 13, 320, 240, 7},
        {{"FLAG_CAPTURE_DIR=recording", "FLAG_CAPTURE_FORMAT=gif", "FLAG_CAPTURE_FRAMES=3", "FLAG_GIF_SIZE=1000x750",
          "FLAG_GIF_DELAY=0"},
         "recording", 3, 1000, 750, 0},
        {{"FLAG_CAPTURE_FORMAT=gif", "FLAG_CAPTURE_FRAMES=1"}, "loop.gif", 1, 640, 480, 2},
    };
    for (const gif_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        fs::remove_all(folder.file("gif"));
        fs::create_directory(folder.file("gif"));
        std::vector<std::string> environment = {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"};
        // The case's settings come last, because they have to prevail over the entries of the same
        // name before them.
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        process_result run = run_process({FLAG_BINARY}, environment, folder.file("gif"));
        EXPECT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        ASSERT_EQ(files_in("gif"), std::vector<std::string>{c.file});

        shown_gif gif;
        std::string error;
        ASSERT_TRUE(read_shown_gif(folder.file("gif/") + c.file, gif, error)) << error;
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        // In the GIF looping extension 0 stands for no end, not for no repeats.
        EXPECT_EQ(gif.loop_count, 0);
        // Each of the palette's colours once (its four ramps share black), the
        // table's last entries black.
        ASSERT_EQ(gif.global_colours.size(), 256u);
        // A set, so that the colours which palette entries share count once. Equal sizes here, and
        // each table colour found in the set below, together prove that the table holds exactly
        // the palette's colours.
        std::set<uint32_t> palette;
        for (int index = 0; index < 256; index++)
            palette.insert(reference_rgb((uint8_t)index));
        std::map<uint32_t, int> entries;
        for (uint32_t colour : gif.global_colours)
            entries[colour]++;
        EXPECT_EQ(entries.size(), palette.size());
        for (const auto& entry : entries) {
            EXPECT_EQ(palette.count(entry.first), 1u) << std::hex << entry.first;
            EXPECT_TRUE(entry.first == 0 || entry.second == 1) << std::hex << entry.first;
        }
        ASSERT_EQ(gif.frames.size(), (size_t)c.frames);
        for (int n = 0; n < c.frames; n++) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            EXPECT_EQ(gif.frames[n].delay, c.delay);
            EXPECT_FALSE(gif.frames[n].local_colours);
            std::vector<uint32_t> expected = enlarged(captured[n], c.width, c.height);
            const std::vector<uint32_t>& shown = gif.frames[n].rgb;
            // Stopping at the first difference gives one readable failure a frame, where comparing
            // whole vectors could print hundreds of thousands of pixels.
            auto differ = std::mismatch(shown.begin(), shown.end(), expected.begin());
            if (differ.first != shown.end()) {
                // Turns the offset back into a place: at a width of 640, offset 1285 is column 5
                // of row 2.
                size_t at = differ.first - shown.begin();
                ADD_FAILURE() << "first difference at (" << at % c.width << ", " << at / c.width << "): " << std::hex
                              << *differ.first << " instead of " << *differ.second;
            }
        }
    }
}

TEST_F(CaptureTest, DefaultsToOneLoopIntoTheCurrentFolder)
{
    process_result run = run_process({FLAG_BINARY}, {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"},
                                     folder.path());
    EXPECT_TRUE(run.exited_with(0));
    std::vector<std::string> expected = frame_names(12);
    // flag.bmp is in the folder beside the frames and sorts before them, "fl" ahead of "fr".
    expected.insert(expected.begin(), "flag.bmp");
    EXPECT_EQ(files_in("."), expected);
}

// A count of zero is a valid request: the run succeeds in silence and leaves no frame.
TEST_F(CaptureTest, KeyWaitingAtTheStartShowsNoFrame)
{
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=0"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(files_in("out").empty());
}

// Three levels are named at once, so the parents have to be made as well as the last folder.
TEST_F(CaptureTest, CreatesAMissingFolder)
{
    process_result run = run_flag({"FLAG_CAPTURE_DIR=a/b/c", "FLAG_CAPTURE_FRAMES=1"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(files_in("a/b/c"), frame_names(1));
}

}  // namespace
