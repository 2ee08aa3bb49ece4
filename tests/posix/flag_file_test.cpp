// The flag file: the committed one is what make_flag_bmp makes, and any file,
// or none, gives the same frames.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/capture_folder.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

TEST(AssetTest, CommittedFlagImageIsAnEightBitBmpOfTheFlagAtRest)
{
    std::string bmp = read_file(FLAG_ASSET);
    // Reads a little-endian number from its highest byte down: bytes 36 04 00 00 give 0x436, which
    // is 1078. The cast stops a negative char from filling the upper bits.
    auto le = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; i--)
            value = value << 8 | (uint8_t)bmp[at + i];
        return value;
    };
    // 25078 bytes in all; a shorter file must stop here, since the fixed offsets below would run
    // past its end.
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

TEST_F(CaptureTest, AnyFlagFileGivesTheSameFrames)
{
    const size_t image_bytes = 54 + 200 * 120 + 1024;
    std::string own = read_file(FLAG_ASSET);
    std::string other = own;
    // Inverts palette and pixels but leaves the 54 header bytes, so this is still a well-formed
    // picture: index 40 becomes 215.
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
             // Extends the file without writing its data; the ull keeps the shift from overflowing
             // an int.
             fs::resize_file(path, 4ull << 30);
         }},
    };
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        // Removes a link itself, not what it names, and accepts a missing path.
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

}  // namespace
