// The flag of the user's choice made into a cloth: stripes read from their
// value, pictures fitted to the grid, their colours kept or quantised, and a
// background that every colour stands out from.
#include <math.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "weaving.h"
#include "support/reference_palette.h"

namespace {

struct rgb8 {
    uint8_t red, green, blue;
};

rest_colour rest(rgb8 c)
{
    return {nearest_level(c.red), nearest_level(c.green), nearest_level(c.blue)};
}

// Oklab as its author publishes it, from sRGB through linear light.
struct lab {
    double l, a, b;
};

double linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : pow((encoded + 0.055) / 1.055, 2.4);
}

lab oklab(double red, double green, double blue)  // sRGB, 0-1
{
    double r = linear(red), g = linear(green), b = linear(blue);
    double l = cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    double m = cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    double s = cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

lab oklab_of(rgb8 c)
{
    return oklab(c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

lab oklab_of(rest_colour c)
{
    return oklab(c.red / 63.0, c.green / 63.0, c.blue / 63.0);
}

double distance(lab x, lab y)
{
    return sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

// A picture of `width` x `height` pixels, each `colour_at(x, y)`.
template <typename paint>
std::vector<uint8_t> picture(int width, int height, paint colour_at, uint8_t alpha = 255)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            rgb8 c = colour_at(x, y);
            rgba.insert(rgba.end(), {c.red, c.green, c.blue, alpha});
        }
    return rgba;
}

rest_colour colour_of_point(const cloth& woven, int x, int y)
{
    uint8_t ramp = woven.ramps[y * cloth_width + x];
    EXPECT_LT(ramp, 4) << "at " << x << "," << y;
    return woven.colours[ramp < 4 ? ramp : 0];
}

std::set<uint8_t> ramps_shown(const cloth& woven)
{
    return std::set<uint8_t>(std::begin(woven.ramps), std::end(woven.ramps));
}

const rgb8 black = {0, 0, 0}, white = {255, 255, 255}, red = {255, 0, 0}, gold = {0xff, 0xd7, 0x00},
           blue = {0, 0, 255}, navy = {0, 0, 0x80};

struct stripes_case {
    const char* colours;
    bool vertical;
    std::vector<rgb8> stripes;
};

class stripes_test : public testing::TestWithParam<stripes_case> {};

// Equal stripes: 120 rows in 2, 3 or 4 are 60, 40 or 30 rows; 200 columns in
// three are 67, 67 and 66.
TEST_P(stripes_test, every_point_shows_the_colour_of_its_stripe)
{
    const stripes_case& c = GetParam();
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_stripes(c.colours, woven, why)) << why;
    int count = (int)c.stripes.size();
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++) {
            int stripe = c.vertical ? (count == 3 ? (x < 67 ? 0 : x < 134 ? 1 : 2) : x * count / cloth_width)
                                    : y / (cloth_height / count);
            ASSERT_EQ(colour_of_point(woven, x, y), rest(c.stripes[stripe])) << c.colours << " at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    flags_of_the_world, stripes_test,
    testing::Values(stripes_case{"black,red,gold", false, {black, red, gold}},
                    stripes_case{"#0057b7,#ffd700", false, {{0x00, 0x57, 0xb7}, {0xff, 0xd7, 0x00}}},
                    // A web address cannot hold "#" as it stands.
                    stripes_case{"0057b7,ffd700", false, {{0x00, 0x57, 0xb7}, {0xff, 0xd7, 0x00}}},
                    stripes_case{"vertical:009246,#FFFFFF,Ce2B37", true,
                                 {{0x00, 0x92, 0x46}, {0xff, 0xff, 0xff}, {0xce, 0x2b, 0x37}}},
                    stripes_case{"vertical:blue,white,red", true, {blue, white, red}},
                    stripes_case{"vertical:#009246,#FFFFFF,#CE2B37", true,
                                 {{0x00, 0x92, 0x46}, white, {0xce, 0x2b, 0x37}}},
                    stripes_case{"RED,White,red", false, {red, white, red}},
                    stripes_case{"horizontal:white,red", false, {white, red}},
                    stripes_case{"red, white , blue", false, {red, white, blue}},
                    stripes_case{"navy,white,navy,white", false, {navy, white, navy, white}},
                    stripes_case{"vertical:black,gold", true, {black, gold}}));

TEST(stripes, one_ramp_for_each_colour_however_many_stripes_show_it)
{
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_stripes("red,white,red", woven, why)) << why;
    EXPECT_EQ(ramps_shown(woven).size(), 2u);
    EXPECT_EQ(woven.ramps[0], woven.ramps[119 * cloth_width]);
}

