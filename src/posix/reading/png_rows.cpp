// A PNG file read a row at a time, an interlaced one pass by pass, each
// pass's pixels folded where they lie; the chunks the cloth does not use are
// skipped as they pass.
#include <setjmp.h>
#include <string.h>

#include <vector>

#include <png.h>

#include "reading/picture_input.h"

namespace {

struct png_errors {
    jmp_buf back;
    std::string message;
};

void on_error(png_structp png, png_const_charp message)
{
    png_errors* errors = (png_errors*)png_get_error_ptr(png);
    errors->message = message;
    longjmp(errors->back, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_from_input(png_structp png, png_bytep into, png_size_t count)
{
    if (!((picture_input*)png_get_io_ptr(png))->read_all(into, count))
        png_error(png, "the file ends early");
}

}  // namespace

bool cloth_from_png(picture_input& in, cloth& woven, std::string& why)
{
    const uint8_t* h = in.head;
    if (in.head_size < 24 || memcmp(h + 12, "IHDR", 4) != 0) {
        why = "it cannot be decoded (no IHDR chunk)";
        return false;
    }
    if (!size_taken((long)big_endian(h + 16, 4), (long)big_endian(h + 20, 4), why))
        return false;

    png_errors errors;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "it cannot be decoded (out of memory)";
        return false;
    }
    // Nothing with a destructor is made after setjmp: longjmp would skip it.
    std::vector<uint8_t> row;
    std::string profile;
    picture_rows* volatile rows = nullptr;
    bool made = false;
    if (setjmp(errors.back) == 0) {
        png_set_read_fn(png, &in, read_from_input);
        png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_set_chunk_malloc_max(png, most_profile_bytes);
        // Of the ancillary chunks only the colour profile and the
        // transparency matter; text, times and the rest are passed over.
        static const png_byte kept[] = {'i', 'C', 'C', 'P', '\0'};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kept, 1);
        png_read_info(png, info);
        png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
        png_read_update_info(png, info);

        png_charp name;
        int compression;
        png_bytep data;
        png_uint_32 length;
        if (png_get_iCCP(png, info, &name, &compression, &data, &length))
            profile.assign((const char*)data, length);
        rows = new picture_rows(width, height, profile);
        row.resize(png_get_rowbytes(png, info));
        // Without interlace handling libpng hands over each pass's own rows.
        for (int pass = 0; pass < (interlaced ? 7 : 1); pass++) {
            png_uint_32 pass_rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
            png_uint_32 pass_columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
            if (pass_rows == 0 || pass_columns == 0)
                continue;
            for (png_uint_32 r = 0; r < pass_rows; r++) {
                png_read_row(png, row.data(), nullptr);
                if (interlaced)
                    rows->add(PNG_ROW_FROM_PASS_ROW(r, pass), row.data(), pass_columns, PNG_PASS_START_COL(pass),
                              1 << PNG_PASS_COL_SHIFT(pass));
                else
                    rows->add(r, row.data(), width);
            }
        }
        made = rows->weave_into(woven, why);
    } else {
        why = "it cannot be decoded (" + errors.message + ")";
    }
    delete rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return made;
}
