// Whether the terminal shows 24-bit colour, told by the environment alone.
#ifndef FLAG_POSIX_TERMINAL_TRUE_COLOUR_GUESS_H
#define FLAG_POSIX_TERMINAL_TRUE_COLOUR_GUESS_H

// `environment` looks a name up as getenv does.
bool terminal_says_true_colour(const char* (*environment)(const char* name));

#endif
