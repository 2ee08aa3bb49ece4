// The end of a run that cannot go on.
#ifndef FLAG_POSIX_HOST_FAILURE_H
#define FLAG_POSIX_HOST_FAILURE_H

#include <string>

// What gives the screen back before the message; set by the platform while a
// display is open, null otherwise.
void on_failure(void (*give_back_screen)());

// Where the line is shown as well, for a user who follows no terminal: set
// once by the entry point, or null. It may not come back (a screensaver's
// window holds the line until the host ends the run).
void show_failures_in(void (*show_line)(const std::string& line));

// Gives the screen back, prints "flag: <message>" (escaped) on stderr, shows
// it where show_failures_in says, and exits with status 1.
[[noreturn]] void fail(const std::string& message);

// A message as it may be shown on a terminal, whatever values from outside it
// holds: control characters and the backslash written as escapes.
std::string escaped(const std::string& text);

#endif
