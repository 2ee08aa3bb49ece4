// The machine under the core in the page's modules that record a loop: no
// screen and no keyboard, every frame shown handed to a recorder, as the
// command line's capture display records one loop into a GIF or a WebP.
#ifndef FLAG_WEB_RECORDING_H
#define FLAG_WEB_RECORDING_H

#include <stdint.h>

#include <vector>

#include "frame/byte_sink.h"
#include "frame/colours.h"

// What each frame shown goes to: one loop's encoder. Each returns false
// where memory ran out.
class frame_recorder {
public:
    virtual ~frame_recorder() = default;
    virtual bool add_frame(const uint8_t* picture, const colour_table& colours) = 0;
    virtual bool finish() = 0;
};

// Runs the flag for one loop, with the command line's number of frames,
// every frame to `recorder`. False where memory ran out.
bool record_loop(frame_recorder& recorder);

// A sink that appends to `bytes`.
byte_sink appending_to(std::vector<uint8_t>& bytes);

#endif
