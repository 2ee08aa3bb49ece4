// The frames of a picture file as another decoder than the program's own
// encoders shows them (Pillow), for comparing them with the PNG frames.
#ifndef FLAG_TESTS_DECODED_FRAMES_H
#define FLAG_TESTS_DECODED_FRAMES_H

#include <stdint.h>

#include <string>
#include <vector>

struct decoded_frames {
    int width = 0, height = 0;
    int loop_count = -1;                 // 0 is forever, -1 none named
    std::vector<int> durations;          // milliseconds
    std::vector<std::vector<uint32_t>> rgba;  // each frame's pixels as 0xAARRGGBB

    // Pixel `at` of frame `n` as 0xAARRGGBB, any pixel of alpha 0 as 0.
    uint32_t shown(size_t n, size_t at) const;
};

// False, with `error` set, where the file cannot be decoded.
bool decode_frames(const std::string& path, decoded_frames& decoded, std::string& error);

#endif
