// The flag of the user's choice: a picture or a few stripes made into the
// cloth that the core weaves in place of its three bands.
#ifndef FLAG_WEAVING_WEAVING_H
#define FLAG_WEAVING_WEAVING_H

#include <stdint.h>

#include <string>
#include <vector>

#include "flag.h"

// How a picture fills the cloth: stretched to fill it, as a cloth of zeros
// (every cloth is static, for its size) asks; or at its own width for its
// height, in the middle, the rest of the cloth left out as holes are.
enum class picture_fit { stretch, own_shape };

struct cloth {
    picture_fit fit;  // asked of a picture woven into it
    uint8_t ramps[cloth_height * cloth_width];  // per point: ramp 0-3 or no_point
    rest_colour colours[4];
    rest_colour background;
    // Each point's own colour in 8-bit sRGB, averaged over the pixels it
    // covers (a hole's is black). Only a picture of more than four colours
    // has `many_colours`: a display that can show every point's own colour
    // shows these then, and the ramps' palette otherwise.
    uint8_t point_colours[cloth_height * cloth_width][3];
    bool many_colours;
};

// A picture of 8-bit RGBA pixels handed over a row at a time, in any order,
// and folded as it comes into a grid of a bounded size, so that no picture
// larger than the grid is ever held whole. Its margins where nothing is at
// least half opaque are trimmed away, and the rest fitted to the cloth and
// reduced to at most four colours. Pixels never given stay fully
// transparent.
class picture_fold {
public:
    // Pictures larger than this are folded into cells of several pixels: a
    // few times the cloth each way, so that a margin trimmed off still leaves
    // the rest finer than the cloth.
    static const int most_columns = 640, most_rows = 384;

    picture_fold(int width, int height);

    // `count` pixels of row `y`, at columns first, first + step, ...; each
    // pixel given once.
    void add(int y, const uint8_t* rgba, int count, int first = 0, int step = 1);

    // False, with a few words in `why`, where nothing of it shows.
    bool weave_into(cloth& woven, std::string& why) const;

private:
    struct cell {
        double red, green, blue;  // linear light, each pixel's by its alpha
        double alpha;             // 0-255 a pixel
        uint32_t transparent, translucent;  // pixels of alpha 0, and of 1 to 254
    };

    // A picture no larger than the grid keeps its pixels, a tenth of the
    // cells it would fill, each the cell of one pixel; a larger one sums its
    // pixels into cells.
    cell cell_at(long row, long column) const;

    int width_, height_, columns_, rows_;
    std::vector<cell> cells_;
    std::vector<uint8_t> pixels_;  // RGBA, where each cell is one pixel
    long left_[2], right_[2], top_[2], bottom_[2];  // of the half-opaque pixels, then of any visible
    std::vector<uint32_t> opaque_colours_, visible_colours_;  // the first five of each, as 0xrrggbb
};

// A picture of 8-bit RGBA pixels, rows from the top, no gap between rows,
// fitted to the cloth as picture_fold does. False, with a few words in `why`,
// where it cannot be used.
bool cloth_from_pixels(const uint8_t* rgba, int width, int height, cloth& woven, std::string& why);

// One colour as a stripe takes it: a name (black, white, red, gold, ...) or
// rrggbb in hex, with or without "#". False where it is neither.
bool colour_of(const std::string& word, rest_colour& colour);

// "black,red,gold", "#0057b7,#ffd700" or "0057b7,ffd700", "vertical:blue,white,red".
bool cloth_from_stripes(const char* colours, cloth& woven, std::string& why);

// Hands the cloth to the core. Inline, so that a program handed a cloth made
// elsewhere (the page's first module) needs only this header.
inline void weave(const cloth& woven)
{
    weave_cloth(woven.ramps, woven.colours, woven.background);
}

#endif
