// Reads an 8-bit indexed-colour PNG as its palette and its raw indices.
#ifndef FLAG_TESTS_PNG_FILE_H
#define FLAG_TESTS_PNG_FILE_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

struct indexed_png {
    uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> pixels;  // one index per pixel, rows top to bottom
    // A pHYs chunk's pixels per unit across and down, and whether its unit is
    // the metre (else the numbers give only the pixels' shape); 0, 0 without one.
    uint32_t pixels_across = 0, pixels_down = 0;
    bool per_metre = false;
};

// Returns false, with `error` set, where the file is not a readable PNG.
bool read_indexed_png(const std::string& path, indexed_png& image, std::string& error);
bool read_indexed_png_bytes(const std::string& bytes, indexed_png& image, std::string& error);

#endif
