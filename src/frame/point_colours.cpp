#include "frame/point_colours.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "frame/frame_palette.h"

// shade_8bit's rule for one point with its divisions done once: each
// channel's share of the brightest in 2^-23, rounded up. A channel at a
// value v of the scale is then the share times v, plus a half, rounded down:
// the rounding up adds less than 255 x 2^-23 to a quotient whose fraction is
// at most 1 - 1 / (2 x brightest), so for every v to 255 the result is the
// rule's, and a black point, every share whole, shows the value itself as
// the rule's grey does.
struct point_shading {
    uint32_t share[3];
    int16_t brightest;
};

static const int share_bits = 23;

static point_shading shading_of(const uint8_t* own)
{
    point_shading shading;
    shading.brightest = std::max({own[0], own[1], own[2]});
    for (int c = 0; c < 3; c++)
        shading.share[c] = shading.brightest == 0 ? 1u << share_bits
                                                  : (((uint32_t)own[c] << share_bits) + shading.brightest - 1) /
                                                        shading.brightest;
    return shading;
}

static struct {
    bool shown;  // a cloth of many colours
    point_shading shading[cloth_height * cloth_width];
    uint16_t map[frame_size];
} points;

void show_point_colours(const cloth& woven)
{
    points.shown = woven.many_colours;
    point_map = points.shown ? points.map : nullptr;
    if (points.shown)
        for (int p = 0; p < cloth_height * cloth_width; p++)
            points.shading[p] = shading_of(woven.point_colours[p]);
}

uint32_t point_colour(uint16_t point, uint8_t index)
{
    const point_shading& shading = points.shading[point];
    const value_on_scale lifted = lifted_value(shading.brightest, lift_8bit(index % ramp_levels), 0, 255);
    uint32_t rgb = 0;
    for (uint32_t share : shading.share) {
        uint32_t scaled = (share * (uint32_t)lifted.value + (1u << (share_bits - 1))) >> share_bits;
        rgb = rgb << 8 | washed((int16_t)scaled, lifted.past_top, 255);
    }
    return rgb;
}

const uint32_t* point_colour_frame(const uint8_t* picture, const colour_table& colours)
{
    if (!points.shown)
        return nullptr;
    static uint32_t frame[frame_size];
    static colour_lookup palette;
    refresh_colour_lookup(palette, colours, packed_rgb);
    // A point is two pixels wide: the second takes the first's colour.
    uint16_t last_point = no_point_drawn;
    uint8_t last_index = 0;
    uint32_t last_colour = 0;
    for (int p = 0; p < frame_size; p++) {
        uint16_t point = points.map[p];
        uint8_t index = picture[p];
        if (point == no_point_drawn) {
            frame[p] = palette.of_index[index];
            continue;
        }
        if (point != last_point || index != last_index) {
            last_colour = point_colour(point, index);
            last_point = point;
            last_index = index;
        }
        frame[p] = last_colour;
    }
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
