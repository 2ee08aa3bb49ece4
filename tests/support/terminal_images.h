// Decoders of the terminal's image streams, written from the protocols'
// definitions: a sixel image (DCS q) and a kitty graphics protocol image (APC
// G chunks of base64 over zlib).
#ifndef FLAG_TESTS_TERMINAL_IMAGES_H
#define FLAG_TESTS_TERMINAL_IMAGES_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct sixel_colour {
    int red, green, blue;  // percentages
    bool operator==(const sixel_colour& other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

struct sixel_image {
    int width = 0, height = 0;          // as far as any sixel reaches
    int declared_width = 0, declared_height = 0;  // from the raster attributes
    std::vector<int> pixels;            // colour register, or -1 where nothing was drawn
    std::map<int, sixel_colour> colours;  // the registers the image defines
    std::string problem;                // "" where the image decoded
    int at(int x, int y) const { return x < width && y < height ? pixels[(size_t)y * width + x] : -1; }
};

// `text` holds one whole image, from ESC P to ESC backslash.
sixel_image decode_sixel(const std::string& text);

struct kitty_image {
    std::map<std::string, std::string> keys;  // the first chunk's control keys
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    std::string problem;
    int key(const std::string& name) const;  // a number, or -1 where absent
};

// `text` holds one image's chunks, one after another.
kitty_image decode_kitty(const std::string& text);

// The frames of a stream of the terminal view, each from the start of its
// synchronized output to its end.
std::vector<std::string> split_frames(const std::string& stream);

#endif
