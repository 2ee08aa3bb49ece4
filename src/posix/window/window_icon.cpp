/*
 * Finds the bounding box of the pixels unlike the top left corner, centres a square on it and
 * averages that square to the icon size, turning background coverage into alpha.
 */
#include "window/window_icon.h"

#include <string.h>

#include <algorithm>

std::vector<uint8_t> square_icon(const uint8_t* rgba, int width, int height, int size)
{
    auto pixel = [&](int x, int y) { return rgba + ((size_t)y * width + x) * 4; };
    // Alpha is ignored, and corner-coloured pixels inside the flag count as background too.
    auto background = [&](int x, int y) { return memcmp(pixel(x, y), rgba, 3) == 0; };
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (!background(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    std::vector<uint8_t> icon((size_t)size * size * 4, 0);
    // No pixel differed from the corner, so the bounds are still empty.
    if (right < 0)
        return icon;
    const int side = std::max(right - left, bottom - top) + 1;
    // Can be negative: columns 0 to 9 and rows 0 to 3 give side 10 and square_top -3.
    const int square_left = (left + right + 1 - side) / 2, square_top = (top + bottom + 1 - side) / 2;

    // Icon pixel i covers the square's pixels from first(i) up to first(i + 1),
    // at least one.
    auto first = [&](int i) { return i * side / size; };
    auto past = [&](int i) { return std::max(first(i + 1), first(i) + 1); };
    for (int row = 0; row < size; row++)
        for (int column = 0; column < size; column++) {
            long sums[3] = {0, 0, 0}, opaque = 0, covered = 0;
            for (int y = square_top + first(row); y < square_top + past(row); y++)
                for (int x = square_left + first(column); x < square_left + past(column); x++) {
                    covered++;
                    if (x < 0 || y < 0 || x >= width || y >= height || background(x, y))
                        continue;
                    for (int c = 0; c < 3; c++)
                        sums[c] += pixel(x, y)[c];
                    opaque++;
                }
            uint8_t* out = &icon[((size_t)row * size + column) * 4];
            if (opaque == 0)
                continue;
            // Divides by the flag's pixels alone, so the background does not tint the edges;
            // adding half rounds to nearest.
            for (int c = 0; c < 3; c++)
                out[c] = (uint8_t)((sums[c] + opaque / 2) / opaque);
            // Three flag pixels of four covered give (765 + 2) / 4 = 191.
            out[3] = (uint8_t)((opaque * 255 + covered / 2) / covered);
        }
    return icon;
}
