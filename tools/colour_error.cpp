// How far a frame of the flag strays from the picture it waves, at rest: at
// every pixel the model shows at level 40 (the colour the picture gives its
// point), the largest channel's difference from that point's colour, the
// picture averaged over the points' shares of it in linear light. The first
// frame of a capture, phase 0. For scripts/make-docs.sh.
//   colour_error PICTURE.png FRAME.png
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/reference_flag.h"

namespace {

int refuse(const std::string& why)
{
    fprintf(stderr, "colour_error: %s\n", why.c_str());
    return 1;
}

bool read_rgb(const char* path, png_image& image, std::vector<uint8_t>& pixels)
{
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
}

double linear(uint8_t value)
{
    double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
}

int encoded(double light)
{
    double v = light <= 0.0031308 ? light * 12.92 : 1.055 * pow(light, 1 / 2.4) - 0.055;
    return (int)lround(v * 255);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return refuse("takes PICTURE.png FRAME.png");
    png_image picture, frame;
    std::vector<uint8_t> source, shown;
    if (!read_rgb(argv[1], picture, source))
        return refuse(std::string(argv[1]) + ": " + picture.message);
    if (!read_rgb(argv[2], frame, shown) || frame.width != 320 || frame.height != 200)
        return refuse(std::string(argv[2]) + ": not a 320 x 200 frame");

    // Each point's colour: the mean light of the source pixels whose centres
    // fall in its share of the picture.
    const int width = (int)picture.width, height = (int)picture.height;
    std::vector<int> point_colour(200 * 120 * 3);
    for (int i = 0; i < 120; i++)
        for (int j = 0; j < 200; j++) {
            int x0 = j * width / 200, x1 = std::max(x0 + 1, (j + 1) * width / 200);
            int y0 = i * height / 120, y1 = std::max(y0 + 1, (i + 1) * height / 120);
            for (int c = 0; c < 3; c++) {
                double sum = 0;
                for (int y = y0; y < y1; y++)
                    for (int x = x0; x < x1; x++)
                        sum += linear(source[((size_t)y * width + x) * 3 + c]);
                point_colour[(i * 200 + j) * 3 + c] = encoded(sum / ((x1 - x0) * (y1 - y0)));
            }
        }

    std::vector<int> point_of = reference_point_map(loop_phases[0]);
    std::vector<uint8_t> levels = reference_frame(loop_phases[0], reference_cloth(200 * 120, 0));
    std::vector<int> errors;
    for (int p = 0; p < 64000; p++) {
        if (point_of[p] < 0 || levels[p] % 64 != 40)
            continue;
        int apart = 0;
        for (int c = 0; c < 3; c++)
            apart = std::max(apart, abs(shown[(size_t)p * 3 + c] - point_colour[point_of[p] * 3 + c]));
        errors.push_back(apart);
    }
    if (errors.empty())
        return refuse("no pixel at rest");
    std::sort(errors.begin(), errors.end());
    double mean = 0;
    for (int e : errors)
        mean += e;
    mean /= (double)errors.size();
    printf("%.1f mean, %d at the 95th percentile, %d most, of 255, over %zu pixels at rest\n", mean,
           errors[errors.size() * 95 / 100], errors.back(), errors.size());
    return 0;
}
