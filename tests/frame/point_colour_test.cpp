// Each point's own colour at every level, as the frames show it, is the
// shading rule's for that colour, whatever the colour and its brightest
// channel.
#include <gtest/gtest.h>

#include "frame/point_colours.h"

namespace {

// Every channel value beside every brightest value it can go with, two to a
// point and the brightest channel turning round the three.
const cloth& every_pair_of_channels()
{
    static cloth woven;
    int point = 0;
    for (int brightest = 0; brightest < 256; brightest++)
        for (int channel = 0; channel <= brightest; channel += 2) {
            uint8_t* own = woven.point_colours[point];
            own[point % 3] = (uint8_t)brightest;
            own[(point + 1) % 3] = (uint8_t)channel;
            own[(point + 2) % 3] = (uint8_t)(channel + 1 <= brightest ? channel + 1 : 0);
            point++;
        }
    woven.many_colours = true;
    return woven;
}

TEST(point_colour, is_the_shading_rule_at_every_level_of_every_colour)
{
    const cloth& woven = every_pair_of_channels();
    show_point_colours(woven);
    int wrong = 0;
    for (int point = 0; point < cloth_height * cloth_width; point++) {
        const uint8_t* own = woven.point_colours[point];
        for (int index = 0; index < 2 * ramp_levels; index++) {
            rest_colour shaded = shade_8bit({own[0], own[1], own[2]}, (uint8_t)(index % ramp_levels));
            uint32_t expected = (uint32_t)shaded.red << 16 | shaded.green << 8 | shaded.blue;
            uint32_t shown = point_colour((uint16_t)point, (uint8_t)index);
            if (shown != expected && wrong++ < 5)
                ADD_FAILURE() << "colour " << (int)own[0] << ", " << (int)own[1] << ", " << (int)own[2]
                              << " at index " << index << " shows " << std::hex << shown << ", not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
