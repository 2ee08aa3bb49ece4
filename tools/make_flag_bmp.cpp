// Writes the flag image that goes with the program: an uncompressed 8-bit BMP
// of 200 x 120 whose colour table holds the four ramps and whose pixels show
// the flag at rest. Usage: make_flag_bmp OUTPUT
#include <stdio.h>

#include <vector>

#include "flag.h"
#include "platform/display.h"

static void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back((uint8_t)(value >> (8 * i)));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs("usage: make_flag_bmp OUTPUT\n", stderr);
        return 2;
    }
    const uint32_t width = 200, height = 120, headers = 14 + 40, table = 256 * 4;
    const uint32_t pixels = width * height;  // a 200-byte row needs no padding
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put_le(out, headers + table + pixels, 4);
    put_le(out, 0, 4);
    put_le(out, headers + table, 4);
    put_le(out, 40, 4);
    put_le(out, width, 4);
    put_le(out, height, 4);
    put_le(out, 1, 2);
    put_le(out, 8, 2);
    put_le(out, 0, 4);  // no compression
    put_le(out, pixels, 4);
    put_le(out, 2835, 4);  // 72 dpi
    put_le(out, 2835, 4);
    put_le(out, 256, 4);
    put_le(out, 0, 4);

    // Colour table entries are blue, green, red, reserved; the ramps follow
    // one another in index order.
    for (const colour_ramp& ramp : palette_ramps)
        for (uint8_t k = 0; k < ramp_levels; k++) {
            uint8_t level = intensity_to_8bit(k);
            out.push_back((uint8_t)(level * ramp.blue));
            out.push_back((uint8_t)(level * ramp.green));
            out.push_back((uint8_t)(level * ramp.red));
            out.push_back(0);
        }

    // Rows are stored bottom-up; the bands are grey, blue and red from the top.
    const uint8_t rest = 40;
    for (uint32_t stored = 0; stored < height; stored++) {
        uint32_t row = height - 1 - stored;
        uint8_t colour = (uint8_t)((row < 40 ? grey_ramp : row < 80 ? blue_ramp : red_ramp) + rest);
        out.insert(out.end(), width, colour);
    }

    FILE* file = fopen(argv[1], "wb");
    if (!file || fwrite(out.data(), 1, out.size(), file) != out.size() || fclose(file) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
