// A picture in palette indices as one sixel image, each index its own colour
// register.
#ifndef FLAG_POSIX_TERMINAL_SIXEL_ENCODER_H
#define FLAG_POSIX_TERMINAL_SIXEL_ENCODER_H

#include <string>

#include "display.h"

// A level of 0-63 as the percentage that sixel colours are given in, rounded
// to nearest.
int sixel_percentage(uint8_t level);

// Appends one sixel image that starts at the screen's top left: `picture`
// holds `height` rows of `width` indices, shown from (left, top); the pixels
// above and to the left are left as they are. The image defines the colours
// of the indices it uses, and only those.
void append_sixel_image(std::string& out, const uint8_t* picture, int width, int height, int left, int top,
                        const colour_table& colours);

#endif
