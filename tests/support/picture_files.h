// Pictures written for the tests in each format the program reads, through
// each format's own library, and a few broken on purpose.
#ifndef FLAG_TESTS_PICTURE_FILES_H
#define FLAG_TESTS_PICTURE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

// 8-bit RGBA, rows from the top.
struct rgba_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[((size_t)y * width + x) * 4]; }
};

enum class picture_format {
    png,          // 8-bit RGBA
    png_interlaced,  // 8-bit RGBA, in Adam7's seven passes
    png_16bit,    // 16-bit RGB, each value v written as v x 257
    png_palette,  // indexed, fully transparent pixels through tRNS
    gif,          // indexed, fully transparent pixels through its transparent index
    gif_interlaced,  // the same, its rows in four passes
    bmp,          // 24-bit, without transparency
    bmp_alpha,      // 32-bit, alpha by the mask of a V4 header
    bmp_palette_8,  // 8-bit indices, rows from the top, without transparency
    bmp_palette_4,  // 4-bit indices, without transparency
    bmp_rle8,       // run-length encoded, 8 bits, without transparency
    bmp_rle4,       // run-length encoded, 4 bits, without transparency
    jpeg,         // quality 95, without transparency
    jpeg_cmyk,    // the same in CMYK, stored inverted as Adobe's programs store it
    webp,         // lossless
};

// `profile`: an ICC profile to embed (png, jpeg and webp only), or none.
void write_picture(const std::string& path, const rgba_picture& picture, picture_format format,
                   const std::string& profile = "");

// An ICC profile of sRGB's primaries and white but no tone curve: a value v
// of 255 means linear light v / 255. With `table_entries`, its three curves
// are tables of that many, 2 bytes each.
std::string linear_light_profile(int table_entries = 0);

// Frames of one size, each shown a tenth of a second.
void write_animated_gif(const std::string& path, const std::vector<rgba_picture>& frames);
void write_animated_webp(const std::string& path, const std::vector<rgba_picture>& frames);

// A header that claims `width` x `height` pixels, with no picture after it.
std::string png_header_only(int width, int height);

// Files made to ask a reader for far more than they show.

// A GIF of a `screen_width` x `screen_height` screen whose one frame, at its
// corner, is `frame_width` x `frame_height`; its pixels all red where
// `with_pixels`, none otherwise.
std::string gif_of_one_frame(int screen_width, int screen_height, int frame_width, int frame_height,
                             bool with_pixels);

// A run-length encoded BMP of 1 x `height` pixels: one red pixel in its bottom
// row, then the end of the picture.
std::string thin_bmp(int height);

// A progressive JPEG of `picture` whose last scan is written `times` times.
std::string jpeg_of_repeated_scans(const rgba_picture& picture, int times);

// A PNG of `picture` with a zTXt chunk of `text_bytes` zeros before its
// pixels, left as a hole in the file.
void write_png_with_text(const std::string& path, const rgba_picture& picture, uint32_t text_bytes);

// An SVG of a red rectangle whose internal entity of `entity_bytes` letters
// is used `uses` times in a <desc>.
std::string svg_of_flat_entity(size_t entity_bytes, int uses);

// An SVG of a red rectangle and `groups` empty groups after it.
std::string svg_of_empty_groups(int groups);

// A JPEG of `picture` after `count` APP2 markers of `bytes` each: parts of a
// colour profile where `profile_parts`, others otherwise.
std::string jpeg_after_app2_markers(const rgba_picture& picture, int count, size_t bytes, bool profile_parts);

// A WebP file of the simple format (one VP8 or VP8L chunk) given a VP8X
// chunk that declares a canvas of `canvas_width` x `canvas_height`.
std::string webp_on_canvas(const std::string& still, int canvas_width, int canvas_height);

#endif
