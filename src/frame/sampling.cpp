/*
 * Each axis gets a table of source positions, worked out once and then reused for every picture,
 * so enlarging divides nothing per pixel. One template serves both palette indices and 32-bit
 * pixels.
 */
#include "frame/sampling.h"

#include <string.h>

#include "platform.h"

// Pixel i of `count` shows the source pixel under its centre.
static std::vector<uint16_t> nearest_sources(int count, int source_count)
{
    std::vector<uint16_t> sources((size_t)count);
    // In integers, (i + 1/2) * source_count / count rounded down: 640 columns from 320 give 0, 0,
    // 1, 1. The last stays below source_count, and 64 bits hold the product.
    for (int i = 0; i < count; i++)
        sources[i] = (uint16_t)((2 * (int64_t)i + 1) * source_count / (2 * (int64_t)count));
    return sources;
}

nearest_sampling sample_nearest(int width, int height)
{
    return {width, height, nearest_sources(width, frame_width), nearest_sources(height, frame_height)};
}

template <typename pixel>
static void enlarge_pixels(const nearest_sampling& sampling, const pixel* picture, pixel* out)
{
    const int width = sampling.width;
    for (int y = 0; y < sampling.height; y++) {
        pixel* row = out + (size_t)y * width;
        // Source rows never decrease down the picture, so repeats are adjacent and the finished
        // row above can be copied whole.
        if (y > 0 && sampling.source_y[y] == sampling.source_y[y - 1]) {
            memcpy(row, row - width, (size_t)width * sizeof(pixel));
            continue;
        }
        const pixel* source = picture + sampling.source_y[y] * frame_width;
        for (int x = 0; x < width; x++)
            row[x] = source[sampling.source_x[x]];
    }
}

void enlarge(const nearest_sampling& sampling, const uint8_t* picture, uint8_t* out)
{
    enlarge_pixels(sampling, picture, out);
}

void enlarge(const nearest_sampling& sampling, const uint32_t* picture, uint32_t* out)
{
    enlarge_pixels(sampling, picture, out);
}
