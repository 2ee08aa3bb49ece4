// The colours of the four ramps, worked out from their definition: entry
// 64 x ramp + k lights the ramp's primaries (red; green; blue; all three) at
// level k of 63. Displays with 8 bits a channel show level v as v x 255 / 63
// rounded to nearest.
#ifndef FLAG_TESTS_REFERENCE_PALETTE_H
#define FLAG_TESTS_REFERENCE_PALETTE_H

#include <stdint.h>

struct dac_entry {
    uint8_t red, green, blue;
    bool operator==(const dac_entry& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

// 0-63 a channel.
dac_entry reference_dac(uint8_t index);

// A 0-63 level in 8 bits, from a table worked out by hand.
uint8_t reference_8bit(uint8_t level);

// 0xRRGGBB.
uint32_t reference_rgb(uint8_t index);

#endif
