// The real program with the capture display.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace fs = std::filesystem;

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(FLAG_ASSET, folder.file("flag.bmp")); }

    process_result run_flag(std::vector<std::string> environment)
    {
        environment.insert(environment.begin(), {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out", "FLAG_CAPTURE_FRAMES"});
        return run_process({FLAG_BINARY}, environment, folder.path());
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
    }
    expect_loop_frames("out", 13);
    EXPECT_TRUE(frames[12] == frames[0]);
    for (int a = 0; a < 12; a++)
        for (int b = a + 1; b < 12; b++)
            EXPECT_FALSE(frames[a] == frames[b]) << "frames " << a + 1 << " and " << b + 1;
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

TEST_F(CaptureTest, BadFrameCountIsRefusedBeforeAnyFrame)
{
    for (const char* count : {"abc", "-1", "+3", " 5", "12x", "1000001", "99999999999999999999"}) {
        SCOPED_TRACE(std::string("FLAG_CAPTURE_FRAMES=\"") + count + "\"");
        process_result run = run_flag({std::string("FLAG_CAPTURE_FRAMES=") + count});
        EXPECT_FALSE(run.exited_with(0));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_NE(run.err.find("FLAG_CAPTURE_FRAMES"), std::string::npos) << run.err;
        EXPECT_TRUE(files_in("out").empty());
    }
}

TEST_F(CaptureTest, UnwritableFolderIsOneMessageAndNoFrame)
{
    write_file(folder.file("plain-file"), "x");
    for (const char* dir : {"plain-file", "plain-file/sub"}) {
        SCOPED_TRACE(dir);
        process_result run = run_flag({std::string("FLAG_CAPTURE_DIR=") + dir});
        EXPECT_TRUE(run.exited_with(1));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_EQ(run.err.rfind("flag: ", 0), 0u) << run.err;
    }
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

TEST_F(CaptureTest, UnknownDisplayIsOneMessage)
{
    process_result run = run_process({FLAG_BINARY}, {"FLAG_DISPLAY=plasma"}, folder.path());
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "flag: FLAG_DISPLAY must be window, terminal or capture, not \"plasma\"\n");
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