// Each refusal says what is wrong, and where: by its place, never by its
// text, which may hold anything.
TEST(stripes, malformed_specs_are_refused_naming_the_fault)
{
    const std::pair<const char*, const char*> refused[] = {
        {"red", "1 colour is not 2 to 4"},
        {"red,white,blue,black,gold", "5 colours are not 2 to 4"},
        {"red,blu", "colour 2 is not a colour name"},
        {"#12345,red", "colour 1 is not of the form #rrggbb"},
        {"#gg0000,red", "colour 1 is not of the form"},
        {"red,#ff00001", "colour 2 is not of the form"},
        {"red,,blue", "colour 2 is missing"},
        {"", "colour 1 is missing"},
        {"vertical:", "colour 1 is missing"},
        {"diagonal:red,blue", "colour 1 is not a colour name"},
        {"red,whi te", "colour 2 is not a colour name"},
        {"12345,red", "colour 1 is not a colour name"},
        {"red,0057b7f", "colour 2 is not a colour name"},
        {"red,00g7b7", "colour 2 is not a colour name"},
    };
    static cloth woven;
    for (const auto& [colours, named] : refused) {
        std::string why;
        EXPECT_FALSE(cloth_from_stripes(colours, woven, why)) << colours;
        EXPECT_NE(why.find(named), std::string::npos) << colours << ": " << why;
    }
}

// However dark or light the colours, the background is clearly another
// colour: 0.2 in Oklab from each colour at rest, about the step from black to
// a grey of 20 % lightness, and 0.08 (a few times the least difference the
// eye sees) from every shade the waves give it, as the palette's shading rule
// has them. Black is lit to a dark grey and white shaded to a light one, so a
// background between them has the least room.
TEST(background, stands_apart_from_every_colour_and_its_shades)
{
    for (const char* colours : {"black,red,gold", "black,white", "vertical:blue,white,red", "navy,white",
                             "#0057b7,#ffd700", "black,#101010", "white,silver"}) {
        static cloth woven;
        std::string why;
        ASSERT_TRUE(cloth_from_stripes(colours, woven, why)) << why;
        lab background = oklab_of(woven.background);
        for (uint8_t ramp : ramps_shown(woven)) {
            rest_colour at_rest = woven.colours[ramp];
            EXPECT_GE(distance(background, oklab_of(at_rest)), 0.2)
                << colours << ": background " << woven.background << ", colour " << at_rest;
            for (int level = 16; level < 64; level++) {
                rest_colour shown = reference_shade({at_rest.red, at_rest.green, at_rest.blue}, level);
                EXPECT_GE(distance(background, oklab_of(rest_colour{shown.red, shown.green, shown.blue})), 0.08)
                    << colours << ": background " << woven.background << ", colour " << at_rest << " at level " << level;
            }
        }
    }
}

// The default picture's colours have no dark one; the surround stays black.
TEST(background, is_black_where_no_colour_is_dark)
{
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_stripes("#a2a2a2,#0000a2,#a20000", woven, why)) << why;
    EXPECT_EQ(woven.background, (rest_colour{0, 0, 0}));
}

const rgb8 four_colours[] = {{10, 200, 30}, {250, 250, 240}, {200, 16, 46}, {1, 33, 105}};

// Quarters of four colours, in pictures smaller than the cloth, as large and
// larger (each point then covers whole pixels of one colour), and so large
// that they are folded into cells of many pixels first.
TEST(pixels, four_colours_or_fewer_are_kept_exactly)
{
    for (std::pair<int, int> size : {std::pair<int, int>{20, 12}, {200, 120}, {400, 240}, {2, 2}, {3000, 1800}, {2, 60000}}) {
        int width = size.first, height = size.second;
        auto quarter = [&](int x, int y) { return four_colours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)]; };
        std::vector<uint8_t> rgba = picture(width, height, quarter);
        static cloth woven;
        std::string why;
        ASSERT_TRUE(cloth_from_pixels(rgba.data(), width, height, woven, why)) << why;
        for (int y = 0; y < cloth_height; y++)
            for (int x = 0; x < cloth_width; x++)
                ASSERT_EQ(colour_of_point(woven, x, y),
                          rest(four_colours[(x < cloth_width / 2 ? 0 : 1) + (y < cloth_height / 2 ? 0 : 2)]))
                    << width << "x" << height << " at " << x << "," << y;
    }
}

// Stretched, not blended: three pixels across make three bands of whole
// colours, wherever the pixel boundaries fall between points.
TEST(pixels, a_smaller_picture_is_stretched_without_new_colours)
{
    std::vector<uint8_t> rgba = picture(3, 1, [](int x, int) { return four_colours[x]; });
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), 3, 1, woven, why)) << why;
    EXPECT_EQ(ramps_shown(woven).size(), 3u);
    EXPECT_EQ(colour_of_point(woven, 66, 0), rest(four_colours[0]));
    EXPECT_EQ(colour_of_point(woven, 67, 119), rest(four_colours[1]));
    EXPECT_EQ(colour_of_point(woven, 199, 60), rest(four_colours[2]));
}

