// The real program waving a picture from a file: each format it reads, and
// files that cannot be used, each refused with one line before any display.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/picture_files.h"
#include "support/png_file.h"
#include "support/process.h"

namespace {

// Four colours in diagonal bands, 20 x 12 pixels: stretched tenfold to the
// cloth, point (x, y) shows colour (x / 50 + y / 30) % 4.
const uint8_t band_colours[4][3] = {{0x00, 0x38, 0xa8}, {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0xd5, 0x2b, 0x1e}};

rgba_picture banded_picture(int transparent_columns = 0)
{
    rgba_picture picture;
    picture.width = 20;
    picture.height = 12;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            const uint8_t* c = band_colours[(x / 5 + y / 3) % 4];
            picture.pixels.insert(picture.pixels.end(), {c[0], c[1], c[2], (uint8_t)(x < transparent_columns ? 0 : 255)});
        }
    return picture;
}

rgba_picture plain_picture(int width, int height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
{
    rgba_picture picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; i++)
        picture.pixels.insert(picture.pixels.end(), {red, green, blue, alpha});
    return picture;
}

class picture_file_test : public testing::Test {
protected:
    process_result run_flag(const std::string& image)
    {
        return run_process({FLAG_BINARY, "--image=" + image, "--output=out", "--frames=1"}, {"FLAG_DISPLAY"},
                           folder.path());
    }

    bool frame_written() const
    {
        struct stat info;
        return stat(folder.file("out/frame-0001.png").c_str(), &info) == 0;
    }

    temporary_folder folder;
};

struct hostile_case {
    const char* file;
    std::function<void(const std::string& path)> make;
    int status;
    const char* says;  // part of the one line; none where the picture is used
};

const hostile_case hostile_cases[] = {
    {"truncated.png",
     [](const std::string& path) {
         write_picture(path, banded_picture(), picture_format::png);
         std::string whole = read_file(path);
         write_file(path, whole.substr(0, whole.size() / 2));
     },
     1, "cannot be decoded"},
    {"empty.png", [](const std::string& path) { write_file(path, ""); }, 1, "empty"},
    {"notes.png", [](const std::string& path) { write_file(path, "not a picture at all\n"); }, 1,
     "not a PNG, JPEG, GIF, BMP or WebP picture"},
    {"missing.png", [](const std::string&) {}, 1, "No such file"},
    {"folder.png", [](const std::string& path) { mkdir(path.c_str(), 0755); }, 1, "folder"},
    // What the file holds counts, not its name.
    {"really-a-png.jpg", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::png); },
     0, nullptr},
    {"one-pixel.png", [](const std::string& path) { write_picture(path, plain_picture(1, 1, 0, 0x6b, 0x3f),
                                                                  picture_format::png); },
     0, nullptr},
    {"clear.png", [](const std::string& path) { write_picture(path, plain_picture(8, 8, 255, 0, 0, 0),
                                                              picture_format::png); },
     1, "transparent"},
    {"deep.png", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::png_16bit); }, 0,
     nullptr},
    {"palette-with-holes.png",
     [](const std::string& path) { write_picture(path, banded_picture(5), picture_format::png_palette); }, 0, nullptr},
    // Decompression bombs: a header claiming 30,000 x 30,000 pixels in each
    // format, refused before a byte of picture is read.
    {"bomb.png", [](const std::string& path) { write_file(path, png_header_only(30000, 30000)); }, 1,
     "30000 x 30000"},
    {"bomb.gif",
     [](const std::string& path) { write_file(path, std::string("GIF89a\x30\x75\x30\x75\xf7\x00\x00", 13)); }, 1,
     "30000 x 30000"},
    {"bomb.bmp",
     [](const std::string& path) {
         write_file(path, std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x30\x75\0\0\x30\x75\0\0\1\0\x18\0", 30));
     },
     1, "30000 x 30000"},
    {"bomb.jpg",
     [](const std::string& path) {
         write_file(path, std::string("\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0"
                                      "\xff\xc0\0\x11\x08\x75\x30\x75\x30\x03\x01\x22\0\x02\x11\x01\x03\x11\x01",
                                      39));
     },
     1, "30000 x 30000"},
    {"bomb.webp",
     [](const std::string& path) {
         write_file(path, std::string("RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\x2f\x75\0\x2f\x75\0", 30));
     },
     1, "30000 x 30000"},
};

TEST_F(picture_file_test, hostile_files_end_with_one_line_and_their_status)
{
    for (const hostile_case& c : hostile_cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder.file(c.file);
        c.make(path);
        process_result run = run_flag(path);
        EXPECT_TRUE(run.exited_with(c.status)) << run.wait_status << "\n" << run.err;
        EXPECT_EQ(run.out, "");
        if (c.says) {
            std::string line = "flag: cannot use the picture \"" + path + "\": ";
            EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_FALSE(frame_written());
        } else {
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(frame_written());
        }
        std::remove(folder.file("out/frame-0001.png").c_str());
    }
}

}  // namespace
