// What the terminal shows, told by the environment alone: a question to the
// terminal could leave its answer behind in a shell. `environment` looks a
// name up as getenv does.
#ifndef FLAG_POSIX_TERMINAL_TERMINAL_GUESS_H
#define FLAG_POSIX_TERMINAL_TERMINAL_GUESS_H

#include "settings.h"

// Whether it shows 24-bit colour.
bool terminal_says_true_colour(const char* (*environment)(const char* name));

// The multiplexer the program runs in, "tmux" or "screen", or null: they
// pass no images on unless told to.
const char* multiplexer_from_environment(const char* (*environment)(const char* name));

// Which images it draws; cells where nothing tells.
graphics_protocol graphics_from_environment(const char* (*environment)(const char* name));

#endif
