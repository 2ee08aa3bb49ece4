// The pieces of escape sequences that every encoder of the terminal's
// picture writes.
#ifndef FLAG_POSIX_TERMINAL_ESCAPES_H
#define FLAG_POSIX_TERMINAL_ESCAPES_H

#include <string>

// A frame's bytes go between these, so that the terminal shows it whole.
extern const char synchronized_output_start[];
extern const char synchronized_output_end[];

// Appends the decimal digits of `value`. Numbers are written by hand: a frame
// holds thousands, and the formatted output functions cost more than the rest
// of the encoding.
void append_number(std::string& out, unsigned value);

// Appends the move of the cursor to a cell, both counted from 0.
void append_cursor_move(std::string& out, int row, int column);

#endif
