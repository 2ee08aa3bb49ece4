// The window's picture as the processor draws it, against the two scaling
// passes of SDL's software renderer that it replaces, over the twelve frames
// at common screen sizes.
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "frame/point_colours.h"
#include "support/reference_colour_table.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "layout/picture_layout.h"
#include "weaving.h"
#include "window/window_scaler.h"

namespace {

struct screen {
    int width, height;
    std::vector<uint32_t> pixels;
};

// The reference colours, each index showing the colour of the index `entry_of` gives.
typedef uint8_t (*palette_order)(uint8_t index);

uint8_t as_set(uint8_t index)
{
    return index;
}

uint8_t reversed(uint8_t index)
{
    return (uint8_t)(255 - index);
}

std::vector<uint32_t> picture_argb(const std::vector<uint8_t>& picture, palette_order entry_of)
{
    std::vector<uint32_t> argb;
    for (uint8_t index : picture)
        argb.push_back(0xFF000000u | reference_rgb(entry_of(index)));
    return argb;
}

// The picture scaled by whole factors, with no smoothing, into a texture, then
// smoothly down into its place on a screen cleared to black.
screen two_pass_screen(const std::vector<uint32_t>& argb, int width, int height)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    picture_layout layout = lay_out_picture(width, height);
    SDL_Texture* picture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_width, frame_height);
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    SDL_UpdateTexture(picture, nullptr, argb.data(), frame_width * 4);
    SDL_Texture* scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                            layout.scaled_width, layout.scaled_height);
    SDL_SetTextureScaleMode(scaled, SDL_ScaleModeLinear);

    SDL_Rect target = {layout.x, layout.y, layout.width, layout.height};
    SDL_Texture* drawn = picture;
    if (layout.scaled_width != target.w || layout.scaled_height != target.h) {
        SDL_SetRenderTarget(renderer, scaled);
        SDL_RenderCopy(renderer, picture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        drawn = scaled;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, drawn, nullptr, &target);
    SDL_RenderFlush(renderer);

    screen shown = {width, height, std::vector<uint32_t>((size_t)width * height)};
    for (int y = 0; y < height; y++)
        memcpy(&shown.pixels[(size_t)y * width], (uint8_t*)surface->pixels + (size_t)y * surface->pitch, width * 4);
    SDL_DestroyTexture(scaled);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return shown;
}

// Draws into `shown` and checks it against `expected`, red, green and blue;
// the pixels outside the area said to have changed must be as they were.
void expect_drawn(screen& shown, const std::vector<uint8_t>& picture, const colour_table& colours,
                  const screen& expected)
{
    const std::vector<uint32_t> before = shown.pixels;
    screen_area area = draw_window_pixels(picture.data(), colours, shown.pixels.data(), shown.width * 4);
    long wrong = 0, outside_area_changed = 0;
    for (int y = 0; y < shown.height; y++)
        for (int x = 0; x < shown.width; x++) {
            size_t i = (size_t)y * shown.width + x;
            wrong += ((shown.pixels[i] ^ expected.pixels[i]) & 0xFFFFFF) != 0;
            bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            outside_area_changed += !inside && shown.pixels[i] != before[i];
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
    EXPECT_EQ(outside_area_changed, 0) << "pixels changed outside the area handed to the screen";
}

// Every frame drawn over the one before, as the window shows them, then the
// first again: the same to the pixel, whole multiple or not.
TEST(WindowScalerTest, EveryFrameAsTheTwoScalingPassesDrewIt)
{
    const int sizes[][2] = {{320, 200}, {640, 480}, {1600, 1200}, {1920, 1080}, {1366, 768}, {800, 1280}, {3840, 2160}};
    const colour_table colours = reference_colour_table(1, as_set);
    std::vector<std::vector<uint8_t>> frames;
    for (int16_t phase : loop_phases)
        frames.push_back(reference_frame(phase));
    frames.push_back(frames[0]);

    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        screen shown = {size[0], size[1], std::vector<uint32_t>((size_t)size[0] * size[1], 0x00ABCDEFu)};
        lay_out_window_pixels(shown.width, shown.height);
        for (size_t n = 0; n < frames.size(); n++) {
            SCOPED_TRACE("frame " + std::to_string(n % 12 + 1));
            const screen expected = two_pass_screen(picture_argb(frames[n], as_set), shown.width, shown.height);
            expect_drawn(shown, frames[n], colours, expected);
        }
    }
}

