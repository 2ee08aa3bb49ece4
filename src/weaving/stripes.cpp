/*
 * Turns a list of colours separated by commas into a striped cloth. The list is read word by word
 * into one ramp index per stripe and a table of the distinct colours. Only when every word has
 * been read and the number of stripes accepted are the cloth's points given their ramps, after
 * which settle_colours derives the colours from them. A failure therefore leaves the cloth as it
 * was and puts the reason in `why`.
 */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "weaving.h"
#include "colour_space.h"
#include "rest_colours.h"

namespace {

struct named_colour {
    const char* name;
    uint8_t red, green, blue;
};

// The web's names for the colours that flags are most often made of.
const named_colour named_colours[] = {
    {"black", 0x00, 0x00, 0x00},   {"white", 0xff, 0xff, 0xff},     {"red", 0xff, 0x00, 0x00},
    {"crimson", 0xdc, 0x14, 0x3c}, {"maroon", 0x80, 0x00, 0x00},    {"orange", 0xff, 0xa5, 0x00},
    {"yellow", 0xff, 0xff, 0x00},  {"gold", 0xff, 0xd7, 0x00},      {"green", 0x00, 0x80, 0x00},
    {"lime", 0x00, 0xff, 0x00},    {"teal", 0x00, 0x80, 0x80},      {"cyan", 0x00, 0xff, 0xff},
    {"skyblue", 0x87, 0xce, 0xeb}, {"blue", 0x00, 0x00, 0xff},      {"navy", 0x00, 0x00, 0x80},
    {"purple", 0x80, 0x00, 0x80},  {"magenta", 0xff, 0x00, 0xff},   {"pink", 0xff, 0xc0, 0xcb},
    {"brown", 0xa5, 0x2a, 0x2a},   {"grey", 0x80, 0x80, 0x80},      {"gray", 0x80, 0x80, 0x80},
    {"silver", 0xc0, 0xc0, 0xc0},
};

const int fewest_stripes = 2;

// The digit's value, 0 to 15 in either case, or -1 for any other character, which colour_of takes
// as the end of its attempt at hex.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Says which colour is wrong by its place, not by its text, which may hold
// anything at all.
bool read_colour(const std::string& word, int place, rest_colour& colour, std::string& why)
{
    if (colour_of(word, colour))
        return true;
    why = "colour " + std::to_string(place) +
          (word.empty()       ? " is missing"
           : word[0] == '#'   ? " is not of the form #rrggbb"
                              : " is not a colour name known here or #rrggbb");
    return false;
}

bool same(const rest_colour& one, const rest_colour& other)
{
    return one.red == other.red && one.green == other.green && one.blue == other.blue;
}

}  // namespace

// "#" is optional, as it must be escaped in a web address; no colour's name
// is six hex digits.
bool colour_of(const std::string& word, rest_colour& colour)
{
    bool hashed = !word.empty() && word[0] == '#';
    int digits[6];
    // The length must fit exactly: "ff8000" and "#ff8000" pass, "#fff" does not. A name of six
    // letters such as "maroon" passes here too, then fails at its "m" and goes on to the names.
    bool hex = word.size() == (size_t)6 + hashed;
    for (int i = 0; hex && i < 6; i++)
        hex = (digits[i] = hex_digit(word[i + hashed])) >= 0;
    if (hex) {
        colour = rest_of_8bit((uint8_t)(digits[0] * 16 + digits[1]), (uint8_t)(digits[2] * 16 + digits[3]),
                              (uint8_t)(digits[4] * 16 + digits[5]));
        return true;
    }
    for (const named_colour& named : named_colours)
        if (!hashed && strcasecmp(word.c_str(), named.name) == 0) {
            colour = rest_of_8bit(named.red, named.green, named.blue);
            return true;
        }
    return false;
}

bool cloth_from_stripes(const char* colours, cloth& woven, std::string& why)
{
    // The prefixes are matched in exact case, unlike colour names. A list with neither prefix
    // gives horizontal stripes, and an unknown prefix stays part of the first colour's word.
    const char vertical[] = "vertical:", horizontal[] = "horizontal:";
    bool upright = strncmp(colours, vertical, strlen(vertical)) == 0;
    const char* list = upright                                                ? colours + strlen(vertical)
                       : strncmp(colours, horizontal, strlen(horizontal)) == 0 ? colours + strlen(horizontal)
                                                                              : colours;

    // Each stripe takes the ramp of the first stripe of its colour.
    std::vector<rest_colour> rests;
    std::vector<uint8_t> stripe_ramps;
    std::string words = list;
    for (size_t start = 0;; ) {
        size_t comma = words.find(',', start);
        std::string word = words.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A word of nothing but spaces becomes empty here, as erasing up to npos takes it all; the
        // next line's npos + 1 is then 0, which is harmless. So "red, ,blue" reports colour 2 as
        // missing, and "red," does the same.
        word.erase(0, word.find_first_not_of(' '));
        word.erase(word.find_last_not_of(' ') + 1);
        rest_colour colour;
        if (!read_colour(word, (int)stripe_ramps.size() + 1, colour, why))
            return false;
        // Colours are compared after their reduction to 0-63, so different spellings, such as
        // "grey" and "#808080", share a ramp.
        auto known = std::find_if(rests.begin(), rests.end(), [&](const rest_colour& c) { return same(c, colour); });
        // For a new colour this is the size of `rests`, the index it is about to get. It must be
        // taken before push_back, which can invalidate `known`.
        stripe_ramps.push_back((uint8_t)(known - rests.begin()));
        if (known == rests.end())
            rests.push_back(colour);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    int stripes = (int)stripe_ramps.size();
    // Stripes are counted, not distinct colours: "red,white,red,white,red" is refused though it
    // needs two ramps. The upper bound also keeps `rests` within the ramps there are.
    if (stripes < fewest_stripes || stripes > ramp_count) {
        why = std::to_string(stripes) + (stripes == 1 ? " colour is" : " colours are") + " not 2 to 4";
        return false;
    }

    // Stripes of 200 columns in three differ by one column.
    for (int y = 0; y < cloth_height; y++)
        for (int x = 0; x < cloth_width; x++)
            woven.ramps[y * cloth_width + x] =
                stripe_ramps[upright ? x * stripes / cloth_width : y * stripes / cloth_height];
    // Comes after the loop because it reads the points' ramps to find which colours are shown.
    settle_colours(woven, rests);
    return true;
}
