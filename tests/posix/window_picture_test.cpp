// Where the window puts the picture, worked out by hand for common screens.
#include <gtest/gtest.h>

#include "window_picture.h"

namespace {

struct screen_case {
    int width, height;
    window_layout expected;
};

TEST(WindowPictureTest, LargestCentredFourByThreeAndTheWholeFactorsThatCoverIt)
{
    const screen_case cases[] = {
        {1600, 1200, {0, 0, 1600, 1200, 1600, 1200}},    // exact 5 x 6 blocks
        {1920, 1080, {240, 0, 1440, 1080, 1600, 1200}},  // bars left and right
        {640, 480, {0, 0, 640, 480, 640, 600}},
        {1280, 1024, {0, 32, 1280, 960, 1280, 1000}},    // bars above and below
        {3840, 2160, {480, 0, 2880, 2160, 2880, 2200}},
        {320, 240, {0, 0, 320, 240, 320, 400}},
    };
    for (const screen_case& c : cases) {
        window_layout got = lay_out_window(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.scaled_width, c.expected.scaled_width);
        EXPECT_EQ(got.scaled_height, c.expected.scaled_height);
    }
}

}  // namespace