// Lost pixels and new colours each bring the whole screen back.
TEST(WindowScalerTest, RepaintAndNewColoursDrawEverythingAgain)
{
    const std::vector<uint8_t> picture = reference_frame(loop_phases[3]);
    screen shown = {1920, 1080, std::vector<uint32_t>((size_t)1920 * 1080)};
    lay_out_window_pixels(shown.width, shown.height);
    const colour_table colours = reference_colour_table(1, as_set);
    const screen expected = two_pass_screen(picture_argb(picture, as_set), shown.width, shown.height);
    expect_drawn(shown, picture, colours, expected);

    std::fill(shown.pixels.begin(), shown.pixels.end(), 0x00123456u);
    repaint_window_pixels();
    expect_drawn(shown, picture, colours, expected);

    const screen reversed_colours = two_pass_screen(picture_argb(picture, reversed), shown.width, shown.height);
    expect_drawn(shown, picture, reference_colour_table(2, reversed), reversed_colours);
}

// A cloth of many colours, each point its own, and the frames of the loop as
// a display of own colours has them: each pixel's index and the point drawn
// there.
struct own_colours_frame {
    std::vector<uint8_t> picture;
    std::vector<int> point_of_pixel;
};

std::array<uint8_t, 3> own_colour_of(int point)
{
    return {(uint8_t)(point * 7), (uint8_t)(point / 94), (uint8_t)(point % 200 + 40)};
}

void record_points(const std::vector<int>& point_of_pixel)
{
    for (int p = 0; p < frame_size; p++)
        point_map[p] = point_of_pixel[p] < 0 ? no_point_drawn : (uint16_t)point_of_pixel[p];
}

std::vector<uint32_t> own_colours_argb(const own_colours_frame& frame)
{
    std::vector<uint32_t> argb;
    for (int p = 0; p < frame_size; p++) {
        int point = frame.point_of_pixel[p];
        if (point < 0) {
            argb.push_back(0xFF000000u | reference_rgb(frame.picture[p]));
            continue;
        }
        std::array<uint8_t, 3> own = own_colour_of(point);
        rest_colour c = shade_8bit({own[0], own[1], own[2]}, (uint8_t)(frame.picture[p] % 64));
        argb.push_back(0xFF000000u | (uint32_t)c.red << 16 | c.green << 8 | c.blue);
    }
    return argb;
}

// Every frame drawn over the one before, then one whose indices are the
// last one's but whose points are another frame's: each pixel in its own
// colour, where its index changed and where only its point did.
TEST(WindowScalerTest, APictureOfManyColoursShowsEachFrameInItsOwnColours)
{
    static cloth woven;
    for (int point = 0; point < cloth_height * cloth_width; point++) {
        std::array<uint8_t, 3> own = own_colour_of(point);
        std::copy(own.begin(), own.end(), woven.point_colours[point]);
    }
    woven.many_colours = true;
    show_point_colours(woven);
    std::vector<own_colours_frame> frames;
    for (int16_t phase : loop_phases)
        frames.push_back({reference_frame(phase), reference_point_map(phase)});
    frames.push_back({frames.back().picture, frames[5].point_of_pixel});

    const colour_table colours = reference_colour_table(1, as_set);
    for (const auto& size : {std::make_pair(1600, 1200), std::make_pair(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        screen shown = {size.first, size.second, std::vector<uint32_t>((size_t)size.first * size.second)};
        lay_out_window_pixels(shown.width, shown.height);
        for (size_t n = 0; n < frames.size(); n++) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            record_points(frames[n].point_of_pixel);
            expect_drawn(shown, frames[n].picture, colours,
                         two_pass_screen(own_colours_argb(frames[n]), shown.width, shown.height));
        }
    }
    show_point_colours(cloth{});
}

}  // namespace
