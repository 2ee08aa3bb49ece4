// Where an encoder's bytes go, apart from how they were made.
#ifndef FLAG_FRAME_BYTE_SINK_H
#define FLAG_FRAME_BYTE_SINK_H

#include <stddef.h>
#include <stdint.h>

// `write` takes all `count` bytes and returns true, or returns false where it
// cannot, after which the encoder writes nothing more.
struct byte_sink {
    bool (*write)(void* context, const uint8_t* bytes, size_t count);
    void* context;
};

#endif
