#include "capture/png_encoder.h"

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

// Kept free of objects with destructors, as libpng leaves it by longjmp.
static bool write_image(png_structp png, png_infop info, const uint8_t* picture, const png_color* palette,
                        const byte_sink& sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, (void*)&sink, write_to_sink, flush_nothing);
    png_set_IHDR(png, info, frame_width, frame_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    // Pixels per unit across and down: each pixel 6/5 as tall as it is wide.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int row = 0; row < frame_height; row++)
        png_write_row(png, picture + row * frame_width);
    png_write_end(png, info);
    return true;
}

bool encode_png(const uint8_t* picture, const colour_table& colours, const byte_sink& sink)
{
    png_color palette[256];
    colours_in_8bit(colours.entries, palette);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_quietly, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = info && write_image(png, info, picture, palette, sink);
    png_destroy_write_struct(&png, &info);
    return written;
}