// Fully transparent pixels are holes, whatever colour they carry; their
// colours are not counted among the picture's.
TEST(pixels, transparent_pixels_are_holes)
{
    std::vector<uint8_t> rgba = picture(200, 120, [](int x, int y) { return four_colours[(x / 50 + y) % 4]; });
    for (int y = 0; y < 120; y++)
        for (int x = 50; x < 150; x++) {
            uint8_t* pixel = &rgba[(y * 200 + x) * 4];
            pixel[0] = (uint8_t)(x * 2);  // many colours, none of them shown
            pixel[3] = 0;
        }
    rgba[(5 * 200 + 170) * 4 + 3] = 1;  // barely visible is still visible
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), 200, 120, woven, why)) << why;
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++)
            if (x >= 50 && x < 150)
                ASSERT_EQ(woven.ramps[y * cloth_width + x], no_point) << x << "," << y;
            else
                ASSERT_EQ(colour_of_point(woven, x, y), rest(four_colours[(x / 50 + y) % 4])) << x << "," << y;
}

// A flag of 200 x 120 pixels inside a larger transparent picture, with a faint
// shadow below and to the right of it: the margins and the shadow are cut
// away, and each point shows the flag's pixel under it.
TEST(pixels, transparent_margins_and_a_faint_shadow_are_trimmed)
{
    const int left = 37, top = 21;
    auto flag = [](int x, int y) { return four_colours[(x < 100 ? 0 : 1) + (y < 60 ? 0 : 2)]; };
    std::vector<uint8_t> rgba = picture(260, 170, [](int, int) { return black; }, 0);
    for (int y = 0; y < 170; y++)
        for (int x = 0; x < 260; x++) {
            uint8_t* pixel = &rgba[(y * 260 + x) * 4];
            bool on_flag = x >= left && x < left + 200 && y >= top && y < top + 120;
            bool on_shadow = x >= left + 6 && x < left + 206 && y >= top + 6 && y < top + 126;
            if (on_flag) {
                rgb8 c = flag(x - left, y - top);
                pixel[0] = c.red, pixel[1] = c.green, pixel[2] = c.blue, pixel[3] = 255;
            } else if (on_shadow) {
                pixel[3] = 90;
            }
        }
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), 260, 170, woven, why)) << why;
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++)
            ASSERT_EQ(colour_of_point(woven, x, y), rest(flag(x, y))) << x << "," << y;
}

// Three colours, each a little noisy so that they are quantised, inside a
// wide rim of black at three quarters opaque: the rim takes the nearest of
// the flag's colours, and no ramp goes to black.
TEST(pixels, a_half_transparent_rim_takes_no_colour_of_its_own)
{
    const rgb8 three[] = {{206, 17, 38}, {245, 245, 245}, {0, 122, 61}};
    auto flag = [&](int x, int y) {
        rgb8 c = three[x * 3 / 400];
        int noise = (x * 7 + y * 13) % 5 - 2;
        return rgb8{(uint8_t)std::min(255, std::max(0, c.red + noise)), (uint8_t)std::min(255, c.green + noise / 2 + 1),
                    (uint8_t)std::max(0, c.blue + noise)};
    };
    std::vector<uint8_t> rgba = picture(400, 240, flag);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 400; x++)
            if (x >= 380 || y >= 220) {
                uint8_t* pixel = &rgba[(y * 400 + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = 0;
                pixel[3] = 192;
            }
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), 400, 240, woven, why)) << why;
    for (uint8_t ramp : ramps_shown(woven)) {
        ASSERT_LT(ramp, 4);
        double nearest = 1;
        for (rgb8 c : three)
            nearest = std::min(nearest, distance(oklab_of(c), oklab_of(woven.colours[ramp])));
        EXPECT_LT(nearest, 0.05) << woven.colours[ramp];
    }
}

