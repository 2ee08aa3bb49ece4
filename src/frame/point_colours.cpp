#include "frame/point_colours.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "frame/frame_palette.h"

// shade_8bit's rule with its divisions done before the frames: where a
// point's brightest channel b takes a value v, a channel c of it shows
// (2cv + b) / (2b) rounded down, and that is cv times 2^26 / b rounded up,
// plus 2^25, over 2^26 rounded down. The rounding up adds less than
// cv x 2^-26 <= 255b x 2^-26 to a quotient whose fraction is at most
// 1 - 1/(2b), and 510b^2 < 2^26 keeps it below the next whole number.
static const int share_bits = 26;

static struct {
    const cloth* woven;  // of many colours, or none
    uint8_t brightest_of[cloth_height * cloth_width];
    uint64_t one_in[256];  // 2^26 / b rounded up
    int16_t lift_of[256];  // the lift of each palette index's level
    uint16_t map[frame_size];
} points;

void show_point_colours(const cloth& woven)
{
    points.woven = woven.many_colours ? &woven : nullptr;
    point_map = points.woven ? points.map : nullptr;
    if (!points.woven)
        return;
    for (int p = 0; p < cloth_height * cloth_width; p++) {
        const uint8_t* own = woven.point_colours[p];
        points.brightest_of[p] = std::max({own[0], own[1], own[2]});
    }
    for (uint64_t b = 1; b < 256; b++)
        points.one_in[b] = ((1u << share_bits) + b - 1) / b;
    for (int index = 0; index < 256; index++)
        points.lift_of[index] = lift_8bit((uint8_t)(index % ramp_levels));
}

uint32_t point_colour(uint16_t point, uint8_t index)
{
    const uint8_t* own = points.woven->point_colours[point];
    const int16_t brightest = points.brightest_of[point];
    const int16_t lifted = (int16_t)(brightest + points.lift_of[index]);
    const int16_t past_top = past_the_top(lifted, 255), value = held_to_scale(lifted, 255);
    // Black, the darkest grey, shows the value itself.
    if (brightest == 0)
        return packed_rgb((uint8_t)value, (uint8_t)value, (uint8_t)value);
    const uint64_t share = points.one_in[brightest];
    auto scaled = [&](uint8_t channel) {
        return (uint32_t)((channel * (uint64_t)value * share + (1u << (share_bits - 1))) >> share_bits);
    };
    uint32_t red = scaled(own[0]), green = scaled(own[1]), blue = scaled(own[2]);
    if (past_top) {
        red = washed((int16_t)red, past_top, 255);
        green = washed((int16_t)green, past_top, 255);
        blue = washed((int16_t)blue, past_top, 255);
    }
    return red << 16 | green << 8 | blue;
}

bool point_colour_row(const uint8_t* picture, const colour_table& colours, int y, uint32_t alpha, uint32_t* row,
                      int first, int end)
{
    if (!points.woven)
        return false;
    static colour_lookup palette;
    refresh_colour_lookup(palette, colours, packed_rgb);
    const uint8_t* indices = picture + y * frame_width;
    const uint16_t* drawn_points = points.map + y * frame_width;
    // A point is two pixels wide, and the background one colour over many:
    // a pixel drawn from the same point with the same index as the one
    // before it takes that one's colour.
    uint32_t last_drawn = ~0u, last_colour = 0;
    for (int x = first; x < end; x++) {
        const uint16_t point = drawn_points[x];
        const uint8_t index = indices[x];
        const uint32_t drawn = (uint32_t)point << 8 | index;
        if (drawn != last_drawn) {
            last_drawn = drawn;
            last_colour = alpha | (point == no_point_drawn ? palette.of_index[index] : point_colour(point, index));
        }
        row[x] = last_colour;
    }
    return true;
}

const uint32_t* point_colour_frame(const uint8_t* picture, const colour_table& colours)
{
    static uint32_t frame[frame_size];
    for (int y = 0; y < frame_height; y++)
        if (!point_colour_row(picture, colours, y, 0, frame + y * frame_width))
            return nullptr;
    return frame;
}

// A digest of the frame's pixels, in four lanes so that the multiplies do not
// wait on each other.
static uint64_t digest_of(const uint32_t* frame)
{
    const uint64_t odd = 0x9E3779B97F4A7C15u;
    uint64_t lane[4] = {1, 2, 3, 4};
    for (int p = 0; p < frame_size; p += 4)
        for (int k = 0; k < 4; k++)
            lane[k] = (lane[k] ^ frame[p + k]) * odd;
    uint64_t digest = 0;
    for (uint64_t l : lane)
        digest = (digest ^ (l ^ l >> 29)) * odd;
    return digest ^ digest >> 32;
}

bool point_colours_in_registers(const uint8_t* picture, const colour_table& colours, uint8_t* indices,
                                colour_table& registers)
{
    const uint32_t* frame = point_colour_frame(picture, colours);
    if (!frame)
        return false;
    // The loop repeats every twelve frames: a frame shown before takes the
    // registers worked out for it then, known by the digest of its pixels.
    struct remembered {
        uint64_t digest;
        std::vector<uint8_t> indices;
        rest_colour entries[256];
    };
    static remembered palettes[16];
    static int next;
    uint64_t digest = digest_of(frame);
    remembered* found = nullptr;
    for (remembered& r : palettes)
        if (!r.indices.empty() && r.digest == digest)
            found = &r;
    if (!found) {
        found = &palettes[next];
        next = (next + 1) % 16;
        found->digest = digest;
        found->indices.resize(frame_size);
        frame_palette(frame, found->indices.data(), registers);
        memcpy(found->entries, registers.entries, sizeof found->entries);
    }
    memcpy(indices, found->indices.data(), frame_size);
    memcpy(registers.entries, found->entries, sizeof registers.entries);
    registers.version++;
    return true;
}
