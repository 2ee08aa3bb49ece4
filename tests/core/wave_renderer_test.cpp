// The renderer on its own, with put_pixel and put_point replaced by a recorder
// of their calls, each point as put_pixel's arguments.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "flag.h"
#include "support/reference_flag.h"

static std::vector<flag_point> recorded;
// Turned off where only the number of calls matters; put_pixel then counts without storing, and
// draw() would return nothing.
static bool recording = true;
static long long calls;

void put_pixel(int16_t x, int16_t y, int16_t colour)
{
    calls++;
    if (recording)
        recorded.push_back({x, y, colour});
}

// Splits the offset back into a column and a row, so both ways of plotting land in one list in
// call order. With rows of 320 pixels, offset 14786 is x 66, y 46.
void put_point(uint16_t offset, uint8_t colour)
{
    put_pixel((int16_t)(offset % frame_width), (int16_t)(offset / frame_width), colour);
}

// The point map stays off (null) here; point_map_test draws into it through
// the real frame buffer.
void record_point(uint16_t, uint16_t) {}
void record_pixel(int16_t, int16_t, uint16_t) {}

namespace {

struct dimensions {
    int16_t width, height;
};

std::vector<flag_point> draw(int16_t phase)
{
    recorded.clear();
    draw_flag(phase);
    return recorded;
}

// Holds only for a flag 200 points wide without holes, plotted row by row: row 119, column 199 is
// entry 23999, the last. A point that was not plotted makes at() throw.
const flag_point& point_at(const std::vector<flag_point>& points, int row, int column)
{
    return points.at((size_t)row * 200 + column);
}

struct sample {
    int16_t phase;
    int row, column;
    flag_point expected;
};

TEST(WaveRendererTest, SamplePoints)
{
    const sample samples[] = {
        {0, 0, 0, {66, 46, 208}},    {0, 0, 1, {67, 45, 208}},     {0, 0, 36, {102, 34, 231}},
        {0, 0, 199, {265, 40, 218}}, {0, 36, 36, {90, 70, 255}},   {0, 40, 0, {54, 86, 167}},
        {0, 48, 0, {56, 94, 162}},   {0, 80, 0, {64, 126, 18}},    {0, 119, 199, {255, 159, 45}},
        {90, 0, 0, {60, 40, 231}},   {90, 0, 36, {96, 39, 232}},   {90, 119, 199, {263, 164, 18}},
        // Row angle 360 falls just short of a whole turn: offset 65, not 66.
        {0, 72, 0, {65, 118, 144}},
    };
    for (const sample& s : samples) {
        std::vector<flag_point> points = draw(s.phase);
        const flag_point& got = point_at(points, s.row, s.column);
        EXPECT_EQ(got.x, s.expected.x) << "phase " << s.phase << " row " << s.row << " column " << s.column;
        EXPECT_EQ(got.y, s.expected.y) << "phase " << s.phase << " row " << s.row << " column " << s.column;
        EXPECT_EQ(got.colour, s.expected.colour) << "phase " << s.phase << " row " << s.row << " column " << s.column;
    }
}

// Compares whole lists, so the order and the number of the points count as much as their places
// and colours.
TEST(WaveRendererTest, EveryPhaseMatchesThePointByPointModel)
{
    for (int16_t phase : loop_phases)
        EXPECT_TRUE(draw(phase) == reference_points(phase)) << "phase " << phase;
}

TEST(WaveRendererTest, FlagStaysWithinItsExtentOverTheLoop)
{
    int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
    for (int16_t phase : loop_phases) {
        for (const flag_point& p : draw(phase)) {
            min_x = std::min<int>(min_x, p.x);
            max_x = std::max<int>(max_x, p.x);
            min_y = std::min<int>(min_y, p.y);
            max_y = std::max<int>(max_y, p.y);
            // Only phase 0 may reach x 265 or y 165; the exact bounds after the loop require that
            // both are in fact reached.
            if (phase != 0) {
                EXPECT_LE(p.x, 264);
                EXPECT_LE(p.y, 164);
            }
        }
    }
    EXPECT_EQ(min_x, 54);
    EXPECT_EQ(max_x, 265);
    EXPECT_EQ(min_y, 34);
    EXPECT_EQ(max_y, 165);
}

TEST(WaveRendererTest, EachBandUsesLevels16To63OfItsRamp)
{
    std::set<int> seen[3];
    for (int16_t phase : loop_phases) {
        std::vector<flag_point> points = draw(phase);
        // Point n lies in row n / 200, and a band is 40 rows: point 8000 starts row 40 and so band
        // 1, point 23999 is in band 2. This needs every point plotted, in row order.
        for (size_t n = 0; n < points.size(); n++)
            seen[n / 200 / 40].insert(points[n].colour);
    }
    // From the top, the bands use colours 208-255, 144-191 and 16-63. Comparing sets demands that
    // each of the 48 levels turns up somewhere in the loop, and that no other colour does.
    const int first_level[3] = {192 + 16, 128 + 16, 0 + 16};
    for (int band = 0; band < 3; band++) {
        std::set<int> expected;
        for (int c = first_level[band]; c < first_level[band] + 48; c++)
            expected.insert(c);
        EXPECT_EQ(seen[band], expected) << "band " << band;
    }
}

// A cloth of all four ramps and holes: diagonal stripes of ramps 0-3 with a
// hole every seventh point, so neighbours differ along rows and columns.
reference_cloth patterned_cloth()
{
    reference_cloth cloth(cloth_height * cloth_width);
    for (int row = 0; row < cloth_height; row++)
        for (int column = 0; column < cloth_width; column++) {
            int n = row * cloth_width + column;
            // As 200 is not a multiple of 7, the holes shift from row to row: the first is at
            // column 3 in row 0 and at column 6 in row 1. The ramp changes with each row and every
            // third column, so row 1, column 3 has ramp 2.
            cloth[n] = n % 7 == 3 ? no_point : (uint8_t)((row + column / 3) % 4);
        }
    return cloth;
}

void weave(const reference_cloth& cloth)
{
    // The colours have no part in the comparisons: a recorded point holds a colour index, and the
    // model is given only the cloth.
    const rest_colour colours[4] = {{63, 0, 0}, {0, 0, 0}, {63, 63, 63}, {10, 20, 30}};
    weave_cloth(cloth.data(), colours, {32, 32, 32});
}

TEST(WaveRendererTest, WovenClothGivesEachPointItsOwnRampAndLeavesHolesUndrawn)
{
    const reference_cloth cloth = patterned_cloth();
    weave(cloth);
    for (int16_t phase : loop_phases)
        EXPECT_TRUE(draw(phase) == reference_points(phase, 200, 120, cloth)) << "phase " << phase;
    // Past the cloth's edges, its last row and column; short of them, its runs
    // cut where the flag ends.
    for (const dimensions& d : {dimensions{250, 120}, dimensions{200, 170}, dimensions{151, 120}}) {
        flag_width = d.width;
        flag_height = d.height;
        EXPECT_TRUE(draw(30) == reference_points(30, d.width, d.height, cloth))
            << "flag of " << d.width << " x " << d.height;
    }
    // Size and cloth are global to the core and outlast the test, so both are put back for the
    // tests that expect the usual flag.
    flag_width = 200;
    flag_height = 120;
    weave(reference_bands());
    EXPECT_TRUE(draw(0) == reference_points(0)) << "the bands woven again";
}

TEST(WaveRendererTest, DrawsWhateverItsLoopsAllow)
{
    // Zero and negative sizes must agree with the model too, and 32767 is the largest an int16_t
    // holds. The 200 x 32767 flag alone has 6,553,400 points.
    const dimensions cases[] = {{0, 120},   {-1, 120},     {1, 120}, {32767, 120}, {200, 0},
                                {200, -1}, {200, 1},      {200, 32767}, {300, 3}};
    for (const dimensions& d : cases) {
        flag_width = d.width;
        flag_height = d.height;
        EXPECT_TRUE(draw(30) == reference_points(30, d.width, d.height))
            << "flag of " << d.width << " x " << d.height;
    }
    flag_width = 200;
    flag_height = 120;
}

TEST(WaveRendererTest, AnglesWrapAsSixteenBitSums)
{
    // Near the ends of the range, adding to the phase leaves sixteen bits: 32767 + 1 wraps to
    // -32768, and the renderer must wrap where the model does.
    for (int16_t phase : {-32768, -32000, -1, 361, 32000, 32767})
        EXPECT_TRUE(draw(phase) == reference_points(phase)) << "phase " << phase;
}

TEST(WaveRendererTest, EverySixteenBitPhasePlotsEveryPointOnce)
{
    recording = false;
    // The counter is an int because an int16_t could never exceed 32767 to end the loop. The
    // 65,536 phases make over 1.5 billion calls, too many to store, so only their number is
    // checked.
    for (int phase = -32768; phase <= 32767; phase++) {
        calls = 0;
        draw_flag((int16_t)phase);
        if (calls != 200 * 120) {
            ADD_FAILURE() << "phase " << phase << " made " << calls << " calls";
            // Stops at the first wrong phase instead of reporting thousands, and still reaches the
            // line that turns recording on again.
            break;
        }
    }
    recording = true;
}

}  // namespace
