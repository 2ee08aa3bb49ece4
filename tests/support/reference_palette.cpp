#include "reference_palette.h"

dac_entry reference_dac(uint8_t index)
{
    uint8_t level = index % 64;
    static const bool lit[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const bool* primaries = lit[index / 64];
    return {(uint8_t)(primaries[0] ? level : 0), (uint8_t)(primaries[1] ? level : 0),
            (uint8_t)(primaries[2] ? level : 0)};
}

uint32_t reference_rgb(uint8_t index)
{
    dac_entry dac = reference_dac(index);
    auto eight_bit = [](uint32_t v) { return (v * 255 + 31) / 63; };
    return eight_bit(dac.red) << 16 | eight_bit(dac.green) << 8 | eight_bit(dac.blue);
}
