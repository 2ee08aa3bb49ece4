#include "weaving.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "colour_space.h"
#include "quantiser.h"
#include "rest_colours.h"

namespace {

// A cell of the folded picture under a point, with its share of the point's
// width or height in 1/target parts of a cell.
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

const double* linear_of_each_8bit()
{
    static double linear[256];
    if (linear[255] == 0)
        for (int v = 0; v < 256; v++)
            linear[v] = linear_of_8bit((uint8_t)v);
    return linear;
}

// The picture's cell that pixel `at` of `pixels` falls in, of `cells`.
long cell_of(long at, long pixels, long cells)
{
    return (long)((int64_t)at * cells / pixels);
}

long first_pixel_of(long cell, long pixels, long cells)
{
    return (long)(((int64_t)cell * pixels + cells - 1) / cells);
}

// The pixels of each cell within pixels `first` to `last`.
std::vector<long> pixels_of_each(long pixels, long cells, long first, long last)
{
    std::vector<long> within(cells);
    for (long cell = 0; cell < cells; cell++) {
        long from = std::max(first_pixel_of(cell, pixels, cells), first);
        long to = std::min(first_pixel_of(cell + 1, pixels, cells), last + 1);
        within[cell] = std::max(0L, to - from);
    }
    return within;
}

void note_colour(std::vector<uint32_t>& colours, uint32_t colour)
{
    if (colours.size() <= (size_t)ramp_count && std::find(colours.begin(), colours.end(), colour) == colours.end())
        colours.push_back(colour);
}

struct fitted_point {
    bool hole, opaque;
    linear_rgb colour;  // averaged in linear light over the visible pixels, each by its alpha
};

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

picture_fold::picture_fold(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), columns_(std::min(width_, (int)most_columns)),
      rows_(std::min(height_, (int)most_rows)), left_{width_, width_}, right_{-1, -1}, top_{height_, height_},
      bottom_{-1, -1}
{
    if (columns_ == width_ && rows_ == height_) {
        pixels_.resize((size_t)width_ * height_ * 4);
        return;
    }
    cells_.resize((size_t)columns_ * rows_, cell{0, 0, 0, 0, 0, 0});
    // Pixels never given are transparent ones.
    std::vector<long> across = pixels_of_each(width_, columns_, 0, width_ - 1);
    std::vector<long> down = pixels_of_each(height_, rows_, 0, height_ - 1);
    for (long row = 0; row < rows_; row++)
        for (long column = 0; column < columns_; column++)
            cells_[row * columns_ + column].transparent = (uint32_t)(across[column] * down[row]);
}

void picture_fold::add(int y, const uint8_t* rgba, int count, int first, int step)
{
    if (y < 0 || y >= height_ || first < 0 || step < 1)
        return;
    const double* linear = linear_of_each_8bit();
    cell* line = pixels_.empty() ? &cells_[cell_of(y, height_, rows_) * columns_] : nullptr;
    uint8_t* pixel_line = pixels_.empty() ? nullptr : &pixels_[(size_t)y * width_ * 4];
    long column = cell_of(first, width_, columns_);
    long next_column_at = first_pixel_of(column + 1, width_, columns_);
    // The row's bounds and the colours it adds are worked out as it goes and
    // kept once at its end: most pixels repeat their neighbour's colour.
    long first_seen[2] = {-1, -1}, last_seen[2] = {-1, -1};
    uint32_t last_noted = 0xffffffff;
    bool colours_known = opaque_colours_.size() > (size_t)ramp_count && visible_colours_.size() > (size_t)ramp_count;
    for (long i = 0, x = first; i < count && x < width_; i++, x += step) {
        const uint8_t* pixel = rgba + i * 4;
        uint8_t alpha = pixel[3];
        if (alpha == 0)
            continue;
        if (pixel_line) {
            memcpy(pixel_line + x * 4, pixel, 4);
        } else {
            while (x >= next_column_at)
                next_column_at = first_pixel_of(++column + 1, width_, columns_);
            cell& into = line[column];
            into.transparent--;
            into.translucent += alpha < 255;
            into.red += linear[pixel[0]] * alpha;
            into.green += linear[pixel[1]] * alpha;
            into.blue += linear[pixel[2]] * alpha;
            into.alpha += alpha;
        }
        uint32_t noted = (uint32_t)(alpha == 255) << 24 | (uint32_t)pixel[0] << 16 | (uint32_t)pixel[1] << 8 | pixel[2];
        if (!colours_known && noted != last_noted) {
            last_noted = noted;
            if (alpha == 255)
                note_colour(opaque_colours_, noted & 0xffffff);
            note_colour(visible_colours_, noted & 0xffffff);
        }
        for (int kind = alpha >= 128 ? 0 : 1; kind < 2; kind++) {
            if (first_seen[kind] < 0)
                first_seen[kind] = x;
            last_seen[kind] = x;
        }
    }
    for (int kind = 0; kind < 2; kind++)
        if (first_seen[kind] >= 0) {
            left_[kind] = std::min(left_[kind], first_seen[kind]);
            right_[kind] = std::max(right_[kind], last_seen[kind]);
            top_[kind] = std::min(top_[kind], (long)y);
            bottom_[kind] = std::max(bottom_[kind], (long)y);
        }
}

// A pixel's cell holds what adding the pixel to an empty cell gives.
picture_fold::cell picture_fold::cell_at(long row, long column) const
{
    if (pixels_.empty())
        return cells_[row * columns_ + column];
    const double* linear = linear_of_each_8bit();
    const uint8_t* pixel = &pixels_[((size_t)row * width_ + column) * 4];
    uint8_t alpha = pixel[3];
    return {linear[pixel[0]] * alpha, linear[pixel[1]] * alpha, linear[pixel[2]] * alpha, (double)alpha,
            alpha == 0, alpha > 0 && alpha < 255};
}

bool picture_fold::weave_into(cloth& woven, std::string& why) const
{
    int kind = left_[0] <= right_[0] ? 0 : 1;
    if (left_[kind] > right_[kind]) {
        why = "all of it is transparent";
        return false;
    }
    long first_column = cell_of(left_[kind], width_, columns_), first_row = cell_of(top_[kind], height_, rows_);
    long across_cells = cell_of(right_[kind], width_, columns_) - first_column + 1;
    long down_cells = cell_of(bottom_[kind], height_, rows_) - first_row + 1;
    // In its own shape, a point of the cloth takes as many pixels across as down.
    int across_points = cloth_width, down_points = cloth_height;
    if (woven.fit == picture_fit::own_shape) {
        double width = (double)(right_[kind] - left_[kind] + 1), height = (double)(bottom_[kind] - top_[kind] + 1);
        if (width * cloth_height > height * cloth_width)
            down_points = std::max(1, (int)(cloth_width * height / width + 0.5));
        else
            across_points = std::max(1, (int)(cloth_height * width / height + 0.5));
    }
    const int left_point = (cloth_width - across_points) / 2, top_point = (cloth_height - down_points) / 2;
    std::vector<std::vector<share>> across = shares_along((int)across_cells, across_points);
    std::vector<std::vector<share>> down = shares_along((int)down_cells, down_points);

    std::vector<long> columns_within = pixels_of_each(width_, columns_, left_[kind], right_[kind]);
    std::vector<long> rows_within = pixels_of_each(height_, rows_, top_[kind], bottom_[kind]);
    std::vector<long> column_pixels = pixels_of_each(width_, columns_, 0, width_ - 1);
    std::vector<long> row_pixels = pixels_of_each(height_, rows_, 0, height_ - 1);

    std::vector<fitted_point> points(cloth_width * cloth_height, fitted_point{true, true, {0, 0, 0}});
    for (int y = 0; y < down_points; y++)
        for (int x = 0; x < across_points; x++) {
            double area = 0, transparent = 0, partial = 0, alpha = 0;
            linear_rgb sum = {0, 0, 0};
            for (const share& row : down[y])
                for (const share& column : across[x]) {
                    long r = first_row + row.pixel, c = first_column + column.pixel;
                    const cell from = cell_at(r, c);
                    double weight = (double)row.weight * column.weight;
                    // A cell on the edge counts only its pixels within the
                    // bounds: those outside are the margin's.
                    double within = (double)columns_within[c] * rows_within[r];
                    double outside = (double)column_pixels[c] * row_pixels[r] - within;
                    double clear = std::max(0.0, from.transparent - outside);
                    area += weight * within;
                    transparent += weight * clear;
                    partial += weight * (clear + from.translucent);
                    alpha += weight * from.alpha;
                    sum.red += weight * from.red;
                    sum.green += weight * from.green;
                    sum.blue += weight * from.blue;
                }
            fitted_point& point = points[(top_point + y) * cloth_width + left_point + x];
            point.hole = transparent > area - transparent;
            point.opaque = partial == 0;
            if (alpha > 0)
                point.colour = {sum.red / alpha, sum.green / alpha, sum.blue / alpha};
        }

    if (std::all_of(points.begin(), points.end(), [](const fitted_point& p) { return p.hole; })) {
        why = "no point of the flag would show (more than half of each is transparent)";
        return false;
    }

    // Four colours or fewer are kept as they are; more are quantised. The
    // colours are those of the opaque pixels and points where there are any,
    // so that a rim or a shadow only partly opaque takes no colour of its
    // own. Each point then takes the ramp of the colour nearest its own.
    bool any_opaque =
        std::any_of(points.begin(), points.end(), [](const fitted_point& p) { return !p.hole && p.opaque; });
    std::vector<oklab> seen(points.size());
    std::vector<oklab> samples;
    for (size_t i = 0; i < points.size(); i++) {
        const fitted_point& point = points[i];
        if (point.hole)
            continue;
        seen[i] = oklab_of(point.colour);
        if (point.opaque || !any_opaque)
            samples.push_back(seen[i]);
    }
    const std::vector<uint32_t>& exact = opaque_colours_.empty() ? visible_colours_ : opaque_colours_;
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

    for (size_t i = 0; i < points.size(); i++)
        woven.ramps[i] = points[i].hole ? no_point : (uint8_t)nearest(centres, seen[i]);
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

bool cloth_from_pixels(const uint8_t* rgba, int width, int height, cloth& woven, std::string& why)
{
    if (!rgba || width <= 0 || height <= 0) {
        why = "it has no pixels";
        return false;
    }
    picture_fold fold(width, height);
    for (int y = 0; y < height; y++)
        fold.add(y, rgba + (size_t)y * width * 4, width);
    return fold.weave_into(woven, why);
}
