// A terminal's screen as a stream of bytes leaves it: the colours of the two
// halves of every cell, from the few controls the program sends (cursor
// position and forward, erase, SGR colours, half and full blocks) and the
// line breaks of tmux's capture-pane. An independent reading of the stream,
// from the terminals' conventions, not from the encoder.
#ifndef FLAG_TESTS_SCREEN_MODEL_H
#define FLAG_TESTS_SCREEN_MODEL_H

#include <stdint.h>

#include <string>
#include <vector>

// A colour as 0xRRGGBB; default_colour where none was set, and
// terminal_chosen_colour for xterm colours 0-15, which each terminal sets as
// it likes.
const int64_t default_colour = -1;
const int64_t terminal_chosen_colour = -2;

struct screen_cell {
    int64_t upper, lower;  // the two halves of the cell
};

// xterm colour `number` (0-255) as 0xRRGGBB: the 6 x 6 x 6 cube at 16-231 on
// the levels 0, 95, 135, 175, 215, 255, and the greys 8, 18, ... 238 at
// 232-255.
int64_t xterm_colour(int number);

class screen_model {
public:
    screen_model(int columns, int rows);

    void take(const std::string& bytes);

    const std::vector<screen_cell>& cells() const { return cells_; }
    const screen_cell& at(int column, int row) const { return cells_[(size_t)row * columns_ + column]; }
    // How often each cell was written since the last forget_writes().
    int writes_at(int column, int row) const { return writes_[(size_t)row * columns_ + column]; }
    void forget_writes();

private:
    void control(const std::string& parameters, char final_byte);
    void write_glyph(const std::string& glyph);

    int columns_, rows_;
    std::vector<screen_cell> cells_;
    std::vector<int> writes_;
    int row_ = 0, column_ = 0;
    int64_t foreground_ = default_colour, background_ = default_colour;
};

#endif
