// The point map, drawn through the real frame buffer: each pixel names the
// cloth point the model of the flag puts there last, and the frame itself is
// the one drawn without the map.
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "support/reference_flag.h"
#include "test_platform.h"

namespace {

// What the map must hold: every point of the model in drawing order, over
// both its pixels where put_pixel accepts it, named by its place in the
// cloth (the last row and column standing for those past them).
std::vector<uint16_t> expected_map(int16_t phase, int16_t width, int16_t height, const reference_cloth& cloth)
{
    std::vector<uint16_t> map(frame_size, no_point_drawn);
    const std::vector<flag_point> points = reference_points(phase, width, height, cloth);
    size_t next = 0;
    for (int i = 0; i < height; i++)
        for (int j = 0; j < width; j++) {
            uint16_t cloth_point = (uint16_t)((i < 120 ? i : 119) * 200 + (j < 200 ? j : 199));
            if (cloth[cloth_point] == 0xff)
                continue;
            const flag_point& p = points.at(next++);
            if (p.x < 0 || p.x > 318 || p.y < 0 || p.y > 199)
                continue;
            map[p.y * 320 + p.x] = map[p.y * 320 + p.x + 1] = cloth_point;
        }
    return map;
}

// Ramps 0-3 along the diagonals, with a hole at every fifth point.
reference_cloth holed_cloth()
{
    reference_cloth cloth(200 * 120);
    for (size_t n = 0; n < cloth.size(); n++)
        cloth[n] = n % 5 == 2 ? 0xff : (uint8_t)((n / 200 + n % 200) % 4);
    return cloth;
}

struct map_case {
    const char* name;
    int16_t phase, width, height;
    bool holed;
};

class PointMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.assign(frame_size, 0xA5);
        map.assign(frame_size, 0x1234);
        frame_buffer = frame.data();
        point_map = map.data();
    }
    void TearDown() override
    {
        point_map = nullptr;
        frame_buffer = nullptr;
        flag_width = 200;
        flag_height = 120;
        const rest_colour colours[4] = {{40, 0, 0}, {0, 40, 0}, {0, 0, 40}, {40, 40, 40}};
        weave_cloth(reference_bands().data(), colours, {0, 0, 0});
    }

    std::vector<uint8_t> frame;
    std::vector<uint16_t> map;
};

TEST_F(PointMapTest, ClearingEmptiesTheMapWithTheFrame)
{
    clear_frame();
    EXPECT_EQ(frame, std::vector<uint8_t>(frame_size, 0));
    EXPECT_EQ(map, std::vector<uint16_t>(frame_size, no_point_drawn));
}

TEST_F(PointMapTest, EachPixelNamesThePointDrawnThereLast)
{
    const map_case cases[] = {
        {"phase 0", 0, 200, 120, false},
        {"phase 90", 90, 200, 120, false},
        {"phase 330", 330, 200, 120, false},
        {"holes in the cloth", 30, 200, 120, true},
        {"wider than the cloth and the frame", 30, 300, 3, false},
        {"taller than the cloth and the frame", 60, 200, 170, true},
    };
    for (const map_case& c : cases) {
        SCOPED_TRACE(c.name);
        const reference_cloth cloth = c.holed ? holed_cloth() : reference_bands();
        const rest_colour colours[4] = {{63, 0, 0}, {0, 0, 0}, {63, 63, 63}, {10, 20, 30}};
        weave_cloth(cloth.data(), colours, {32, 32, 32});
        flag_width = c.width;
        flag_height = c.height;

        clear_frame();
        draw_flag(c.phase);
        EXPECT_TRUE(map == expected_map(c.phase, c.width, c.height, cloth));
        std::vector<uint8_t> with_map = frame;
        point_map = nullptr;
        clear_frame();
        draw_flag(c.phase);
        EXPECT_TRUE(with_map == frame) << "the map changed the frame";
        point_map = map.data();
    }
}

}  // namespace
