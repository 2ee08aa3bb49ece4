#include "terminal/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "picture/point_colours.h"
#include "terminal/escapes.h"
#include "terminal/pixel_picture.h"

const char kitty_image_removal[] = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";  // image kitty_image_id

// The size of a chunk's payload that the protocol allows at most.
static const size_t chunk_size = 4096;

static struct {
    colour_lookup rgb;
    std::vector<uint8_t> row;  // one row of pixels, three bytes each
    std::string compressed;
} image;

// Rows come in whole and the stream keeps them in view, so the rows that
// repeat a row before (the picture's own rows shown twice or more) cost a few
// bytes each even at the fastest level.
template <typename pixel>
static void compress_picture(const pixel* picture, int width, int height, uint32_t (*rgb_of)(pixel))
{
    z_stream stream = {};
    deflateInit(&stream, Z_BEST_SPEED);
    image.row.resize((size_t)width * 3);
    image.compressed.resize(deflateBound(&stream, (uLong)width * 3 * height));
    stream.next_out = (Bytef*)&image.compressed[0];
    stream.avail_out = (uInt)image.compressed.size();
    for (int y = 0; y < height; y++) {
        const pixel* source = picture + (size_t)y * width;
        uint8_t* bytes = image.row.data();
        for (int x = 0; x < width; x++) {
            uint32_t rgb = rgb_of(source[x]);
            *bytes++ = (uint8_t)(rgb >> 16);
            *bytes++ = (uint8_t)(rgb >> 8);
            *bytes++ = (uint8_t)rgb;
        }
        stream.next_in = image.row.data();
        stream.avail_in = (uInt)image.row.size();
        deflate(&stream, y == height - 1 ? Z_FINISH : Z_NO_FLUSH);
    }
    image.compressed.resize(stream.total_out);
    deflateEnd(&stream);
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

static void append_compressed(std::string& out, int width, int height, int x_offset, int y_offset);

void append_kitty_image(std::string& out, const uint8_t* picture, int width, int height, int x_offset,
                        int y_offset, const colour_table& colours)
{
    refresh_colour_lookup(image.rgb, colours, packed_rgb);
    compress_picture<uint8_t>(picture, width, height, [](uint8_t index) { return image.rgb.of_index[index]; });
    append_compressed(out, width, height, x_offset, y_offset);
}

void append_kitty_image(std::string& out, const uint32_t* picture, int width, int height, int x_offset,
                        int y_offset)
{
    compress_picture<uint32_t>(picture, width, height, [](uint32_t rgb) { return rgb; });
    append_compressed(out, width, height, x_offset, y_offset);
}

static void append_compressed(std::string& out, int width, int height, int x_offset, int y_offset)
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
            out += "a=T,f=24,o=z,p=1,C=1,i=";
            append_number(out, (unsigned)kitty_image_id);
            out += ",s=";
            append_number(out, (unsigned)width);
            out += ",v=";
            append_number(out, (unsigned)height);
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
