#include "terminal/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>

#include "frame/png_encoder.h"
#include "frame/point_colours.h"
#include "terminal/escapes.h"
#include "terminal/pixel_picture.h"

const char kitty_image_removal[] = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";  // image kitty_image_id

// The size of a chunk's payload that the protocol allows at most.
static const size_t chunk_size = 4096;

static struct {
    std::string compressed;
} image;

static bool append_png_bytes(void*, const uint8_t* bytes, size_t count)
{
    image.compressed.append((const char*)bytes, count);
    return true;
}

// Each row of indices less the row above: a row that repeats the one before
// (the picture's own rows shown two or more times) is all zeros, and so is
// much of any other, as the flag changes little from one row to the next.
// Zeros need only runs, the fastest of zlib's ways. A row of 24-bit pixels
// that does not repeat the one above is each pixel less the one to its left
// instead: a point's own colour differs from its neighbour's above as much as
// beside it, and each pixel of the picture shown two or more times across
// leaves zeros, which runs need at a distance of one byte, not three.
static const png_compression indexed_compression = {Z_BEST_SPEED, Z_RLE, false};
static const png_compression own_colours_compression = {Z_BEST_SPEED, Z_RLE, true};

// The picture as a PNG of palette indices, a third of the bytes of 24-bit
// pixels to compress, or of 24-bit pixels without a palette; a picture
// libpng could not make sends nothing.
template <typename pixel, typename... palette>
static void compress_picture(const pixel* picture, int width, int height, const png_compression& compression,
                             const palette&... colours)
{
    image.compressed.clear();
    if (!encode_png(picture, colours..., png_form{width, height, false, &compression, false},
                    byte_sink{append_png_bytes, nullptr}))
        image.compressed.clear();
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
    compress_picture(picture, width, height, indexed_compression, colours);
    append_compressed(out, x_offset, y_offset);
}

void append_kitty_image(std::string& out, const uint32_t* picture, int width, int height, int x_offset,
                        int y_offset)
{
    compress_picture(picture, width, height, own_colours_compression);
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
