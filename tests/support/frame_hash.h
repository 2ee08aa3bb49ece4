#ifndef FLAG_TESTS_FRAME_HASH_H
#define FLAG_TESTS_FRAME_HASH_H

#include <stdint.h>

// FNV-1a over the 64,000 bytes of a frame.
inline uint64_t frame_hash(const uint8_t* frame)
{
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 64000; i++)
        hash = (hash ^ frame[i]) * 1099511628211ull;
    return hash;
}

#endif
