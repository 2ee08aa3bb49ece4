// Where the window puts the picture, worked out by hand for common screens.
#include <gtest/gtest.h>

#include "layout/picture_layout.h"

namespace {

struct screen_case {
    int width, height;
    picture_layout expected;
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
        picture_layout got = lay_out_picture(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_EQ(got.scaled_width, c.expected.scaled_width);
        EXPECT_EQ(got.scaled_height, c.expected.scaled_height);
    }
}

TEST(WindowPictureTest, WindowedIsTheLargestMultipleOf320x240InThreeQuartersOfTheDesktop)
{
    struct desktop_case {
        int width, height;
        int expected_width, expected_height;
    };
    const desktop_case cases[] = {
        {1920, 1080, 960, 720},  // 1440 x 810 is room for three
        {1600, 1200, 960, 720},  // 1200 x 900: three
        {2560, 1440, 1280, 960},
        {3840, 2160, 1920, 1440},
        {1280, 1024, 960, 720},
        {1366, 768, 640, 480},
        {1280, 960, 960, 720},   // exactly three quarters
        {800, 600, 320, 240},
        {640, 480, 320, 240},    // 480 x 360 is room for one
        {320, 200, 320, 240},    // never smaller than one
    };
    for (const desktop_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        window_size got = windowed_size(c.width, c.height);
        EXPECT_EQ(got.width, c.expected_width);
        EXPECT_EQ(got.height, c.expected_height);
    }
}

}  // namespace
