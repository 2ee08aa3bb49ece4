// The end of a run that cannot go on.
#ifndef FLAG_POSIX_FAILURE_H
#define FLAG_POSIX_FAILURE_H

#include <string>

// What gives the screen back before the message; set by the platform while a
// display is open, null otherwise.
void on_failure(void (*give_back_screen)());

// Gives the screen back, prints "flag: <message>" on stderr and exits with
// status 1.
[[noreturn]] void fail(const std::string& message);

#endif
