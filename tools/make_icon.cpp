// The program's icon at one size: its own first frame (a capture PNG), cut to
// the smallest square around the flag, the background made transparent, and
// each icon pixel the average of the frame's pixels it covers.
//   make_icon FRAME.png SIZE ICON.png
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int refuse(const std::string& why)
{
    fprintf(stderr, "make_icon: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int size = argc == 4 ? atoi(argv[2]) : 0;
    if (size < 1)
        return refuse("takes FRAME.png SIZE ICON.png, SIZE from 1");

    png_image frame{};
    frame.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&frame, argv[1]))
        return refuse(std::string(argv[1]) + ": " + frame.message);
    frame.format = PNG_FORMAT_RGBA;
    const int width = frame.width, height = frame.height;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(frame));
    if (!png_image_finish_read(&frame, nullptr, pixels.data(), 0, nullptr))
        return refuse(std::string(argv[1]) + ": " + frame.message);

    // The background is the colour of the corner; everything else is flag.
    auto pixel = [&](int x, int y) { return &pixels[((size_t)y * width + x) * 4]; };
    auto background = [&](int x, int y) { return std::equal(pixel(x, y), pixel(x, y) + 3, pixel(0, 0)); };
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (!background(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return refuse(std::string(argv[1]) + " shows no flag");
    const int side = std::max(right - left, bottom - top) + 1;
    const int square_left = (left + right + 1 - side) / 2, square_top = (top + bottom + 1 - side) / 2;

    // Icon pixel i covers the square's pixels from first(i) up to first(i + 1),
    // at least one.
    auto first = [&](int i) { return i * side / size; };
    auto past = [&](int i) { return std::max(first(i + 1), first(i) + 1); };
    std::vector<png_byte> icon((size_t)size * size * 4);
    for (int row = 0; row < size; row++)
        for (int column = 0; column < size; column++) {
            int x0 = square_left + first(column), x1 = square_left + past(column);
            int y0 = square_top + first(row), y1 = square_top + past(row);
            long red = 0, green = 0, blue = 0, opaque = 0, covered = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    covered++;
                    if (x < 0 || y < 0 || x >= width || y >= height || background(x, y))
                        continue;
                    red += pixel(x, y)[0];
                    green += pixel(x, y)[1];
                    blue += pixel(x, y)[2];
                    opaque++;
                }
            png_byte* out = &icon[((size_t)row * size + column) * 4];
            if (opaque > 0) {
                out[0] = (png_byte)((red + opaque / 2) / opaque);
                out[1] = (png_byte)((green + opaque / 2) / opaque);
                out[2] = (png_byte)((blue + opaque / 2) / opaque);
            }
            out[3] = (png_byte)((opaque * 255 + covered / 2) / covered);
        }

    png_image written{};
    written.version = PNG_IMAGE_VERSION;
    written.width = written.height = size;
    written.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&written, argv[3], 0, icon.data(), 0, nullptr))
        return refuse(std::string(argv[3]) + ": " + written.message);
    return 0;
}
