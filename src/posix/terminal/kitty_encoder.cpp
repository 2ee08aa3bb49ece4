#include "terminal/kitty_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "frame/png_encoder.h"
#include "frame/point_colours.h"
#include "terminal/escapes.h"
#include "terminal/pixel_picture.h"

// The size of a chunk's payload that the protocol allows at most.
static const size_t chunk_size = 4096;

// The most of the terminal's memory the stored images take, as kitty holds
// them (four bytes a pixel), well inside its own default quota of 320 MB: at
// 1600 x 1200 the loop's twelve, beyond that fewer, each frame then sent.
static const size_t stored_pixel_bytes = (size_t)96 << 20;

static struct {
    std::string compressed;
    // What each stored image shows, as the frame it was made from: its own
    // colours, or its indices and their colours; empty where it holds none
    // of the present layout.
    std::vector<uint8_t> stored[kitty_stored_images];
    int stored_count;  // the ids the present layout may use, from 1
    unsigned last_shown[kitty_stored_images];
    unsigned frames;
    std::vector<uint8_t> frame;  // the frame being encoded, in that form
    int showing_id;              // the image this frame shows
    bool showing_stored;         // already in the terminal
    int placed_id;               // the image on screen, 0 where none is
} image;

static bool append_png_bytes(void*, const uint8_t* bytes, size_t count)
{
    image.compressed.append((const char*)bytes, count);
    return true;
}

// Each row of indices less the row above (PNG's Up filter): a row that
// repeats the one before (the picture's own rows shown two or more times) is
// all zeros, and so is much of any other, as the flag changes little from one
// row to the next. Where some index is shown four times across, zlib's runs
// alone take each stretch of one index as it comes, fastest; shown two or
// three times, a pixel and its copies are too short for runs, and zlib's
// matches at level 2 take them, with stretches like the row above, in a
// quarter fewer bytes and no more time. A row of 24-bit pixels that does not
// repeat the one above is each pixel less the one to its left instead: a
// point's own colour differs from its neighbour's above as much as beside
// it, and each pixel of the picture shown two or more times across leaves
// zeros, which runs need at a distance of one byte, not three. Memory level
// 4 for the indices: a hash table and blocks small enough to stay in the
// cache, faster and here no larger; a photograph's pixels keep zlib's
// default 8, as at 4 they take a twentieth more bytes.
static const png_compression indexed_runs = {Z_BEST_SPEED, Z_RLE, 4, false};
static const png_compression indexed_matches = {2, Z_DEFAULT_STRATEGY, 4, false};
static const png_compression own_colours_compression = {Z_BEST_SPEED, Z_RLE, 8, true};

static const png_compression& indexed_compression(int width)
{
    return width > 3 * frame_width ? indexed_runs : indexed_matches;
}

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

static void append_compressed(std::string& out, int image_id, int x_offset, int y_offset);

void append_kitty_image(std::string& out, int image_id, const uint8_t* picture, int width, int height,
                        int x_offset, int y_offset, const colour_table& colours)
{
    compress_picture(picture, width, height, indexed_compression(width), colours);
    append_compressed(out, image_id, x_offset, y_offset);
}

void append_kitty_image(std::string& out, int image_id, const uint32_t* picture, int width, int height,
                        int x_offset, int y_offset)
{
    compress_picture(picture, width, height, own_colours_compression);
    append_compressed(out, image_id, x_offset, y_offset);
}

// Placement 1 of the image at the cursor, the cursor not moved.
static void append_placement_keys(std::string& out, int image_id, int x_offset, int y_offset)
{
    out += "p=1,C=1,i=";
    append_number(out, (unsigned)image_id);
    out += ",X=";
    append_number(out, (unsigned)x_offset);
    out += ",Y=";
    append_number(out, (unsigned)y_offset);
    out += ',';
}

static void append_compressed(std::string& out, int image_id, int x_offset, int y_offset)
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
            out += "a=T,f=100,";
            append_placement_keys(out, image_id, x_offset, y_offset);
        }
        out += sent + count < total ? "q=2,m=1;" : "q=2,m=0;";
        append_base64(out, data + sent, count);
        out += "\x1b\\";
    }
}

