// The terminal's picture as bytes: the layout of the 320 x 200 picture on the
// cell grid, and each frame encoded as what changed since the last.
#ifndef FLAG_POSIX_TERMINAL_TERMINAL_ENCODER_H
#define FLAG_POSIX_TERMINAL_TERMINAL_ENCODER_H

#include <string>

#include "display.h"

struct terminal_size {
    int columns, rows;
    int width_pixels, height_pixels;  // 0 where the terminal does not say
};

// How colours are sent: 24-bit, or xterm's 256 colours either dithered in a
// pattern fixed to the picture's pixels or each the nearest.
enum class terminal_colours { true_colour, dithered_256, nearest_256 };

// Appends the decimal digits of `value`. Numbers are written by hand: a frame
// holds thousands, and the formatted output functions cost more than the rest
// of the encoding.
void append_number(std::string& out, unsigned value);

// Appends the move of the cursor to a cell, both counted from 0.
void append_cursor_move(std::string& out, int row, int column);

// Fits the picture to a terminal. The next frame then clears the screen and is
// written whole.
void lay_out_terminal_picture(const terminal_size& size, terminal_colours colours);

// The bytes that bring the screen from the last frame encoded to this one,
// inside synchronized-output brackets.
const std::string& encode_terminal_frame(const uint8_t* picture, const colour_table& colours);

#endif
