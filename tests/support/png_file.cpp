/*
 * Opens a PNG, from a path or from bytes in memory, as a stdio stream and decodes it through
 * libpng. Both public functions hand their stream to read_png_stream, which sets libpng up and
 * turns a failure into a message, while read_rows decodes. No conversion is asked of libpng, so
 * pixels arrive as the file stores them.
 */
#include "png_file.h"

#include <stdio.h>

#include <png.h>

namespace {

// Owns the stream and libpng's structs, so each return from read_png_stream releases them.
struct png_reading {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~png_reading()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            fclose(file);
    }
};

// Kept free of objects with destructors, as libpng leaves it by longjmp.
bool read_rows(png_structp png, png_infop info, indexed_png& image)
{
    // An error in a libpng call below jumps back here with a non-zero value; `image` may be partly
    // filled by then.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    image.colour_type = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) & PNG_INFO_PLTE)
        for (int i = 0; i < entries; i++)
            image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    png_uint_32 across = 0, down = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &across, &down, &unit) & PNG_INFO_pHYs) {
        image.pixels_across = across;
        image.pixels_down = down;
        image.per_metre = unit == PNG_RESOLUTION_METER;
    }
    size_t row_bytes = png_get_rowbytes(png, info);
    // An 8-bit indexed row of 5 pixels takes 5 bytes, without padding.
    image.pixels.resize(row_bytes * image.height);
    for (uint32_t row = 0; row < image.height; row++)
        png_read_row(png, image.pixels.data() + row * row_bytes, nullptr);
    // Reads on to the end chunk, so a file cut off after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

// `name` is what the messages call it.
bool read_png_stream(FILE* file, const std::string& name, indexed_png& image, std::string& error)
{
    png_reading reading;
    reading.file = file;
    if (!reading.file) {
        error = "cannot open " + name;
        return false;
    }
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    reading.info = png_create_info_struct(reading.png);
    png_init_io(reading.png, reading.file);
    if (!read_rows(reading.png, reading.info, image)) {
        error = name + " is not a valid PNG";
        return false;
    }
    return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, indexed_png& image, std::string& error)
{
    return read_png_stream(fopen(path.c_str(), "rb"), path, image, error);
}

bool read_indexed_png_bytes(const std::string& bytes, indexed_png& image, std::string& error)
{
    return read_png_stream(fmemopen((void*)bytes.data(), bytes.size(), "rb"), "the PNG", image, error);
}
