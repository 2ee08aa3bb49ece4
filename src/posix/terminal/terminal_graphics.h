// The picture in the terminal's own pixels, where it draws images: the
// window's picture at that size, centred with black around, each frame one
// image in the terminal's graphics protocol.
#ifndef FLAG_POSIX_TERMINAL_TERMINAL_GRAPHICS_H
#define FLAG_POSIX_TERMINAL_TERMINAL_GRAPHICS_H

#include <string>

#include "display.h"
#include "terminal/terminal_encoder.h"

enum class graphics_protocol { sixel, kitty };

// Which images the terminal draws, from its environment alone: a question to
// the terminal could leave its answer behind in a shell. Never `automatic`;
// cells where nothing tells.
graphics_choice graphics_from_environment(const char* (*environment)(const char* name));

// Fits the picture to the terminal's size in pixels, which must be known. The
// next frame clears the screen first.
void lay_out_terminal_image(const terminal_size& size, graphics_protocol protocol);

// One frame, inside synchronized-output brackets.
const std::string& encode_terminal_image(const uint8_t* picture, const colour_table& colours);

// Takes the image away and puts back the modes it needed, before the terminal
// is given back.
const char* terminal_image_ending(graphics_protocol protocol);

#endif
