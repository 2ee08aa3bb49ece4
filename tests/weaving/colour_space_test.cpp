// The sRGB curve and its rounding to 8 bits.
#include <math.h>

#include <gtest/gtest.h>

#include "colour_space.h"

namespace {

// The standard curve's own inverse: each 8-bit level's linear value encodes
// back to it, and the linear values of the midpoints between levels (the
// curve's steps) encode to the levels either side, however near the step.
TEST(colour_space, each_8bit_level_and_the_steps_between_come_back_as_the_curve_rounds_them)
{
    auto linear_of_encoded = [](double encoded) {
        return encoded <= 0.04045 ? encoded / 12.92 : pow((encoded + 0.055) / 1.055, 2.4);
    };
    for (int level = 0; level < 256; level++) {
        EXPECT_EQ(encoded_8bit_of_linear(linear_of_8bit((uint8_t)level)), level);
        if (level == 255)
            continue;
        double step = linear_of_encoded((level + 0.5) / 255);
        EXPECT_EQ(encoded_8bit_of_linear(step * (1 - 1e-9)), level) << "below the step after " << level;
        EXPECT_EQ(encoded_8bit_of_linear(step * (1 + 1e-9)), level + 1) << "above the step after " << level;
    }
    EXPECT_EQ(encoded_8bit_of_linear(-0.5), 0);
    EXPECT_EQ(encoded_8bit_of_linear(1.5), 255);
}

}  // namespace
