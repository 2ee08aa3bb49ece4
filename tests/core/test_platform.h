// A platform for the core's unit tests: it keeps what the core hands it and
// shows nothing.
#ifndef FLAG_TESTS_CORE_TEST_PLATFORM_H
#define FLAG_TESTS_CORE_TEST_PLATFORM_H

#include "flag.h"
#include "support/reference_palette.h"

extern dac_entry test_dac[256];
extern uint8_t test_video_memory[frame_size];

#endif
