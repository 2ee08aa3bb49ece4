// The real program waving the flag of the user's choice on the capture
// display: frames equal to the model's, from a picture in each format read and
// from stripes; files that cannot be used refused with one line, before any
// display is opened.
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/picture_files.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace {

typedef std::array<uint8_t, 3> rgb8;

rgb8 eight_bit(rest_colour c)
{
    return {reference_8bit(c.red), reference_8bit(c.green), reference_8bit(c.blue)};
}

// What a flag should show: its colours as given, and which of them each
// point of the cloth takes (-1 for a hole).
struct expected_flag {
    std::vector<rgb8> colours;
    std::vector<int> colour_of_point;
};

template <typename choose>
expected_flag flag_of(std::vector<rgb8> colours, choose colour_at)
{
    expected_flag flag = {colours, std::vector<int>(200 * 120)};
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 200; x++)
            flag.colour_of_point[y * 200 + x] = colour_at(x, y);
    return flag;
}

// Frame `number` of a capture against the model. Which ramp a colour takes
// is the program's choice; it is read from the rest level of the palette.
void expect_model_frame(const std::string& folder, int number, const expected_flag& flag)
{
    char name[32];
    snprintf(name, sizeof name, "/frame-%04d.png", number);
    indexed_png frame;
    std::string error;
    ASSERT_TRUE(read_indexed_png(folder + name, frame, error)) << error;
    ASSERT_EQ(frame.palette.size(), 256u);

    std::vector<int> ramp_of_colour;
    for (const rgb8& colour : flag.colours) {
        rest_colour rest = {nearest_level(colour[0]), nearest_level(colour[1]), nearest_level(colour[2])};
        int ramp = -1;
        for (int r = 0; r < 4 && ramp < 0; r++)
            if (frame.palette[64 * r + 40] == eight_bit(rest))
                ramp = r;
        ASSERT_GE(ramp, 0) << "no ramp rests at colour " << (int)colour[0] << "," << (int)colour[1] << ","
                           << (int)colour[2];
        for (int level = 1; level < 64; level++) {
            rest_colour shown = reference_shade(rest, level);
            EXPECT_EQ(frame.palette[64 * ramp + level], eight_bit(shown)) << "ramp " << ramp << " level " << level;
        }
        ramp_of_colour.push_back(ramp);
    }
    reference_cloth cloth(200 * 120);
    for (size_t i = 0; i < cloth.size(); i++)
        cloth[i] = flag.colour_of_point[i] < 0 ? 0xff : (uint8_t)ramp_of_colour[flag.colour_of_point[i]];
    std::vector<uint8_t> expected = reference_frame(loop_phases[(number - 1) % 12], cloth);
    ASSERT_TRUE(frame.pixels == expected) << "frame " << number;
    // Every point shown stands out from the background.
    for (uint8_t index : frame.pixels) {
        if (index != 0) {
            ASSERT_NE(frame.palette[index], frame.palette[0]) << "index " << (int)index;
        }
    }
}

// Four colours in diagonal bands, 20 x 12 pixels: stretched tenfold to the
// cloth, point (x, y) shows colour (x / 50 + y / 30) % 4.
const rgb8 band_colours[4] = {{0x00, 0x38, 0xa8}, {0xff, 0xff, 0xff}, {0x00, 0x00, 0x00}, {0xd5, 0x2b, 0x1e}};

// `transparent_columns` from the fifth are clear, a hole inside the picture
// rather than a margin that would be trimmed.
rgba_picture banded_picture(int transparent_columns = 0, int scale = 1)
{
    rgba_picture picture;
    picture.width = 20 * scale;
    picture.height = 12 * scale;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            const rgb8& c = band_colours[(x / scale / 5 + y / scale / 3) % 4];
            uint8_t alpha = x >= 5 * scale && x < (5 + transparent_columns) * scale ? 0 : 255;
            picture.pixels.insert(picture.pixels.end(), {c[0], c[1], c[2], alpha});
        }
    return picture;
}

