#include "frame/point_colours.h"

#include <string.h>

#include <vector>

#include "frame/frame_palette.h"

static struct {
    const cloth* woven;  // of many colours, or none
    uint16_t map[frame_size];
} points;

void show_point_colours(const cloth& woven)
{
    points.woven = woven.many_colours ? &woven : nullptr;
    point_map = points.woven ? points.map : nullptr;
}

uint32_t point_colour(uint16_t point, uint8_t index)
{
    const uint8_t* own = points.woven->point_colours[point];
    rest_colour shown = shade_8bit({own[0], own[1], own[2]}, index % ramp_levels);
    return packed_rgb(shown.red, shown.green, shown.blue);
}

const uint32_t* point_colour_frame(const uint8_t* picture, const colour_table& colours)
{
    if (!points.woven)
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
