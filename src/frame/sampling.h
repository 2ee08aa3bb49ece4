// The 320 x 200 picture at another size by nearest-source sampling: each
// pixel shows the source pixel under its centre, so rows and columns repeat
// (or drop out) evenly and every colour stays one of the 256.
#ifndef FLAG_FRAME_SAMPLING_H
#define FLAG_FRAME_SAMPLING_H

#include <stdint.h>

#include <vector>

struct nearest_sampling {
    int width, height;
    std::vector<uint16_t> source_x, source_y;  // the source column of each column, the source row of each row
};

nearest_sampling sample_nearest(int width, int height);

// Writes the picture at the sampling's size into `out`, `height` rows of
// `width` indices.
void enlarge(const nearest_sampling& sampling, const uint8_t* picture, uint8_t* out);
// The same for pixels of 0xRRGGBB.
void enlarge(const nearest_sampling& sampling, const uint32_t* picture, uint32_t* out);

#endif