expected_flag banded_flag(int transparent_columns = 0)
{
    return flag_of({band_colours, band_colours + 4},
                   [&](int x, int y) { return x >= 50 && x < (5 + transparent_columns) * 10 ? -1 : (x / 50 + y / 30) % 4; });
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

// Each picture stretched to the cloth, which the model's flags fill.
class picture_file_test : public testing::Test {
protected:
    process_result run_flag(const std::string& flag_option, int frames = 1)
    {
        return run_process({FLAG_BINARY, flag_option, "--output=out", "--frames=" + std::to_string(frames)},
                           {"FLAG_DISPLAY", "FLAG_IMAGE", "FLAG_STRIPES", "FLAG_FIT=stretch"}, folder.path());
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
    std::function<expected_flag()> shows = nullptr;  // where it is used
};

// A maker of a file of these bytes.
std::function<void(const std::string& path)> written(const char* bytes, size_t count)
{
    std::string contents(bytes, count);
    return [contents](const std::string& path) { write_file(path, contents); };
}

std::function<void(const std::string& path)> written_by(std::function<std::string()> bytes)
{
    return [bytes](const std::string& path) { write_file(path, bytes()); };
}

expected_flag all_red()
{
    return flag_of({{0xff, 0, 0}}, [](int, int) { return 0; });
}

// The banded picture as an SVG of a rectangle a pixel, declaring a size of
// `width` x `height`.
std::string banded_svg(const std::string& width, const std::string& height)
{
    std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                      "\" height=\"" + height + "\" viewBox=\"0 0 20 12\" shape-rendering=\"crispEdges\">\n";
    rgba_picture picture = banded_picture();
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++) {
            char rect[120];
            const uint8_t* c = picture.at(x, y);
            snprintf(rect, sizeof rect, "<rect x=\"%d\" y=\"%d\" width=\"1\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n", x,
                     y, c[0], c[1], c[2]);
            svg += rect;
        }
    return svg + "</svg>\n";
}

// A maker of the picture in `format`, cut off halfway.
std::function<void(const std::string& path)> cut_in_half(picture_format format)
{
    return [format](const std::string& path) {
        write_picture(path, banded_picture(), format);
        std::string whole = read_file(path);
        write_file(path, whole.substr(0, whole.size() / 2));
    };
}

// One opaque pixel in each 2 x 2 block: some of it shows, but no point of the
// cloth is more than a quarter opaque.
rgba_picture sparse_picture()
{
    rgba_picture picture = plain_picture(400, 240, 255, 0, 0, 0);
    for (int y = 0; y < 240; y += 2)
        for (int x = 0; x < 400; x += 2)
            picture.pixels[((size_t)y * 400 + x) * 4 + 3] = 255;
    return picture;
}

const hostile_case hostile_cases[] = {
    {"truncated.png",
     [](const std::string& path) {
         write_picture(path, banded_picture(), picture_format::png);
         std::string whole = read_file(path);
         write_file(path, whole.substr(0, whole.size() / 2));
     },
     1, "cannot be decoded"},
    // A file of any format cut short is refused, whatever of it was read.
    {"truncated.gif", cut_in_half(picture_format::gif), 1, "cannot be decoded"},
    {"truncated.jpg", cut_in_half(picture_format::jpeg), 1, "the file ends early"},
    {"truncated.bmp", cut_in_half(picture_format::bmp), 1, "the file ends early"},
    {"truncated-rle8.bmp", cut_in_half(picture_format::bmp_rle8), 1, "the file ends early"},
    {"truncated-rle4.bmp", cut_in_half(picture_format::bmp_rle4), 1, "the file ends early"},
    {"truncated.webp", cut_in_half(picture_format::webp), 1, "the file ends early"},
    {"truncated.svg", written_by([] { std::string svg = banded_svg("20", "12"); return svg.substr(0, svg.size() / 2); }),
     1, "cannot be drawn"},
    {"empty.png", written("", 0), 1, "empty"},
    {"notes.png", written("not a picture at all\n", 21), 1, "not a PNG, JPEG, GIF, BMP, WebP or SVG picture"},
    {"missing.png", [](const std::string&) {}, 1, "No such file"},
    {"folder.png", [](const std::string& path) { mkdir(path.c_str(), 0755); }, 1, "folder"},
    // What the file holds counts, not its name.
    {"really-a-png.jpg", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::png); },
     0, nullptr, [] { return banded_flag(); }},
    {"one-pixel.png",
     [](const std::string& path) { write_picture(path, plain_picture(1, 1, 0, 0x6b, 0x3f), picture_format::png); }, 0,
     nullptr, [] { return flag_of({{0, 0x6b, 0x3f}}, [](int, int) { return 0; }); }},
    {"sparse.png", [](const std::string& path) { write_picture(path, sparse_picture(), picture_format::png); }, 1,
     "no point of the flag would show"},
    {"clear.png", [](const std::string& path) { write_picture(path, plain_picture(8, 8, 255, 0, 0, 0),
                                                              picture_format::png); },
     1, "transparent"},
    {"deep.png", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::png_16bit); }, 0,
     nullptr, [] { return banded_flag(); }},
    {"palette-with-holes.png",
     [](const std::string& path) { write_picture(path, banded_picture(5), picture_format::png_palette); }, 0, nullptr,
     [] { return banded_flag(5); }},
    // Each format read, and of an animated picture the first frame.
    {"bands.gif", [](const std::string& path) { write_picture(path, banded_picture(5), picture_format::gif); }, 0,
     nullptr, [] { return banded_flag(5); }},
    {"bands.bmp", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::bmp); }, 0,
     nullptr, [] { return banded_flag(); }},
    {"alpha.bmp", [](const std::string& path) { write_picture(path, banded_picture(5), picture_format::bmp_alpha); },
     0, nullptr, [] { return banded_flag(5); }},
    {"top-down.bmp",
     [](const std::string& path) { write_picture(path, banded_picture(), picture_format::bmp_palette_8); }, 0, nullptr,
     [] { return banded_flag(); }},
    {"four-bit.bmp",
     [](const std::string& path) { write_picture(path, banded_picture(), picture_format::bmp_palette_4); }, 0, nullptr,
     [] { return banded_flag(); }},
    {"rle8.bmp", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::bmp_rle8); }, 0,
     nullptr, [] { return banded_flag(); }},
    {"rle4.bmp", [](const std::string& path) { write_picture(path, banded_picture(), picture_format::bmp_rle4); }, 0,
     nullptr, [] { return banded_flag(); }},
    {"bands.webp", [](const std::string& path) { write_picture(path, banded_picture(5), picture_format::webp); }, 0,
     nullptr, [] { return banded_flag(5); }},
    {"animated.gif",
     [](const std::string& path) {
         write_animated_gif(path, {banded_picture(5), plain_picture(20, 12, 0, 0xff, 0)});
     },
     0, nullptr, [] { return banded_flag(5); }},
    {"animated.webp",
     [](const std::string& path) {
         write_animated_webp(path, {banded_picture(5), plain_picture(20, 12, 0, 0xff, 0)});
     },
     0, nullptr, [] { return banded_flag(5); }},
    // Decompression bombs: a header claiming 30,000 x 30,000 pixels in each
    // format, refused before a byte of picture is read.
    {"bomb.png", [](const std::string& path) { write_file(path, png_header_only(30000, 30000)); }, 1,
     "30000 x 30000"},
    {"bomb-most.png",
     written("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\xff\xff\xff\xff\xff\xff\xff\xff\x08\x06\0\0\0\0\0\0\0", 33), 1,
     "4294967295 x 4294967295"},
    {"bomb.gif", written("GIF89a\x30\x75\x30\x75\xf7\x00\x00", 13), 1, "30000 x 30000"},
    {"bomb.bmp", written("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x30\x75\0\0\x30\x75\0\0\1\0\x18\0", 30), 1,
     "30000 x 30000"},
    {"bomb.jpg",
     written("\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0"
             "\xff\xc0\0\x11\x08\x75\x30\x75\x30\x03\x01\x22\0\x02\x11\x01\x03\x11\x01",
             39),
     1, "30000 x 30000"},
    {"bomb.webp", written("RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\x2f\x75\0\x2f\x75\0", 30), 1,
     "30000 x 30000"},
    // The size a decoder allocates by is checked, not only the header's: a
    // GIF's frame larger than its screen, and one past the rows an int
    // indexes by in bytes.
    {"frame-bomb.gif", written_by([] { return gif_of_one_frame(1, 1, 30000, 30000, false); }), 1, "30000 x 30000"},
    {"tall-frame.gif", written_by([] { return gif_of_one_frame(1, 1, 2, 40000, true); }), 0, nullptr, all_red},
    // Nothing held whole and nothing read past its need: a WebP file's
    // declared end before a tail of 256 MB, a 1 x 49,999,999 BMP of one
    // pixel, a text chunk of 64 MB; more scans than any encoder writes.
    {"animated-tail.webp",
     [](const std::string& path) {
         write_animated_webp(path, {banded_picture(5), plain_picture(20, 12, 0, 0xff, 0)});
         ASSERT_EQ(truncate(path.c_str(), 256 << 20), 0);
     },
     0, nullptr, [] { return banded_flag(5); }},
    {"thin.bmp", written_by([] { return thin_bmp(49999999); }), 0, nullptr, all_red},
    {"text.png", [](const std::string& path) { write_png_with_text(path, banded_picture(), 64 << 20); }, 0, nullptr,
     [] { return banded_flag(); }},
    // What a decoder holds whole is held to its bound: a progressive JPEG's
    // coefficients, a lossless WebP's pixels.
    {"progressive.jpg", written_by([] { return jpeg_of_repeated_scans(plain_picture(8000, 6000, 0, 0x6b, 0x3f), 1); }),
     1, "a progressive JPEG of 8000 x 6000 pixels, which takes 138 MB to decode, more than the 96 MB taken"},
    {"lossless.webp",
     [](const std::string& path) { write_picture(path, plain_picture(5200, 5200, 0, 0x6b, 0x3f), picture_format::webp); },
     1, "a lossless WebP picture of 5200 x 5200 pixels, which takes 104 MB to decode"},
    // What a reader keeps besides is held to a budget too: a JPEG's colour
    // profile in more parts or bytes than a profile takes (other APP2 markers
    // are skipped, however many), a WebP chunk larger than its file, a flat
    // entity of an SVG used many times.
    {"profile-parts.jpg", written_by([] { return jpeg_after_app2_markers(banded_picture(), 300, 20, true); }), 1,
     "its colour profile takes more than 255 markers or 4 MB"},
    {"profile-bytes.jpg", written_by([] { return jpeg_after_app2_markers(banded_picture(), 70, 65533, true); }), 1,
     "its colour profile takes more than 255 markers or 4 MB"},
    {"app2-markers.jpg",
     written_by([] { return jpeg_after_app2_markers(plain_picture(16, 16, 255, 0, 0), 2000, 100, false); }), 0,
     nullptr, all_red},
    {"alpha-claim.webp",
     written("RIFF\x1c\0\0\0WEBPALPH\0\0\0\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 36), 1,
     "a chunk reaches past the end the file declares"},
    {"alpha-claim-open.webp",
     written("RIFF\xff\xff\xff\xffWEBPALPH\0\0\0\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 36), 1,
     "the file ends early"},
    {"small-canvas.webp",
     [](const std::string& path) {
         write_picture(path, banded_picture(), picture_format::webp);
         write_file(path, webp_on_canvas(read_file(path), 1, 1));
     },
     1,
     "a frame of 20 x 12 pixels at 0, 0 does not fit its canvas of 1 x 1"},
    {"entity.svg", written_by([] { return svg_of_flat_entity(100 << 10, 100); }), 1,
     "more than 8 MB once its entities are expanded"},
    // librsvg draws within a budget of its own: 2 MB of empty groups take
    // it 650 MB.
    {"groups.svg", written_by([] { return svg_of_empty_groups(520000); }), 1,
     "drawing it takes more than the 96 MB taken"},
    {"scans.jpg", written_by([] { return jpeg_of_repeated_scans(banded_picture(), 1000); }), 1, "more than 100 scans"},
    {"interlaced.gif",
     [](const std::string& path) { write_picture(path, banded_picture(5, 3), picture_format::gif_interlaced); }, 0,
     nullptr, [] { return banded_flag(5); }},
    {"interlaced.png",
     [](const std::string& path) { write_picture(path, banded_picture(5, 3), picture_format::png_interlaced); }, 0,
     nullptr, [] { return banded_flag(5); }},
    // SVG drawn at a size of its own, whatever it declares.
    {"bands.svg", written_by([] { return banded_svg("20", "12"); }), 0, nullptr, [] { return banded_flag(); }},
    {"huge.svg", written_by([] { return banded_svg("20000000", "12000000"); }), 0, nullptr,
     [] { return banded_flag(); }},
    {"broken.svg", written("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", 45), 1, "cannot be drawn"},
    {"deep.svg",
     written_by([] {
         const int depth = 100000;
         std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"12\">";
         for (int i = 0; i < depth; i++)
             svg += "<g>";
         svg += "<rect width=\"20\" height=\"12\" fill=\"red\"/>";
         for (int i = 0; i < depth; i++)
             svg += "</g>";
         return svg + "</svg>";
     }),
     1, "cannot be drawn"},
};

TEST_F(picture_file_test, hostile_files_end_with_one_line_and_their_status)
{
    for (const hostile_case& c : hostile_cases) {
        SCOPED_TRACE(c.file);
        std::string path = folder.file(c.file);
        c.make(path);
        process_result run = run_flag("--image=" + path);
        EXPECT_TRUE(run.exited_with(c.status)) << run.wait_status << "\n" << run.err;
        EXPECT_EQ(run.out, "");
        if (c.says != nullptr) {
            std::string line = "flag: cannot use the picture \"" + path + "\": ";
            EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_FALSE(frame_written());
        } else {
            EXPECT_EQ(run.err, "");
            expect_model_frame(folder.file("out"), 1, c.shows());
        }
        std::remove(folder.file("out/frame-0001.png").c_str());
    }
}

// A picture from standard input, a pipe or a FIFO is read as it comes, once;
// a device says what it gave.
TEST_F(picture_file_test, streams_and_devices_are_read_as_they_come)
{
    write_picture(folder.file("bands.png"), banded_picture(), picture_format::png);
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    struct stream_case {
        const char* shell;  // run in the folder, FLAG the program
        const char* says;   // part of the one line, or none
    };
    const stream_case cases[] = {
        {"exec $FLAG --image=- --output=out --frames=1 < bands.png", nullptr},
        {"cat bands.png | $FLAG --image=- --output=out --frames=1", nullptr},
        {"cat bands.png > fifo & exec $FLAG --image=fifo --output=out --frames=1", nullptr},
        {"exec $FLAG --image=/dev/zero --output=out --frames=1", "not a PNG, JPEG, GIF, BMP, WebP or SVG picture"},
        {"exec $FLAG --image=/dev/null --output=out --frames=1", "nothing came from it"},
        {"exec $FLAG --image=- --output=out --frames=1 < /dev/null", "nothing came from it"},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.shell);
        process_result run = run_process({"sh", "-c", c.shell},
                                         {"FLAG=" FLAG_BINARY, "FLAG_DISPLAY", "FLAG_IMAGE", "FLAG_STRIPES"},
                                         folder.path());
        EXPECT_TRUE(run.exited_with(c.says ? 1 : 0)) << run.wait_status << "\n" << run.err;
        if (c.says) {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_FALSE(frame_written());
        } else {
            EXPECT_EQ(run.err, "");
            expect_model_frame(folder.file("out"), 1, banded_flag());
        }
        std::remove(folder.file("out/frame-0001.png").c_str());
    }
}

