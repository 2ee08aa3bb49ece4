// A failure's line shown where a user who follows no terminal looks.
#ifndef FLAG_POSIX_WINDOW_FAILURE_SHOWN_H
#define FLAG_POSIX_WINDOW_FAILURE_SHOWN_H

#include <string>

// In SDL's message box, until it is dismissed; back at once where none opens.
void show_in_message_box(const std::string& line);

// Written across the screensaver's window (the root window where `window_id`
// is 0) until the host ends the run with SIGTERM, status 0; back at once where
// the window cannot be reached, and when it goes.
void show_in_screensaver_window(unsigned long window_id, const std::string& line);

#endif
