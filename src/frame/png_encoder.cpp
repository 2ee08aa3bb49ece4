#include "frame/png_encoder.h"

#include <png.h>

// The capture display says what went wrong; libpng is to say nothing.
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

// How a picture's rows are laid out: indices of a palette, with the alpha of
// its first `clear_entries` entries 0, or 3 or 4 bytes a pixel.
struct row_form {
    const png_color* palette;
    int clear_entries;
    int bytes_per_pixel;
};

// Kept free of objects with destructors, as libpng leaves it by longjmp.
static bool write_image(png_structp png, png_infop info, const uint8_t* rows, const row_form& form,
                        const byte_sink& sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, (void*)&sink, write_to_sink, flush_nothing);
    const png_color* palette = form.palette;
    int colour_type = palette ? PNG_COLOR_TYPE_PALETTE
                      : form.bytes_per_pixel == 4 ? PNG_COLOR_TYPE_RGB_ALPHA
                                                  : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, frame_width, frame_height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette)
        png_set_PLTE(png, info, palette, 256);
    static const png_byte clear = 0;
    if (palette && form.clear_entries)
        png_set_tRNS(png, info, &clear, form.clear_entries, nullptr);
    // Pixels per unit across and down: each pixel 6/5 as tall as it is wide.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    const int row_bytes = palette ? frame_width : frame_width * form.bytes_per_pixel;
    for (int row = 0; row < frame_height; row++)
        png_write_row(png, rows + row * row_bytes);
    png_write_end(png, info);
    return true;
}

static bool write_png(const uint8_t* rows, const row_form& form, const byte_sink& sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_quietly, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = info && write_image(png, info, rows, form, sink);
    png_destroy_write_struct(&png, &info);
    return written;
}

bool encode_png(const uint8_t* picture, const colour_table& colours, const byte_sink& sink, bool clear_background)
{
    png_color palette[256];
    colours_in_8bit(colours.entries, palette);
    static_assert(background_index == 0, "the clear entries are the first");
    return write_png(picture, {palette, clear_background ? 1 : 0, 1}, sink);
}

bool encode_png(const uint32_t* picture, const byte_sink& sink, bool with_alpha)
{
    static uint8_t rows[frame_size * 4];
    const int bytes = with_alpha ? 4 : 3;
    for (int i = 0; i < frame_size; i++) {
        uint8_t* pixel = rows + bytes * i;
        pixel[0] = (uint8_t)(picture[i] >> 16);
        pixel[1] = (uint8_t)(picture[i] >> 8);
        pixel[2] = (uint8_t)picture[i];
        if (with_alpha)
            pixel[3] = (uint8_t)(picture[i] >> 24);
    }
    return write_png(rows, {nullptr, 0, bytes}, sink);
}