// A wrong value is one line and status 2 on the command line, 1 from the
// environment; either flag given on the command line sets aside both in the
// environment, even a value it would refuse.
TEST_F(picture_file_test, stripes_and_image_values_are_checked_before_any_display)
{
    struct value_case {
        std::vector<std::string> arguments, environment;
        int status;
        const char* says;  // part of the one line, or none
    };
    write_picture(folder.file("bands.png"), banded_picture(), picture_format::png);
    const value_case cases[] = {
        {{"--stripes=red,blu"}, {}, 2, "--stripes must be 2 to 4 colours, each a name or #rrggbb (colour 2 is"},
        {{"--stripes=red"}, {}, 2, "not \"red\" (see flag --help)"},
        {{"--stripes=#12345,red,white"}, {}, 2, "not \"#12345,red,white\""},
        {{"--stripes=red,white,blue,black,gold"}, {}, 2, "5"},
        {{"--stripes="}, {}, 2, "--stripes"},
        {{"--image="}, {}, 2, "--image needs a picture file"},
        {{"--image=bands.png", "--stripes=red,white"}, {}, 2, "cannot be given together"},
        {{}, {"FLAG_STRIPES=red,\x1b[2J"}, 1, "FLAG_STRIPES must be 2 to 4 colours"},
        {{}, {"FLAG_STRIPES=red,white", "FLAG_IMAGE=bands.png"}, 1, "cannot be set together"},
        {{"--stripes=red,white"}, {"FLAG_IMAGE=missing.png"}, 0, nullptr},
        {{"--image=bands.png"}, {"FLAG_STRIPES=red,white"}, 0, nullptr},
        {{"--image=bands.png"}, {"FLAG_STRIPES=red,nocolour"}, 0, nullptr},
        {{}, {"FLAG_IMAGE=bands.png"}, 0, nullptr},
    };
    for (const value_case& c : cases) {
        std::vector<std::string> argv = {FLAG_BINARY, "--output=out", "--frames=1"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> environment = {"FLAG_DISPLAY", "FLAG_IMAGE", "FLAG_STRIPES"};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + testing::PrintToString(c.environment));
        process_result run = run_process(argv, environment, folder.path());
        EXPECT_TRUE(run.exited_with(c.status)) << run.wait_status << "\n" << run.err;
        EXPECT_EQ(frame_written(), c.says == nullptr);
        if (c.says != nullptr) {
            EXPECT_EQ(run.err.rfind("flag: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        }
        std::remove(folder.file("out/frame-0001.png").c_str());
    }
}

// A picture whose profile says its values are linear light shows them as
// sRGB encodes that light: 64 of 255 is 0.251 of full light, which sRGB
// writes as 0.537 (137 of 255), level 34 of 63; left as it stands it would
// be level 16. JPEG's coding and 8-bit conversions may move a level.
TEST_F(picture_file_test, colour_profiles_are_converted_to_srgb)
{
    auto srgb_level = [](uint8_t value) {
        double light = value / 255.0;
        double encoded = light <= 0.0031308 ? 12.92 * light : 1.055 * pow(light, 1 / 2.4) - 0.055;
        return (int)lround(encoded * 63);
    };
    const uint8_t colour[3] = {64, 128, 32};
    struct profile_case {
        const char* name;
        picture_format format;
        int table_entries;
    };
    // A JPEG's marker holds at most 65,519 bytes of profile: one of three
    // curves of 12,000 entries comes in two.
    for (auto [name, format, table_entries] : {profile_case{"profile.png", picture_format::png, 0},
                                               {"profile.jpg", picture_format::jpeg, 0},
                                               {"parts.jpg", picture_format::jpeg, 12000},
                                               {"profile.webp", picture_format::webp, 0}}) {
        SCOPED_TRACE(name);
        std::string profile = linear_light_profile(table_entries);
        ASSERT_EQ(profile.size() > 65519, table_entries > 0) << profile.size();
        write_picture(folder.file(name), plain_picture(16, 16, colour[0], colour[1], colour[2]), format, profile);
        process_result run = run_flag("--image=" + folder.file(name));
        ASSERT_TRUE(run.exited_with(0)) << run.err;
        indexed_png frame;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/frame-0001.png"), frame, error)) << error;
        uint8_t shown = *std::max_element(frame.pixels.begin(), frame.pixels.end());
        const rgb8& rest = frame.palette[shown / 64 * 64 + 40];
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(nearest_level(rest[c]), srgb_level(colour[c]), 1) << "channel " << c;
    }
}

// A JPEG's flat colours come back from its lossy coding with many more
// around its edges, so its points show their own colours: at rest, each point
// clear of the bands' edges within 12 of 255 of its band's colour. So in
// CMYK, as Adobe's programs store it.
TEST_F(picture_file_test, a_jpeg_picture_keeps_its_colours_closely)
{
    std::vector<int> point_of = reference_point_map(loop_phases[0]);
    std::vector<uint8_t> levels = reference_frame(loop_phases[0], reference_cloth(200 * 120, 0));
    for (picture_format format : {picture_format::jpeg, picture_format::jpeg_cmyk}) {
        SCOPED_TRACE(format == picture_format::jpeg ? "RGB" : "CMYK");
        write_picture(folder.file("bands.jpg"), banded_picture(0, 10), format);
        process_result run = run_flag("--image=" + folder.file("bands.jpg"));
        ASSERT_TRUE(run.exited_with(0)) << run.err;
        indexed_png frame;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/frame-0001.png"), frame, error)) << error;
        ASSERT_EQ(frame.colour_type, 2) << "not the points' own colours";
        int checked = 0;
        for (int p = 0; p < 64000; p++) {
            int point = point_of[p], x = point % 200, y = point / 200;
            if (point < 0 || levels[p] % 64 != 40 || x % 50 < 3 || x % 50 > 46 || y % 30 < 3 || y % 30 > 26)
                continue;
            const rgb8& band = band_colours[(x / 50 + y / 30) % 4];
            for (int c = 0; c < 3; c++)
                ASSERT_LE(std::abs(frame.pixels[3 * p + c] - band[c]), 12) << "point " << x << ", " << y;
            checked++;
        }
        EXPECT_GT(checked, 500);
    }
}

// All twelve phases of the animation loop, from a picture and from stripes.
TEST_F(picture_file_test, a_picture_and_stripes_wave_as_the_model_does)
{
    write_picture(folder.file("bands.png"), banded_picture(), picture_format::png);
    const rgb8 black = {0, 0, 0}, red = {0xff, 0, 0}, gold = {0xff, 0xd7, 0};
    const std::pair<std::string, expected_flag> flags[] = {
        {"--image=" + folder.file("bands.png"), banded_flag()},
        {"--stripes=black,red,gold", flag_of({black, red, gold}, [](int, int y) { return y / 40; })},
        {"--stripes=vertical:#0055a4,white,#ef4135",
         flag_of({{0x00, 0x55, 0xa4}, {0xff, 0xff, 0xff}, {0xef, 0x41, 0x35}},
                 [](int x, int) { return x < 67 ? 0 : x < 134 ? 1 : 2; })},
    };
    for (const auto& [option, flag] : flags) {
        SCOPED_TRACE(option);
        process_result run = run_flag(option, 12);
        ASSERT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.err, "");
        for (int n = 1; n <= 12; n++)
            expect_model_frame(folder.file("out"), n, flag);
    }
}

// A country's flag by name is its file in the set, whatever the name's case;
// the set's own names are the files' without the underscore that marks them.
TEST_F(picture_file_test, a_flag_by_name_waves_that_file_of_the_set)
{
    const std::string set = FLAG_FLAGS_DIR;
    const std::pair<std::vector<std::string>, std::string> names[] = {
        {{"--flag=fr", "--flag=FR", "--flag=Fr"}, set + "/fr.svg"},
        {{"--flag=scotland", "--flag=SCOTLAND"}, set + "/_scotland.svg"},
    };
    for (const auto& [options, file] : names) {
        process_result by_file = run_flag("--image=" + file);
        ASSERT_TRUE(by_file.exited_with(0)) << by_file.err;
        indexed_png expected, shown;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/frame-0001.png"), expected, error)) << error;
        for (const std::string& option : options) {
            SCOPED_TRACE(option);
            std::remove(folder.file("out/frame-0001.png").c_str());
            process_result run = run_flag(option);
            ASSERT_TRUE(run.exited_with(0)) << run.err;
            ASSERT_TRUE(read_indexed_png(folder.file("out/frame-0001.png"), shown, error)) << error;
            EXPECT_TRUE(shown.pixels == expected.pixels && shown.palette == expected.palette);
        }
    }
}

// --flag=list names every flag of the set once, sorted; a name it does not
// have, or a path in its place, is one line and status 2.
TEST_F(picture_file_test, the_flags_listed_are_the_sets_and_others_are_refused)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(FLAG_FLAGS_DIR))
        files.push_back(entry.path().filename().string());
    process_result list = run_process({FLAG_BINARY, "--flag=list"}, {}, folder.path());
    ASSERT_TRUE(list.exited_with(0)) << list.err;
    std::vector<std::string> names;
    for (size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1)
        names.push_back(list.out.substr(at, end - at));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), files.size());
    for (const char* name : {"fr", "mx", "pt", "ua", "scotland", "united_nations"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;

    for (const char* option : {"--flag=xk", "--flag=_scotland", "--flag=../country-4x3/fr", "--flag=fr.svg",
                               "--flag=", "--flag=list\x1b[2J"}) {
        SCOPED_TRACE(option);
        process_result run = run_flag(option);
        EXPECT_TRUE(run.exited_with(2)) << run.err;
        EXPECT_EQ(run.err.rfind("flag: --flag must be ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_FALSE(frame_written());
    }
    process_result both = run_process({FLAG_BINARY, "--flag=fr", "--stripes=red,white", "--output=out"}, {},
                                      folder.path());
    EXPECT_TRUE(both.exited_with(2)) << both.err;
    EXPECT_NE(both.err.find("cannot be given together"), std::string::npos) << both.err;
}

}  // namespace
