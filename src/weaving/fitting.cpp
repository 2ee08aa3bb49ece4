#include "weaving.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "colour_space.h"
#include "quantiser.h"
#include "rest_colours.h"

namespace {

// A source pixel under a point, with its share of the point's width or
// height in 1/target parts of a pixel.
struct share {
    int pixel;
    int64_t weight;
};

// Larger than the cloth, a point averages the pixels it covers, each by the
// part of it that it covers; smaller, a point takes the pixel under its
// middle, so the picture is stretched without blending any two colours.
std::vector<std::vector<share>> shares_along(int source, int target)
{
    std::vector<std::vector<share>> shares(target);
    for (int64_t t = 0; t < target; t++) {
        if (source < target) {
            shares[t].push_back({(int)((2 * t + 1) * source / (2 * target)), 1});
            continue;
        }
        int64_t from = t * source, to = (t + 1) * source;
        for (int64_t p = from / target; p * target < to; p++)
            shares[t].push_back({(int)p, std::min(to, (p + 1) * target) - std::max(from, p * target)});
    }
    return shares;
}

struct fitted_point {
    bool hole;
    linear_rgb colour;  // averaged in linear light over the visible pixels
};

// A point is a hole where fully transparent pixels cover more than half of it.
std::vector<fitted_point> fit(const uint8_t* rgba, int width, int height)
{
    std::vector<std::vector<share>> across = shares_along(width, cloth_width);
    std::vector<std::vector<share>> down = shares_along(height, cloth_height);
    double linear[256];
    for (int v = 0; v < 256; v++)
        linear[v] = linear_of_8bit((uint8_t)v);

    std::vector<fitted_point> points(cloth_width * cloth_height);
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++) {
            double visible = 0, transparent = 0;
            linear_rgb sum = {0, 0, 0};
            for (const share& row : down[y])
                for (const share& column : across[x]) {
                    const uint8_t* pixel = rgba + ((size_t)row.pixel * width + column.pixel) * 4;
                    double weight = (double)row.weight * column.weight;
                    if (pixel[3] == 0) {
                        transparent += weight;
                        continue;
                    }
                    visible += weight;
                    sum.red += weight * linear[pixel[0]];
                    sum.green += weight * linear[pixel[1]];
                    sum.blue += weight * linear[pixel[2]];
                }
            fitted_point& point = points[y * cloth_width + x];
            point.hole = transparent > visible;
            if (visible > 0)
                point.colour = {sum.red / visible, sum.green / visible, sum.blue / visible};
        }
    return points;
}

// The visible colours of the picture, as 0xrrggbb, until there are more than `most`.
std::vector<uint32_t> first_colours(const uint8_t* rgba, size_t pixels, size_t most)
{
    std::vector<uint32_t> found;
    for (size_t i = 0; i < pixels && found.size() <= most; i++) {
        const uint8_t* pixel = rgba + i * 4;
        if (pixel[3] == 0)
            continue;
        uint32_t colour = (uint32_t)pixel[0] << 16 | (uint32_t)pixel[1] << 8 | pixel[2];
        if (std::find(found.begin(), found.end(), colour) == found.end())
            found.push_back(colour);
    }
    return found;
}

}  // namespace

void settle_colours(cloth& woven, const std::vector<rest_colour>& rests)
{
    bool shown[ramp_count] = {};
    for (uint8_t ramp : woven.ramps)
        if (ramp != no_point)
            shown[ramp] = true;
    rest_colour used[ramp_count];
    int used_count = 0;
    for (int r = 0; r < ramp_count; r++) {
        woven.colours[r] = r < (int)rests.size() ? rests[r] : rests[0];
        if (shown[r])
            used[used_count++] = woven.colours[r];
    }
    woven.background = background_for(used, used_count);
    // Until a picture gives points colours of their own, each shows its ramp's.
    woven.many_colours = false;
    for (size_t i = 0; i < sizeof woven.ramps; i++)
        for (int channel = 0; channel < 3; channel++) {
            const rest_colour& rest = woven.colours[woven.ramps[i] == no_point ? 0 : woven.ramps[i]];
            uint8_t level = channel == 0 ? rest.red : channel == 1 ? rest.green : rest.blue;
            woven.point_colours[i][channel] = woven.ramps[i] == no_point ? 0 : (uint8_t)((level * 255 + 31) / 63);
        }
}

bool cloth_from_pixels(const uint8_t* rgba, int width, int height, cloth& woven, std::string& why)
{
    if (!rgba || width <= 0 || height <= 0) {
        why = "it has no pixels";
        return false;
    }
    std::vector<fitted_point> points = fit(rgba, width, height);
    std::vector<oklab> samples;
    for (const fitted_point& point : points)
        if (!point.hole)
            samples.push_back(oklab_of(point.colour));
    if (samples.empty()) {
        why = "all of it is transparent";
        return false;
    }

    // Four colours or fewer are kept as they are; more are quantised. Each
    // point then takes the ramp of the colour nearest its own.
    std::vector<uint32_t> exact = first_colours(rgba, (size_t)width * height, ramp_count);
    std::vector<oklab> centres;
    std::vector<rest_colour> rests;
    if (exact.size() <= (size_t)ramp_count) {
        for (uint32_t colour : exact) {
            uint8_t red = (uint8_t)(colour >> 16), green = (uint8_t)(colour >> 8), blue = (uint8_t)colour;
            centres.push_back(oklab_of({linear_of_8bit(red), linear_of_8bit(green), linear_of_8bit(blue)}));
            rests.push_back(rest_of_8bit(red, green, blue));
        }
    } else {
        centres = quantise(samples, ramp_count);
        for (const oklab& centre : centres)
            rests.push_back(rest_of_linear(linear_of(centre)));
    }

    size_t next_sample = 0;
    for (size_t i = 0; i < points.size(); i++)
        woven.ramps[i] = points[i].hole ? no_point : (uint8_t)nearest(centres, samples[next_sample++]);
    settle_colours(woven, rests);
    woven.many_colours = exact.size() > (size_t)ramp_count;
    for (size_t i = 0; i < points.size(); i++)
        if (!points[i].hole) {
            woven.point_colours[i][0] = encoded_8bit_of_linear(points[i].colour.red);
            woven.point_colours[i][1] = encoded_8bit_of_linear(points[i].colour.green);
            woven.point_colours[i][2] = encoded_8bit_of_linear(points[i].colour.blue);
        }
    return true;
}
