// The real program with the capture display.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/enlargement.h"
#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace fs = std::filesystem;

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(FLAG_ASSET, folder.file("flag.bmp")); }

    // `wrapper`: a command that runs the program, given as its last argument.
    process_result run_flag(std::vector<std::string> environment, std::vector<std::string> wrapper = {})
    {
        environment.insert(environment.begin(), {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out", "FLAG_CAPTURE_FRAMES"});
        wrapper.push_back(FLAG_BINARY);
        return run_process(wrapper, environment, folder.path());
    }

    std::vector<std::string> files_in(const std::string& relative) const
    {
        std::vector<std::string> names;
        if (fs::is_directory(folder.file(relative)))
            for (const auto& entry : fs::directory_iterator(folder.file(relative)))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<uint8_t> frame(const std::string& relative, int number)
    {
        char name[32];
        snprintf(name, sizeof name, "/frame-%04d.png", number);
        indexed_png image;
        std::string error;
        EXPECT_TRUE(read_indexed_png(folder.file(relative) + name, image, error)) << error;
        return image.pixels;
    }

    void expect_loop_frames(const std::string& relative, int count)
    {
        for (int n = 1; n <= count; n++)
            EXPECT_TRUE(frame(relative, n) == reference_frame(loop_phases[(n - 1) % 12])) << "frame " << n;
    }

    temporary_folder folder;
};

std::vector<std::string> frame_names(int count)
{
    std::vector<std::string> names;
    for (int n = 1; n <= count; n++) {
        char name[32];
        snprintf(name, sizeof name, "frame-%04d.png", n);
        names.push_back(name);
    }
    return names;
}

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
            const std::array<uint8_t, 3> expected = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
            EXPECT_EQ(image.palette[index], expected) << "entry " << index;
        }
        frames.push_back(image.pixels);
        // Six pixels a unit across, five down: each 1.2 times as tall as wide, as on the 4:3 monitor.
        EXPECT_EQ(image.pixels_across, 6u);
        EXPECT_EQ(image.pixels_down, 5u);
        EXPECT_FALSE(image.per_metre);
    }
    expect_loop_frames("out", 13);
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
            const std::array<uint8_t, 3>& c =
                frame.palette[frame.pixels[source_under(y, height, 200) * 320 + source_under(x, width, 320)]];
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
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2) + std::count(rows.begin(), rows.end(), 3), 200);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), 2), 320);
}

