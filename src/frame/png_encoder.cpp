#include "frame/png_encoder.h"

#include <png.h>
#include <string.h>
#include <zlib.h>

#include <vector>

static const png_compression own_colours_frame_compression = {3, Z_DEFAULT_STRATEGY, 8, true};
const png_form own_colours_frame_png = {frame_width, frame_height, true, &own_colours_frame_compression, false};

// The caller says what went wrong; libpng is to say nothing.
static void stop_quietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

static void ignore_warning(png_structp, png_const_charp) {}

static void write_to_sink(png_structp png, png_bytep bytes, png_size_t count)
{
    const byte_sink& sink = *(const byte_sink*)png_get_io_ptr(png);
    if (!sink.write(sink.context, bytes, count))
        png_error(png, nullptr);
}

static void flush_nothing(png_structp) {}

// Kept free of objects with destructors, as libpng leaves it by longjmp. An
// indexed picture comes with its palette; without one, `rows` are 3 bytes a
// pixel, or 4 with a clear background.
static bool write_image(png_structp png, png_infop info, const uint8_t* rows, const png_color* palette,
                        const png_form& form, const byte_sink& sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, (void*)&sink, write_to_sink, flush_nothing);
    const int pixel_bytes = form.clear_background ? 4 : 3;
    png_set_IHDR(png, info, (png_uint_32)form.width, (png_uint_32)form.height, 8,
                 palette                 ? PNG_COLOR_TYPE_PALETTE
                 : form.clear_background ? PNG_COLOR_TYPE_RGB_ALPHA
                                         : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, 256);
    static_assert(background_index == 0, "the clear entry is the first");
    static const png_byte clear = 0;
    if (palette && form.clear_background)
        png_set_tRNS(png, info, &clear, 1, nullptr);
    // Pixels per unit across and down: each pixel 6/5 as tall as it is wide.
    if (form.monitor_pixel_shape)
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    const png_compression* chosen = form.up_filtered;
    const bool sub_where_new = chosen && chosen->sub_filtered_new_rows;
    if (chosen) {
        // Both filters from the start, so that libpng holds the rows each
        // needs; each later row then takes one.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, sub_where_new ? PNG_FILTER_SUB | PNG_FILTER_UP : PNG_FILTER_UP);
        png_set_compression_strategy(png, chosen->zlib_strategy);
        png_set_compression_level(png, chosen->zlib_level);
        png_set_compression_mem_level(png, chosen->zlib_memory_level);
    }
    png_write_info(png, info);
    const size_t row_bytes = palette ? (size_t)form.width : (size_t)form.width * pixel_bytes;
    for (int row = 0; row < form.height; row++) {
        const uint8_t* at = rows + (size_t)row * row_bytes;
        // libpng sets up the rows its filters need with the first row, so
        // that one is left to its own choice between the two.
        if (sub_where_new && row > 0) {
            bool repeats = memcmp(at, at - row_bytes, row_bytes) == 0;
            png_set_filter(png, PNG_FILTER_TYPE_BASE, repeats ? PNG_FILTER_UP : PNG_FILTER_SUB);
        }
        png_write_row(png, at);
    }
    png_write_end(png, info);
    return true;
}

static bool write_png(const uint8_t* rows, const png_color* palette, const png_form& form, const byte_sink& sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_quietly, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = info && write_image(png, info, rows, palette, form, sink);
    png_destroy_write_struct(&png, &info);
    return written;
}

bool encode_png(const uint8_t* picture, const colour_table& colours, const png_form& form, const byte_sink& sink)
{
    png_color palette[256];
    colours_in_8bit(colours.entries, palette);
    return write_png(picture, palette, form, sink);
}

bool encode_png(const uint32_t* picture, const png_form& form, const byte_sink& sink)
{
    static std::vector<uint8_t> rows;
    const size_t pixels = (size_t)form.width * form.height;
    const int bytes = form.clear_background ? 4 : 3;
    rows.resize(pixels * bytes);
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* pixel = &rows[bytes * i];
        pixel[0] = (uint8_t)(picture[i] >> 16);
        pixel[1] = (uint8_t)(picture[i] >> 8);
        pixel[2] = (uint8_t)picture[i];
        if (form.clear_background)
            pixel[3] = (uint8_t)(picture[i] >> 24);
    }
    return write_png(rows.data(), nullptr, form, sink);
}
