// The program's icon at one size, cut from its own first frame (a capture PNG)
// as the window cuts its own icon.
//   make_icon FRAME.png SIZE ICON.png
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window/window_icon.h"

namespace {

// The result is main's exit status, so a caller can write `return refuse(...)`.
int refuse(const std::string& why)
{
    fprintf(stderr, "make_icon: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong argument count gives 0, as does text with no leading number, so the one check below
    // catches both.
    const int size = argc == 4 ? atoi(argv[2]) : 0;
    if (size < 1)
        return refuse("takes FRAME.png SIZE ICON.png, SIZE from 1");

    png_image frame{};
    frame.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&frame, argv[1]))
        return refuse(std::string(argv[1]) + ": " + frame.message);
    // Must be set before PNG_IMAGE_SIZE, which counts bytes from it: at four a pixel, 320 x 200
    // needs 256000.
    frame.format = PNG_FORMAT_RGBA;
    const int width = frame.width, height = frame.height;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(frame));
    if (!png_image_finish_read(&frame, nullptr, pixels.data(), 0, nullptr))
        return refuse(std::string(argv[1]) + ": " + frame.message);

    std::vector<uint8_t> icon = square_icon(pixels.data(), width, height, size);
    // One opaque black pixel is enough to pass, since its alpha is 255.
    if (std::all_of(icon.begin(), icon.end(), [](uint8_t byte) { return byte == 0; }))
        return refuse(std::string(argv[1]) + " shows no flag");

    png_image written{};
    written.version = PNG_IMAGE_VERSION;
    written.width = written.height = size;
    written.format = PNG_FORMAT_RGBA;
    // The stride of 0 means rows without gaps, so the icon must hold size x size x 4 bytes, 1024
    // for size 16.
    if (!png_image_write_to_file(&written, argv[3], 0, icon.data(), 0, nullptr))
        return refuse(std::string(argv[3]) + ": " + written.message);
    return 0;
}