// Placed at the cursor, moved to the picture's cell first: the stored image
// shown again, or the picture sent under the id it is stored as; then the
// image shown before taken off the screen, its data kept.
static void append_shown(std::string& out, const pixel_picture& shown, const colour_table& colours)
{
    int column = shown.x / shown.cell_width, row = shown.y / shown.cell_height;
    append_cursor_move(out, row, column);
    int x_offset = shown.x - column * shown.cell_width, y_offset = shown.y - row * shown.cell_height;
    int id = image.showing_id;
    size_t before = out.size();
    if (image.showing_stored) {
        out += "\x1b_Ga=p,";
        append_placement_keys(out, id, x_offset, y_offset);
        out += "q=2\x1b\\";
    } else if (!shown.own_colours.empty()) {
        append_kitty_image(out, id, shown.own_colours.data(), shown.width, shown.height, x_offset, y_offset);
    } else {
        append_kitty_image(out, id, shown.pixels.data(), shown.width, shown.height, x_offset, y_offset, colours);
    }
    if (out.size() == before) {
        // Nothing sent: the screen keeps the image before, and the id holds no frame.
        image.stored[id - 1].clear();
        return;
    }
    if (image.placed_id != 0 && image.placed_id != id) {
        out += "\x1b_Ga=d,d=i,i=";
        append_number(out, (unsigned)image.placed_id);
        out += ",q=2\x1b\\";
    }
    image.placed_id = id;
}

// Each point in its own colour where the frame has them. A frame stored
// before is shown again without being sampled or sent; any other takes the
// id shown longest ago.
static const std::string& encode_kitty_frame(const uint8_t* picture, const colour_table& colours)
{
    const uint32_t* own_colours = point_colour_frame(picture, colours);
    std::vector<uint8_t>& frame = image.frame;
    if (own_colours) {
        frame.assign((const uint8_t*)own_colours, (const uint8_t*)(own_colours + frame_size));
    } else {
        frame.assign(picture, picture + frame_size);
        frame.insert(frame.end(), (const uint8_t*)colours.entries, (const uint8_t*)(colours.entries + 256));
    }
    int slot = -1;
    for (int s = 0; s < image.stored_count && slot < 0; s++)
        if (image.stored[s] == frame)
            slot = s;
    image.showing_stored = slot >= 0;
    if (slot < 0) {
        slot = (int)(std::min_element(image.last_shown, image.last_shown + image.stored_count) - image.last_shown);
        image.stored[slot].swap(frame);
    }
    image.last_shown[slot] = ++image.frames;
    image.showing_id = slot + 1;
    return encode_pixel_frame(image.showing_stored ? nullptr : picture, own_colours, "", append_shown, colours);
}

// A new layout is a new size: no stored image fits it.
static void lay_out_kitty_picture(const terminal_size& size, terminal_colours colours)
{
    lay_out_pixel_picture(size, colours);
    const pixel_picture& shown = laid_out_pixel_picture();
    size_t image_bytes = (size_t)shown.width * shown.height * 4;
    size_t fitting = std::max(stored_pixel_bytes / image_bytes, (size_t)1);
    image.stored_count = (int)std::min(fitting, (size_t)kitty_stored_images);
    for (std::vector<uint8_t>& stored : image.stored)
        stored.clear();
}

// Every image the view may have stored removed, and its data freed.
static_assert(kitty_stored_images < 100, "ids of two digits");
struct removal_text {
    char text[kitty_stored_images * 24];
};
static constexpr removal_text removal_of_every_image()
{
    removal_text removal{};
    size_t at = 0;
    auto put = [&removal, &at](const char* text) {
        while (*text)
            removal.text[at++] = *text++;
    };
    for (int id = 1; id <= kitty_stored_images; id++) {
        put("\x1b_Ga=d,d=I,i=");
        if (id >= 10)
            removal.text[at++] = (char)('0' + id / 10);
        removal.text[at++] = (char)('0' + id % 10);
        put(",q=2\x1b\\");
    }
    return removal;
}
static constexpr removal_text every_image_removed = removal_of_every_image();

const terminal_encoder kitty_encoder = {lay_out_kitty_picture, encode_kitty_frame, every_image_removed.text};
