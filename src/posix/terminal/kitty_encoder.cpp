#include "terminal/kitty_encoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "frame/point_colours.h"
#include "terminal/escapes.h"
#include "terminal/pixel_picture.h"

const char kitty_image_removal[] = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";  // image kitty_image_id

// The size of a chunk's payload that the protocol allows at most.
static const size_t chunk_size = 4096;

static struct {
    std::string compressed;
} image;

// libpng's memory comes from operator new, so that running out of it ends
// the run as it does anywhere else in the view.
static png_voidp allocate(png_structp, png_alloc_size_t size)
{
    return ::operator new(size);
}

static void release(png_structp, png_voidp block)
{
    ::operator delete(block);
}

static void stop(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

static void ignore_warning(png_structp, png_const_charp) {}

static void append_png_bytes(png_structp, png_bytep bytes, png_size_t count)
{
    image.compressed.append((const char*)bytes, count);
}

static void flush_nothing(png_structp) {}

// Kept free of objects with destructors, as libpng leaves it by longjmp.
// Rows of indices come with their palette; without one, of 3 bytes a pixel.
static bool write_png(png_structp png, png_infop info, const uint8_t* picture, int width, int height,
                      const png_color* palette)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, nullptr, append_png_bytes, flush_nothing);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, 256);
    // Each row less the row above: a row that repeats the one before (the
    // picture's own rows shown two or more times) is all zeros, and so is
    // much of any other, as the flag changes little from one row to the
    // next. Zeros need only runs, the fastest of zlib's ways.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    const size_t row_bytes = palette ? (size_t)width : (size_t)width * 3;
    for (int y = 0; y < height; y++)
        png_write_row(png, picture + (size_t)y * row_bytes);
    png_write_end(png, info);
    return true;
}

// The picture as a PNG of palette indices, a third of the bytes of 24-bit
// pixels to compress, or of 24-bit pixels without a palette.
static void compress_picture(const uint8_t* picture, int width, int height, const png_color* palette)
{
    image.compressed.clear();
    png_structp png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, stop, ignore_warning, nullptr, allocate, release);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || !write_png(png, info, picture, width, height, palette))
        image.compressed.clear();
    png_destroy_write_struct(&png, &info);
}

static void append_base64(std::string& out, const uint8_t* bytes, size_t count)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < count; i += 3) {
        uint32_t group = (uint32_t)bytes[i] << 16;
        if (i + 1 < count)
            group |= (uint32_t)bytes[i + 1] << 8;
        if (i + 2 < count)
            group |= bytes[i + 2];
        out += digits[group >> 18];
        out += digits[group >> 12 & 63];
        out += i + 1 < count ? digits[group >> 6 & 63] : '=';
        out += i + 2 < count ? digits[group & 63] : '=';
    }
}

static void append_compressed(std::string& out, int x_offset, int y_offset);

void append_kitty_image(std::string& out, const uint8_t* picture, int width, int height, int x_offset,
                        int y_offset, const colour_table& colours)
{
    png_color palette[256];
    colours_in_8bit(colours.entries, palette);
    compress_picture(picture, width, height, palette);
    append_compressed(out, x_offset, y_offset);
}

void append_kitty_image(std::string& out, const uint32_t* picture, int width, int height, int x_offset,
                        int y_offset)
{
    static std::vector<uint8_t> rgb;
    rgb.resize((size_t)width * height * 3);
    for (size_t i = 0; i < (size_t)width * height; i++) {
        rgb[3 * i] = (uint8_t)(picture[i] >> 16);
        rgb[3 * i + 1] = (uint8_t)(picture[i] >> 8);
        rgb[3 * i + 2] = (uint8_t)picture[i];
    }
    compress_picture(rgb.data(), width, height, nullptr);
    append_compressed(out, x_offset, y_offset);
}

static void append_compressed(std::string& out, int x_offset, int y_offset)
{
    // Whole groups of three bytes to a chunk, so that each chunk's base64
    // stands alone.
    const size_t bytes_per_chunk = chunk_size / 4 * 3;
    const uint8_t* data = (const uint8_t*)image.compressed.data();
    size_t total = image.compressed.size();
    for (size_t sent = 0; sent < total; sent += bytes_per_chunk) {
        size_t count = std::min(bytes_per_chunk, total - sent);
        out += "\x1b_G";
        if (sent == 0) {
            out += "a=T,f=100,p=1,C=1,i=";
            append_number(out, (unsigned)kitty_image_id);
            out += ",X=";
            append_number(out, (unsigned)x_offset);
            out += ",Y=";
            append_number(out, (unsigned)y_offset);
            out += ',';
        }
        out += sent + count < total ? "q=2,m=1;" : "q=2,m=0;";
        append_base64(out, data + sent, count);
        out += "\x1b\\";
    }
}

// Placed at the cursor, moved to the picture's cell first.
static void append_shown(std::string& out, const pixel_picture& shown, const colour_table& colours)
{
    int column = shown.x / shown.cell_width, row = shown.y / shown.cell_height;
    append_cursor_move(out, row, column);
    int x_offset = shown.x - column * shown.cell_width, y_offset = shown.y - row * shown.cell_height;
    if (!shown.own_colours.empty())
        append_kitty_image(out, shown.own_colours.data(), shown.width, shown.height, x_offset, y_offset);
    else
        append_kitty_image(out, shown.pixels.data(), shown.width, shown.height, x_offset, y_offset, colours);
}

// Each point in its own colour where the frame has them.
static const std::string& encode_kitty_frame(const uint8_t* picture, const colour_table& colours)
{
    return encode_pixel_frame(picture, point_colour_frame(picture, colours), "", append_shown, colours);
}

const terminal_encoder kitty_encoder = {lay_out_pixel_picture, encode_kitty_frame, kitty_image_removal};