TEST(pixels, a_picture_with_nothing_to_show_is_refused)
{
    std::vector<uint8_t> clear = picture(10, 10, [](int, int) { return red; }, 0);
    static cloth woven;
    std::string why;
    EXPECT_FALSE(cloth_from_pixels(clear.data(), 10, 10, woven, why));
    EXPECT_NE(why.find("transparent"), std::string::npos) << why;
    EXPECT_FALSE(cloth_from_pixels(clear.data(), 0, 10, woven, why));

    // One opaque pixel in each 2 x 2 block: something shows, but each point
    // of the cloth covers three clear pixels to each opaque one.
    std::vector<uint8_t> sparse = picture(400, 240, [](int, int) { return red; }, 0);
    for (int y = 0; y < 240; y += 2)
        for (int x = 0; x < 400; x += 2)
            sparse[(y * 400 + x) * 4 + 3] = 255;
    woven.ramps[0] = 3;
    why.clear();
    EXPECT_FALSE(cloth_from_pixels(sparse.data(), 400, 240, woven, why));
    EXPECT_NE(why.find("no point of the flag would show"), std::string::npos) << why;
    EXPECT_EQ(woven.ramps[0], 3) << "the cloth is left as it was";
}

// Mean Oklab distance from each point's own colour to its ramp's colour.
template <typename paint>
double mean_error(const cloth& woven, paint colour_at)
{
    double sum = 0;
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++)
            sum += distance(oklab_of(colour_at(x, y)), oklab_of(colour_of_point(woven, x, y)));
    return sum / (cloth_width * cloth_height);
}

// Eight colours in four pairs, each pair 0.03 to 0.06 apart in Oklab and far
// from the others, all eight in equal parts. The best four colours stand in
// the middle of each pair, so the least mean error is half the mean distance
// within the pairs; rounding to 0-63 levels adds at most about 0.01 to these
// mid-tones. A quantiser that put two pairs on one colour would be off by a
// tenth or more.
TEST(quantising, eight_colours_in_four_pairs_become_the_four_pairs)
{
    const rgb8 pairs[8] = {{200, 30, 40},  {214, 52, 30},  {30, 150, 60},  {48, 162, 88},
                           {40, 70, 190}, {66, 80, 170},  {230, 210, 90}, {214, 216, 130}};
    double least = 0;
    for (int p = 0; p < 4; p++) {
        double apart = distance(oklab_of(pairs[2 * p]), oklab_of(pairs[2 * p + 1]));
        ASSERT_TRUE(apart > 0.03 && apart < 0.06) << p << ": " << apart;
        least += apart / 2 / 4;
    }
    auto colour_at = [&](int x, int y) { return pairs[(x / 25) % 8 ^ (y / 60)]; };
    std::vector<uint8_t> rgba = picture(cloth_width, cloth_height, colour_at);
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), cloth_width, cloth_height, woven, why)) << why;
    EXPECT_EQ(ramps_shown(woven).size(), 4u);
    EXPECT_LE(mean_error(woven, colour_at), least + 0.01);

    // Each point covers one pixel, so its own colour is that pixel's.
    EXPECT_TRUE(woven.many_colours);
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++) {
            const uint8_t* own = woven.point_colours[y * cloth_width + x];
            rgb8 expected = colour_at(x, y);
            ASSERT_EQ(std::make_tuple(own[0], own[1], own[2]),
                      std::make_tuple(expected.red, expected.green, expected.blue))
                << x << "," << y;
        }
}

// Stripes and pictures of four colours or fewer keep to their ramps.
TEST(pixels, few_colours_are_not_many)
{
    std::vector<uint8_t> rgba = picture(40, 24, [](int x, int y) { return four_colours[(x / 10 + y) % 4]; });
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), 40, 24, woven, why)) << why;
    EXPECT_FALSE(woven.many_colours);
    ASSERT_TRUE(cloth_from_stripes("red,white", woven, why)) << why;
    EXPECT_FALSE(woven.many_colours);
}

// Greys evenly spread in Oklab lightness from 0.3 to 0.9. Four colours can
// do no better than four equal parts of the 0.6, each point on average an
// eighth of its part (0.6 / 16 = 0.0375) from the middle; rounding to 8 bits
// and to 0-63 levels adds up to about 0.005. Quantising in linear light
// instead crowds the parts into the light end (0.042).
TEST(quantising, a_smooth_ramp_of_greys_takes_four_even_steps)
{
    auto grey_of = [](int x, int) {
        double l = 0.3 + 0.6 * (x + 0.5) / cloth_width;
        double y = l * l * l;  // for greys, Oklab lightness is the cube root of linear light
        double encoded = y <= 0.0031308 ? 12.92 * y : 1.055 * pow(y, 1 / 2.4) - 0.055;
        uint8_t v = (uint8_t)lround(encoded * 255);
        return rgb8{v, v, v};
    };
    std::vector<uint8_t> rgba = picture(cloth_width, cloth_height, grey_of);
    static cloth woven;
    std::string why;
    ASSERT_TRUE(cloth_from_pixels(rgba.data(), cloth_width, cloth_height, woven, why)) << why;
    EXPECT_EQ(ramps_shown(woven).size(), 4u);
    EXPECT_LE(mean_error(woven, grey_of), 0.0375 + 0.005);
}

}  // namespace
