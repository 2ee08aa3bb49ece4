// One picture as an 8-bit indexed-colour PNG, or in 24-bit colour: the
// capture's frames and the terminal's kitty pictures.
#ifndef FLAG_FRAME_PNG_ENCODER_H
#define FLAG_FRAME_PNG_ENCODER_H

#include "frame/byte_sink.h"
#include "frame/colours.h"

// Every row less the row above (PNG's Up filter), compressed by zlib at
// `zlib_level` with `zlib_strategy` and `zlib_memory_level`, as zlib.h names
// them. With `sub_filtered_new_rows`, a row unlike the one above is instead
// each pixel less the pixel to its left (Sub): a picture enlarged by
// repeating pixels then has runs of zeros across as well as down.
struct png_compression {
    int zlib_level, zlib_strategy, zlib_memory_level;
    bool sub_filtered_new_rows;
};

struct png_form {
    int width, height;
    bool monitor_pixel_shape;            // marked with the 5:6 pixel shape of the 4:3 monitor
    const png_compression* up_filtered;  // or nullptr for libpng's own filters and compression
    // The background clear: an indexed picture's index 0 transparent, and
    // pixels of 0xAARRGGBB written in 32-bit colour with their alpha.
    bool clear_background;
};

// A captured frame: 320 x 200, the monitor's shape, libpng's own compression.
const png_form frame_png = {frame_width, frame_height, true, nullptr, false};
// The same frame in its points' own colours: each row less the pixel to its
// left, or less the row above where it repeats, at zlib's level 3. libpng's
// own choice among its filters, at level 6, takes three times as long for a
// tenth fewer bytes.
extern const png_form own_colours_frame_png;

// `height` rows of `width` indices with the colour table as the palette.
// Returns true once every byte has gone to `sink`, false where the sink
// refused some or libpng ran out of memory.
bool encode_png(const uint8_t* picture, const colour_table& colours, const png_form& form, const byte_sink& sink);
// The same for rows of 0xRRGGBB pixels, in 24-bit colour (or 32-bit, as above).
bool encode_png(const uint32_t* picture, const png_form& form, const byte_sink& sink);

#endif
