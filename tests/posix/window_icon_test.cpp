// The icon cut from a picture: small pictures whose icons are worked out by
// hand.
#include <gtest/gtest.h>

#include "window/window_icon.h"

namespace {

const std::vector<uint8_t> black = {0, 0, 0, 255}, red = {255, 0, 0, 255}, blue = {0, 0, 255, 255},
                           white = {255, 255, 255, 255}, clear = {0, 0, 0, 0};

std::vector<uint8_t> pixels(const std::vector<std::vector<uint8_t>>& each)
{
    std::vector<uint8_t> joined;
    for (const std::vector<uint8_t>& p : each)
        joined.insert(joined.end(), p.begin(), p.end());
    return joined;
}

struct icon_case {
    const char* name;
    int width, height;
    std::vector<std::vector<uint8_t>> picture;
    int size;
    std::vector<std::vector<uint8_t>> icon;
};

class WindowIconTest : public ::testing::TestWithParam<icon_case> {};

INSTANTIATE_TEST_SUITE_P(
    Pictures, WindowIconTest,
    ::testing::Values(
        // The 2 x 2 square around the flag, one pixel of the icon per pixel.
        icon_case{"one_to_one", 4, 2, {black, red, red, black, black, blue, blue, black}, 2, {red, red, blue, blue}},
        // All four in one: the rounded mean, 510 / 4 of red and of blue.
        icon_case{"averaged", 4, 2, {black, red, red, black, black, blue, blue, black}, 1, {{128, 0, 128, 255}}},
        // Three wide and one tall: the square is centred on the flag, clear
        // above and below it.
        icon_case{"wider_than_tall", 5, 3,
                  {black, black, black, black, black, black, white, white, white, black, black, black, black, black,
                   black},
                  3, {clear, clear, clear, white, white, white, clear, clear, clear}},
        // Half of one icon pixel's picture pixels are flag.
        icon_case{"half_covered", 3, 3, {black, black, black, black, white, white, black, black, black}, 1,
                  {{255, 255, 255, 128}}},
        icon_case{"no_flag", 2, 2, {black, black, black, black}, 2, {clear, clear, clear, clear}}),
    [](const ::testing::TestParamInfo<icon_case>& info) { return info.param.name; });

TEST_P(WindowIconTest, IsTheSquareAroundTheFlag)
{
    const icon_case& c = GetParam();
    std::vector<uint8_t> picture = pixels(c.picture);
    EXPECT_EQ(square_icon(picture.data(), c.width, c.height, c.size), pixels(c.icon));
}

}  // namespace
