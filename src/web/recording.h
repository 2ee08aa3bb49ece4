// The machine under the core in the page's second module: no screen and no
// keyboard, every frame shown recorded as the command line's capture display
// records one loop into a GIF.
#ifndef FLAG_WEB_RECORDING_H
#define FLAG_WEB_RECORDING_H

#include <stdint.h>

#include <vector>

enum class loop_format { gif, webp };

// Runs the flag for one loop, with the command line's size, delay and number
// of frames, appending the GIF or the WebP to `loop`, its background clear
// where asked. False where memory ran out.
bool record_loop(std::vector<uint8_t>& loop, loop_format format, bool clear_background);

#endif
