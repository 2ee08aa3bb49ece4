/*
 * Builds terminal control text by appending to the caller's string, never clearing it.
 */
#include "terminal/escapes.h"

const char synchronized_output_start[] = "\x1b[?2026h";
const char synchronized_output_end[] = "\x1b[?2026l";

void append_number(std::string& out, unsigned value)
{
    char digits[10];
    int count = 0;
    // Digits come out last first, and testing afterwards lets 0 still give one digit.
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        out += digits[--count];
}

void append_cursor_move(std::string& out, int row, int column)
{
    out += "\x1b[";
    append_number(out, (unsigned)row + 1);
    out += ';';
    append_number(out, (unsigned)column + 1);
    out += 'H';
}
