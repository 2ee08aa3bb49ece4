/*
 * Checks which bytes the drawing calls change in the frame buffer and what reaches video memory.
 * The fixture points the global frame_buffer at a vector filled with a marker value, so
 * changed_bytes() can list each byte that no longer holds it. The tests draw through put_pixel,
 * clear_frame and show_frame, then inspect the vector or video_memory.
 */
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "display.h"
#include "flag.h"

namespace {

// Writing 0xA5 (165) itself would go unnoticed, so no test here may draw that colour.
const uint8_t untouched = 0xA5;

class FrameBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory.assign(frame_size, untouched);
        // Taken after assign(), which may move the vector's storage.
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
        // Refills the buffer, so bytes from the case before do not count as changed.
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
    // Column 319 is refused although it is on the screen: the second byte would land in column 0
    // of the next row.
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
    // Writes columns 10 and 11; the next call writes 9 and 10, so column 10 changes from 7 to 3.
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
    std::vector<uint8_t> first(video_memory, video_memory + video_size);
    show_frame();
    std::vector<uint8_t> second(video_memory, video_memory + video_size);
    EXPECT_EQ(first, drawn);
    EXPECT_EQ(second, drawn);
    EXPECT_EQ(memory, drawn);
}

}  // namespace
