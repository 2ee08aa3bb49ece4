#include "frame/png_encoder.h"

#include <png.h>

#include <vector>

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
// pixel.
static bool write_image(png_structp png, png_infop info, const uint8_t* rows, const png_color* palette,
                        const png_form& form, const byte_sink& sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, (void*)&sink, write_to_sink, flush_nothing);
    png_set_IHDR(png, info, (png_uint_32)form.width, (png_uint_32)form.height, 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, 256);
    // Pixels per unit across and down: each pixel 6/5 as tall as it is wide.
    if (form.monitor_pixel_shape)
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    if (form.up_filtered) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(png, form.up_filtered->zlib_strategy);
        png_set_compression_level(png, form.up_filtered->zlib_level);
    }
    png_write_info(png, info);
    const size_t row_bytes = palette ? (size_t)form.width : (size_t)form.width * 3;
    for (int row = 0; row < form.height; row++)
        png_write_row(png, rows + (size_t)row * row_bytes);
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
    rows.resize(pixels * 3);
    for (size_t i = 0; i < pixels; i++) {
        rows[3 * i] = (uint8_t)(picture[i] >> 16);
        rows[3 * i + 1] = (uint8_t)(picture[i] >> 8);
        rows[3 * i + 2] = (uint8_t)picture[i];
    }
    return write_png(rows.data(), nullptr, form, sink);
}
