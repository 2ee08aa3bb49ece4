/*
 * Replays a terminal's byte stream onto a grid of cells. take() cuts the stream into line breaks,
 * control sequences and glyphs; control() moves the cursor and sets the current colours, and
 * write_glyph() paints a cell with them and steps right. Cursor and colours last from one take()
 * to the next, but a control sequence has to be whole within one call. Most controls outside the
 * known few throw, so that a new one can't pass unnoticed.
 */
#include "screen_model.h"

#include <algorithm>
#include <stdexcept>

int64_t xterm_colour(int number)
{
    static const int cube_levels[6] = {0, 95, 135, 175, 215, 255};
    if (number < 16)
        return terminal_chosen_colour;
    if (number >= 232) {
        int64_t grey = 8 + 10 * (number - 232);
        return grey << 16 | grey << 8 | grey;
    }
    // The number is three base-6 digits, red first: 208 leaves 192, digits 5, 2 and 0, which is
    // 0xFF8700.
    int cube = number - 16;
    return (int64_t)cube_levels[cube / 36] << 16 | cube_levels[cube / 6 % 6] << 8 | cube_levels[cube % 6];
}

screen_model::screen_model(int columns, int rows)
    : columns_(columns), rows_(rows), cells_((size_t)columns * rows, {default_colour, default_colour}),
      writes_((size_t)columns * rows)
{
}

void screen_model::forget_writes()
{
    // The cells keep their colours; only the counts go back to zero.
    writes_.assign(writes_.size(), 0);
}

static std::vector<int> numbers_in(const std::string& parameters)
{
    std::vector<int> numbers;
    std::string number;
    // Runs one step past the end to store the last number. Empty parameters give {0} and "5;"
    // gives {5, 0}, so callers can count on values[0].
    for (size_t k = 0; k <= parameters.size(); k++) {
        if (k == parameters.size() || parameters[k] == ';') {
            numbers.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
        } else {
            number += parameters[k];
        }
    }
    return numbers;
}

void screen_model::control(const std::string& parameters, char final_byte)
{
    if (!parameters.empty() && parameters[0] == '?')
        return;  // modes: synchronized output, the alternate screen, the cursor
    std::vector<int> values = numbers_in(parameters);
    switch (final_byte) {
    case 'H':
        // Positions count from 1 in the stream and from 0 here, and a missing or zero one means 1:
        // "3;5" is row_ 2, column_ 4.
        row_ = std::max(values[0], 1) - 1;
        column_ = values.size() > 1 ? std::max(values[1], 1) - 1 : 0;
        break;
    case 'C':
        column_ += std::max(values[0], 1);
        break;
    case 'J':
        // Only the erase of the whole screen is modelled. It fills with the current background and
        // leaves the cursor and the write counts alone.
        if (values[0] != 2)
            throw std::runtime_error("erase " + parameters + "J");
        cells_.assign(cells_.size(), {background_, background_});
        break;
    case 'm':
        // Codes not handled here, such as bold, are passed over without an error, as they don't
        // change the modelled colours.
        for (size_t v = 0; v < values.size(); v++) {
            int code = values[v];
            if (code == 0) {
                foreground_ = background_ = default_colour;
            } else if ((code == 38 || code == 48) && v + 4 < values.size() && values[v + 1] == 2) {
                int64_t colour = (int64_t)values[v + 2] << 16 | values[v + 3] << 8 | values[v + 4];
                (code == 38 ? foreground_ : background_) = colour;
                // Skips the values that belong to this colour. In "38;2;255;135;0" the last 0
                // would otherwise be read as a reset.
                v += 4;
            } else if ((code == 38 || code == 48) && v + 2 < values.size() && values[v + 1] == 5) {
                (code == 38 ? foreground_ : background_) = xterm_colour(values[v + 2]);
                v += 2;
            } else if (code == 39) {
                foreground_ = default_colour;
            } else if (code == 49) {
                background_ = default_colour;
            }
        }
        break;
    default:
        throw std::runtime_error("control " + parameters + final_byte);
    }
}

void screen_model::write_glyph(const std::string& glyph)
{
    // A glyph outside the screen paints nothing but still moves the cursor; lines don't wrap.
    if (row_ < rows_ && column_ < columns_) {
        size_t at = (size_t)row_ * columns_ + column_;
        // The upper half block, then the lower half and the full block, in UTF-8. Whatever else is
        // written, a space or a letter, counts as background in both halves.
        if (glyph == "\xE2\x96\x80")
            cells_[at] = {foreground_, background_};
        else if (glyph == "\xE2\x96\x84")
            cells_[at] = {background_, foreground_};
        else if (glyph == "\xE2\x96\x88")
            cells_[at] = {foreground_, foreground_};
        else
            cells_[at] = {background_, background_};
        writes_[at]++;
    }
    column_++;
}

void screen_model::take(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\n') {
            row_++;
            column_ = 0;
            i++;
        } else if (bytes.compare(i, 2, "\x1b[") == 0) {
            size_t end = i + 2;
            // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E is the final one
            // that names the control.
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
                end++;
            if (end == bytes.size())
                throw std::runtime_error("unfinished control sequence");
            control(bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end + 1;
        } else {
            unsigned char lead = (unsigned char)bytes[i];
            // The lead byte tells how many bytes the UTF-8 character has: 0xE2 means 3, so a half
            // block fills one cell and not three.
            size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            write_glyph(bytes.substr(i, length));
            i += length;
        }
    }
}
