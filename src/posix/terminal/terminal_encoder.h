// The terminal's picture as bytes, one encoder a protocol: the 320 x 200
// picture laid out on the terminal, each frame encoded as what changed since
// the last, and what takes the picture away at the end.
#ifndef FLAG_POSIX_TERMINAL_TERMINAL_ENCODER_H
#define FLAG_POSIX_TERMINAL_TERMINAL_ENCODER_H

#include <string>

#include "display.h"

struct terminal_size {
    int columns, rows;
    int width_pixels, height_pixels;  // 0 where the terminal does not say
};

// How cells send colours: 24-bit, or xterm's 256 colours either dithered in a
// pattern fixed to the picture's pixels or each the nearest.
enum class terminal_colours { true_colour, dithered_256, nearest_256 };

struct terminal_encoder {
    // Fits the picture to a terminal. The next frame then clears the screen
    // and is written whole. Images in the terminal's pixels need its size in
    // pixels.
    void (*lay_out)(const terminal_size& size, terminal_colours colours);
    // The bytes that bring the screen from the last frame encoded to this one,
    // inside synchronized-output brackets.
    const std::string& (*encode_frame)(const uint8_t* picture, const colour_table& colours);
    // What takes the picture away and puts back the modes it needed, before
    // the terminal is given back.
    const char* ending;
};

// Each cell two pixels, as a space, a full block or a half block in the
// colours that keep the fewest bytes.
extern const terminal_encoder cells_encoder;
// The picture at the terminal's pixel size, centred with black around, each
// frame one sixel image or one image of kitty's graphics protocol.
extern const terminal_encoder sixel_encoder;
extern const terminal_encoder kitty_encoder;

#endif
