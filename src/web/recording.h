// The machine under the core in the page's second module: no screen and no
// keyboard, every frame shown recorded as the command line's capture display
// records one loop into a GIF.
#ifndef FLAG_WEB_RECORDING_H
#define FLAG_WEB_RECORDING_H

#include <stdint.h>

#include <vector>

// Runs the flag for one loop, with the command line's size, delay and number
// of frames, appending the GIF to `gif`. False where memory ran out.
bool record_loop(std::vector<uint8_t>& gif);

#endif
