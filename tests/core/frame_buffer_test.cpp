/*
 * Checks where put_pixel, clear_frame, show_frame and draw_flag write. The fixtures point the
 * global frame_buffer at a vector filled with a marker byte, so a byte that no longer holds the
 * marker shows a write. One fixture covers exactly the frame, for single points; the other adds
 * guard bytes on both sides, for whole flags drawn with extreme phases and sizes.
 */
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "test_platform.h"

namespace {

// Differs from every value the put_pixel calls here store, so none of their writes can pass for an
// untouched byte.
const uint8_t untouched = 0xA5;

class FrameBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory.assign(frame_size, untouched);
        frame_buffer = memory.data();
    }
    void TearDown() override { frame_buffer = nullptr; }

    std::vector<size_t> changed_bytes() const
    {
        std::vector<size_t> changed;
        for (size_t i = 0; i < memory.size(); i++)
            if (memory[i] != untouched)
                changed.push_back(i);
        return changed;
    }

    std::vector<uint8_t> memory;
};

// The first of the two bytes is at y x 320 + x; both hold `stored`, the low 8 bits of the colour.
// A colour of 300 is 256 + 44 and stores 44, and -1 stores 255.
struct accepted_point {
    int16_t x, y, colour;
    size_t first_byte;
    uint8_t stored;
};

TEST_F(FrameBufferTest, AcceptedPointsWriteTwoBytesOfOneRow)
{
    const accepted_point cases[] = {
        {0, 0, 5, 0, 5},
        {318, 199, 9, 63998, 9},
        {318, 4, 7, 4 * 320 + 318, 7},  // the last two pixels of row 4; row 5 is left alone
        {0, 199, 1, 199 * 320, 1},
        {318, 0, 2, 318, 2},
        {160, 100, 300, 100 * 320 + 160, 44},  // only the low 8 bits are stored
        {17, 3, -1, 3 * 320 + 17, 255},
    };
    for (const accepted_point& c : cases) {
        // Refills the buffer, so that only this case's two bytes count as changed.
        SetUp();
        put_pixel(c.x, c.y, c.colour);
        SCOPED_TRACE(::testing::Message() << "put_pixel(" << c.x << ", " << c.y << ", " << c.colour << ")");
        EXPECT_EQ(changed_bytes(), (std::vector<size_t>{c.first_byte, c.first_byte + 1}));
        EXPECT_EQ(memory[c.first_byte], c.stored);
        EXPECT_EQ(memory[c.first_byte + 1], c.stored);
    }
}

TEST_F(FrameBufferTest, PointsOutsideTheAcceptedRangeChangeNothing)
{
    // A point is two pixels wide, so x = 319 would spill into the next row, and at (319, 199) into
    // byte 64,000, one past the end.
    const int16_t rejected[][2] = {
        {319, 0}, {0, 200}, {-1, 10}, {10, -1}, {319, 199}, {-32768, 0}, {0, -32768}, {32767, 0}, {0, 32767},
    };
    for (const auto& point : rejected) {
        put_pixel(point[0], point[1], 1);
        EXPECT_TRUE(changed_bytes().empty()) << "put_pixel(" << point[0] << ", " << point[1] << ", 1)";
    }
}

TEST_F(FrameBufferTest, LaterPointWinsWhereTwoOverlap)
{
    // This point covers columns 10 and 11 and the next one 9 and 10; only column 10 is shared,
    // leaving three changed bytes.
    put_pixel(10, 5, 7);
    put_pixel(9, 5, 3);
    EXPECT_EQ(memory[5 * 320 + 9], 3);
    EXPECT_EQ(memory[5 * 320 + 10], 3);
    EXPECT_EQ(memory[5 * 320 + 11], 7);
    EXPECT_EQ(changed_bytes().size(), 3u);
}

TEST_F(FrameBufferTest, ClearedFrameShowsIndexZeroEverywhereAndShowingKeepsTheBuffer)
{
    clear_frame();
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0; }));

    put_pixel(100, 50, 77);
    std::vector<uint8_t> drawn = memory;
    show_frame();
    // Copied before the second show_frame, which overwrites test_video_memory.
    std::vector<uint8_t> first(test_video_memory, test_video_memory + frame_size);
    show_frame();
    std::vector<uint8_t> second(test_video_memory, test_video_memory + frame_size);
    EXPECT_EQ(first, drawn);
    EXPECT_EQ(second, drawn);
    EXPECT_EQ(memory, drawn);
}

// The rule, read straight: a point is drawn when 0 <= x <= 318 and 0 <= y <= 199.
bool accepted(int x, int y)
{
    return x >= 0 && x <= 318 && y >= 0 && y <= 199;
}

TEST_F(FrameBufferTest, EveryCoordinateOnTheEdgesFollowsTheRule)
{
    // A rejected point passes at once. Had it written anything, the bytes would stay changed and
    // the check after the loops would find them. Accepted points are erased again, so that check
    // expects an untouched buffer.
    auto plot_and_check = [&](int x, int y) {
        put_pixel((int16_t)x, (int16_t)y, 0x42);
        if (!accepted(x, y))
            return true;
        size_t at = (size_t)y * 320 + x;
        bool written = memory[at] == 0x42 && memory[at + 1] == 0x42;
        memory[at] = memory[at + 1] = untouched;
        return written;
    };
    for (int y : {-1, 0, 199, 200})
        for (int x = -32768; x <= 32767; x++)
            ASSERT_TRUE(plot_and_check(x, y)) << x << ", " << y;
    for (int x : {-1, 0, 318, 319})
        for (int y = -32768; y <= 32767; y++)
            ASSERT_TRUE(plot_and_check(x, y)) << x << ", " << y;
    EXPECT_TRUE(changed_bytes().empty()) << "a rejected point was written, or one wrote elsewhere";
}

// The frame buffer with guard bytes either side, for drawing whole flags.
class GuardedFrameTest : public ::testing::Test {
protected:
    // More than twelve rows of 320 bytes on each side; a write that lands farther away goes
    // unnoticed.
    static const size_t guard = 4096;
    void SetUp() override
    {
        block.assign(guard + frame_size + guard, untouched);
        frame_buffer = block.data() + guard;
    }
    void TearDown() override { frame_buffer = nullptr; }
    bool guards_intact() const
    {
        for (size_t i = 0; i < guard; i++)
            if (block[i] != untouched || block[guard + frame_size + i] != untouched)
                return false;
        return true;
    }
    std::vector<uint8_t> block;
};

TEST_F(GuardedFrameTest, NoPhaseWritesOutsideTheBuffer)
{
    // All 65,536 phases draw into the same buffer. Checking once at the end is enough, since
    // nothing restores a guard byte.
    for (int phase = -32768; phase <= 32767; phase++)
        draw_flag((int16_t)phase);
    EXPECT_TRUE(guards_intact());
}

TEST_F(GuardedFrameTest, NoDimensionsWriteOutsideTheBuffer)
{
    const int16_t sizes[] = {0, -1, 1, 32767};
    // One dimension at a time takes the odd size while the other keeps its usual value; both are
    // reset before the next round.
    for (int16_t size : sizes) {
        for (int axis = 0; axis < 2; axis++) {
            (axis == 0 ? flag_width : flag_height) = size;
            draw_flag(0);
            draw_flag(330);
            flag_width = 200;
            flag_height = 120;
        }
    }
    EXPECT_TRUE(guards_intact());
}

}  // namespace