TEST_F(CaptureTest, GifShowsTheCapturedFramesEnlargedToFourByThreeAndLoopsForever)
{
    ASSERT_TRUE(run_flag({"FLAG_CAPTURE_FRAMES=13"}).exited_with(0));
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
        EXPECT_EQ(gif.loop_count, 0);
        ASSERT_EQ(gif.global_colours.size(), 256u);
        for (int index = 0; index < 256; index++)
            EXPECT_EQ(gif.global_colours[index], reference_rgb((uint8_t)index)) << "entry " << index;
        ASSERT_EQ(gif.frames.size(), (size_t)c.frames);
        for (int n = 0; n < c.frames; n++) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            EXPECT_EQ(gif.frames[n].delay, c.delay);
            EXPECT_FALSE(gif.frames[n].local_colours);
            std::vector<uint32_t> expected = enlarged(captured[n], c.width, c.height);
            const std::vector<uint32_t>& shown = gif.frames[n].rgb;
            auto differ = std::mismatch(shown.begin(), shown.end(), expected.begin());
            if (differ.first != shown.end()) {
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
    expected.insert(expected.begin(), "flag.bmp");
    EXPECT_EQ(files_in("."), expected);
}

TEST_F(CaptureTest, KeyWaitingAtTheStartShowsNoFrame)
{
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=0"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(files_in("out").empty());
}

TEST_F(CaptureTest, AnyFlagFileGivesTheSameFrames)
{
    const size_t image_bytes = 54 + 200 * 120 + 1024;
    std::string own = read_file(FLAG_ASSET);
    std::string other = own;
    for (size_t i = 54; i < other.size(); i++)
        other[i] = (char)(255 - (unsigned char)other[i]);
    struct variant {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    auto contents = [](std::string bytes) { return [bytes](const std::string& path) { write_file(path, bytes); }; };
    auto link_to = [](const char* target) {
        return [target](const std::string& path) { fs::create_symlink(target, path); };
    };
    const variant variants[] = {
        {"another picture", contents(other)},
        {"no file", [](const std::string&) {}},
        {"an empty file", contents("")},
        {"53 bytes", contents(own.substr(0, 53))},
        {"54 bytes", contents(own.substr(0, 54))},
        {"one byte short", contents(own.substr(0, image_bytes - 1))},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a link to /dev/zero", link_to("/dev/zero")},
        {"a link to /dev/urandom", link_to("/dev/urandom")},
        {"a dangling link", link_to("no-such-file")},
        {"a 4 GiB sparse file", [](const std::string& path) {
             write_file(path, "");
             fs::resize_file(path, 4ull << 30);
         }},
    };
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        fs::remove_all(folder.file("flag.bmp"));
        v.make(folder.file("flag.bmp"));
        fs::remove_all(folder.file("out"));
        process_result run = run_flag({"FLAG_CAPTURE_FRAMES=12"});
        EXPECT_TRUE(run.exited_with(0));
        EXPECT_EQ(run.out + run.err, "");
        ASSERT_EQ(files_in("out"), frame_names(12));
        expect_loop_frames("out", 12);
    }
}

TEST_F(CaptureTest, CaptureThatCannotBeWrittenIsOneMessageAndLeavesNoPartialFile)
{
    struct failure_case {
        const char* name;
        std::vector<std::string> environment;
        std::function<void()> prepare;
        std::vector<std::string> wrapper;
        std::string message;
        std::vector<std::string> left_in_out;
    };
    auto plain_file = [this] { write_file(folder.file("plain-file"), "x"); };
    auto nothing = [] {};
    // The hidden file a capture writes first, made to lead to a disk that is always full.
    auto full_disk_at = [this](const char* hidden) {
        return [this, hidden] {
            fs::create_directory(folder.file("out"));
            fs::create_symlink("/dev/full", folder.file("out/") + hidden);
        };
    };
    // Files of at most 4 or 200 blocks of 512 bytes: less than a frame, less than the loop.
    const std::vector<std::string> small_files = {"sh", "-c", "ulimit -f 4 && exec \"$0\""};
    const std::vector<std::string> smaller_files_than_the_loop = {"sh", "-c", "ulimit -f 200 && exec \"$0\""};
    const failure_case cases[] = {
        {"frames into a plain file", {"FLAG_CAPTURE_DIR=plain-file"}, plain_file, {},
         "cannot write frames into plain-file: Not a directory", {}},
        {"frames under a plain file", {"FLAG_CAPTURE_DIR=plain-file/sub"}, plain_file, {},
         "cannot write frames into plain-file/sub: Not a directory", {}},
        {"frames onto a full disk", {"FLAG_CAPTURE_FRAMES=3"}, full_disk_at(".frame-0002.png.partial"), {},
         "cannot write out/frame-0002.png: No space left on device", {"frame-0001.png"}},
        {"frames past a file-size limit", {"FLAG_CAPTURE_FRAMES=3"}, nothing, small_files,
         "cannot write out/frame-0001.png: File too large", {}},
        {"a GIF under a plain file", {"FLAG_CAPTURE_DIR=plain-file/loop.gif"}, plain_file, {},
         "cannot write plain-file/loop.gif: Not a directory", {}},
        {"a GIF onto a full disk", {"FLAG_CAPTURE_DIR=out/loop.gif"}, full_disk_at(".loop.gif.partial"), {},
         "cannot write out/loop.gif: No space left on device", {}},
        {"a GIF past a file-size limit", {"FLAG_CAPTURE_DIR=out/loop.gif"}, nothing, smaller_files_than_the_loop,
         "cannot write out/loop.gif: File too large", {}},
        {"a GIF where a folder is in the way", {"FLAG_CAPTURE_DIR=out/loop.gif"},
         [this] { fs::create_directories(folder.file("out/loop.gif")); }, {},
         "cannot write out/loop.gif: Is a directory", {"loop.gif"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.file("out"));
        fs::remove_all(folder.file("plain-file"));
        c.prepare();
        process_result run = run_flag(c.environment, c.wrapper);
        EXPECT_TRUE(run.exited_with(1));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "flag: " + c.message + "\n");
        EXPECT_EQ(files_in("out"), c.left_in_out);
    }
}

TEST_F(CaptureTest, GifOfARunEndedByABreakIsNotKept)
{
    background_process flag({FLAG_BINARY},
                            {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out/loop.gif", "FLAG_CAPTURE_FRAMES=1000000"},
                            folder.path());
    const std::string hidden = folder.file("out/.loop.gif.partial");
    for (int waited = 0; waited < 5000 && !(fs::exists(hidden) && fs::file_size(hidden) > 100000); waited += 10)
        usleep(10000);
    ASSERT_GT(fs::file_size(hidden), 100000u) << "the recording never got going";
    flag.send_signal(SIGINT);
    ASSERT_TRUE(flag.wait_for_exit(2000));
    EXPECT_TRUE(WIFSIGNALED(flag.result().wait_status) && WTERMSIG(flag.result().wait_status) == SIGINT);
    EXPECT_EQ(flag.result().err, "");
    EXPECT_TRUE(files_in("out").empty());
}

TEST_F(CaptureTest, FailedWriteStopsWithOneMessageAndLeavesOnlyWholeFrames)
{
    fs::create_directories(folder.file("out/frame-0003.png"));
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=5"});
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_NE(run.err.find("frame-0003.png"), std::string::npos) << run.err;
    EXPECT_EQ(files_in("out"), frame_names(3));  // the third is the folder that was in the way
    expect_loop_frames("out", 2);
}

TEST_F(CaptureTest, CreatesAMissingFolder)
{
    process_result run = run_flag({"FLAG_CAPTURE_DIR=a/b/c", "FLAG_CAPTURE_FRAMES=1"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(files_in("a/b/c"), frame_names(1));
}

TEST(AssetTest, CommittedFlagImageIsAnEightBitBmpOfTheFlagAtRest)
{
    std::string bmp = read_file(FLAG_ASSET);
    auto le = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; i--)
            value = value << 8 | (uint8_t)bmp[at + i];
        return value;
    };
    ASSERT_EQ(bmp.size(), 54u + 1024u + 200u * 120u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le(2, 4), bmp.size());
    EXPECT_EQ(le(10, 4), 1078u);
    EXPECT_EQ(le(14, 4), 40u);
    EXPECT_EQ(le(18, 4), 200u);
    EXPECT_EQ(le(22, 4), 120u);
    EXPECT_EQ(le(28, 2), 8u);
    EXPECT_EQ(le(30, 4), 0u);
    EXPECT_EQ(le(54 + 4 * 232, 4), 0xA2A2A2u);  // grey level 40: (40 * 255 + 31) / 63 = 162
    EXPECT_EQ(le(54 + 4 * 168, 4), 0x0000A2u);  // blue, stored blue first
    EXPECT_EQ(le(54 + 4 * 40, 4), 0xA20000u);
    // Stored bottom-up: the first stored row is the red band, the last the grey.
    EXPECT_EQ((uint8_t)bmp[1078], 40);
    EXPECT_EQ((uint8_t)bmp[1078 + 60 * 200], 168);
    EXPECT_EQ((uint8_t)bmp.back(), 232);

    temporary_folder folder;
    process_result made = run_process({MAKE_FLAG_BMP, folder.file("made.bmp")}, {});
    ASSERT_TRUE(made.exited_with(0)) << made.err;
    EXPECT_TRUE(read_file(folder.file("made.bmp")) == bmp) << "assets/flag.bmp is not what tools/make_flag_bmp makes";
}

}  // namespace
