// The GIF encoder on its own, fed frames no run of the program makes: colour
// tables that change, a frame like the last, noise that only transparency
// compresses, and a sink that fills up.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/gif_encoder.h"
#include "support/enlargement.h"
#include "support/gif_file.h"
#include "support/reference_palette.h"

namespace {

struct memory_sink {
    std::string bytes;
    size_t room = SIZE_MAX;
    int refusals = 0;

    byte_sink sink() { return byte_sink{take, this}; }

    static bool take(void* context, const uint8_t* bytes, size_t count)
    {
        memory_sink& self = *(memory_sink*)context;
        if (count > self.room - self.bytes.size()) {
            self.refusals++;
            return false;
        }
        self.bytes.append((const char*)bytes, count);
        return true;
    }
};

colour_table table(int seed)
{
    colour_table colours = {};
    for (int i = 0; i < 256; i++)
        colours.entries[i] = {(uint8_t)((i + seed) % 64), (uint8_t)(i * 7 % 64), (uint8_t)((i * 13 + seed) % 64)};
    return colours;
}

struct frame {
    std::vector<uint8_t> picture;
    colour_table colours;
};

std::vector<frame> frames_to_show()
{
    const colour_table first = table(0), second = table(5);
    std::vector<frame> frames;
    std::vector<uint8_t> picture(frame_size);
    for (int i = 0; i < frame_size; i++)
        picture[i] = (uint8_t)(i % 320 + i / 320);  // every index, in diagonal bands
    frames.push_back({picture, first});
    for (int y = 30; y < 40; y++)
        for (int x = 10; x < 20; x++)
            picture[y * 320 + x] = 5;
    frames.push_back({picture, first});
    frames.push_back({picture, first});   // nothing changed
    frames.push_back({picture, second});  // the same indices, other colours
    std::mt19937 random(13);
    for (uint8_t& pixel : picture)
        pixel = (uint8_t)random();
    frames.push_back({picture, second});
    for (int i = 0; i < frame_size; i += 50)
        picture[i] = 7;
    frames.push_back({picture, second});  // scattered changes in noise
    frames.push_back({picture, first});   // back to the first colours
    return frames;
}

uint32_t rgb_of(const rest_colour& c)
{
    return (uint32_t)reference_8bit(c.red) << 16 | reference_8bit(c.green) << 8 | reference_8bit(c.blue);
}

std::vector<uint32_t> shown_as(const frame& f, int width, int height)
{
    std::vector<uint32_t> rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            rgb.push_back(rgb_of(f.colours.entries[f.picture[source_under(y, height, 200) * 320 +
                                                             source_under(x, width, 320)]]));
        }
    return rgb;
}

// The frames through the encoder and back through giflib.
void encode_and_read(const std::vector<frame>& frames, int width, int height, int delay, shown_gif& gif)
{
    memory_sink out;
    gif_encoder encoder(out.sink(), width, height, delay);
    for (const frame& f : frames)
        ASSERT_TRUE(encoder.add_frame(f.picture.data(), f.colours));
    ASSERT_TRUE(encoder.finish());
    std::string error;
    ASSERT_TRUE(read_shown_gif_bytes(out.bytes, gif, error)) << error;
    ASSERT_EQ(gif.frames.size(), frames.size());
}

TEST(GifEncoderTest, EveryFrameShowsItsOwnColoursWhateverChanged)
{
    const std::vector<frame> frames = frames_to_show();
    shown_gif gif;
    ASSERT_NO_FATAL_FAILURE(encode_and_read(frames, 400, 300, 3, gif));
    EXPECT_EQ(gif.width, 400);
    EXPECT_EQ(gif.height, 300);
    EXPECT_EQ(gif.loop_count, 0);
    const bool local_colours[] = {false, false, false, true, true, true, false};
    for (size_t n = 0; n < frames.size(); n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        EXPECT_EQ(gif.frames[n].delay, 3);
        EXPECT_EQ(gif.frames[n].local_colours, local_colours[n]);
        EXPECT_TRUE(gif.frames[n].rgb == shown_as(frames[n], 400, 300));
    }
    // Noise left as it was is far smaller as one transparent run than as itself.
    EXPECT_TRUE(gif.frames[5].transparency);
}

// A frame of own colours comes with a palette worked out afresh: the same
// colours at other indices, and one small square of a new colour. Only the
// square is written, whatever indices the rest now has.
TEST(GifEncoderTest, AFrameOfAnotherPaletteHoldsOnlyWhatItsColoursChanged)
{
    const colour_table first = table(0);
    std::vector<uint8_t> picture(frame_size);
    for (int i = 0; i < frame_size; i++)
        picture[i] = (uint8_t)(i % 320 / 4 + i / 320 % 40);  // indices 0-118
    colour_table moved = {};
    std::vector<uint8_t> moved_picture(frame_size);
    for (int i = 0; i < frame_size; i++)
        moved_picture[i] = (uint8_t)(200 - picture[i]);  // each colour moved to another index
    for (int index = 0; index <= 200; index++)
        moved.entries[200 - index] = first.entries[index];
    moved.entries[250] = {63, 0, 63};  // a colour table(0) does not show for indices 0-118
    for (int y = 30; y < 40; y++)
        for (int x = 100; x < 120; x++)
            moved_picture[y * 320 + x] = 250;
    const std::vector<frame> frames = {{picture, first}, {moved_picture, moved}};
    shown_gif gif;
    ASSERT_NO_FATAL_FAILURE(encode_and_read(frames, 320, 200, 2, gif));
    EXPECT_TRUE(gif.frames[1].rgb == shown_as(frames[1], 320, 200));
    const shown_gif_frame& second = gif.frames[1];
    EXPECT_EQ(std::vector<int>({second.left, second.top, second.width, second.height}),
              std::vector<int>({100, 30, 20, 10}));
}

// table(0) repeats its colours every 64 indices, so indices 0, 64, 1, 65 and
// 2 show three colours: a table of four, one place left for another colour.
TEST(GifEncoderTest, TheGlobalTableHoldsEachColourShownOnceAndOnlyAsManyAsThatTakes)
{
    const colour_table colours = table(0);
    std::vector<frame> frames;
    std::vector<uint8_t> picture(frame_size);
    const uint8_t first_indices[] = {0, 64, 1, 65, 2};
    for (int i = 0; i < frame_size; i++)
        picture[i] = first_indices[i / 7 % 5];
    frames.push_back({picture, colours});
    for (int i = 0; i < frame_size; i += 3)
        picture[i] = 3;  // the next colour of the palette: the one place left holds it
    frames.push_back({picture, colours});
    for (int i = 0; i < frame_size; i += 5)
        picture[i] = 4;  // one colour more than the table has room for
    frames.push_back({picture, colours});
    shown_gif gif;
    ASSERT_NO_FATAL_FAILURE(encode_and_read(frames, 320, 240, 2, gif));
    ASSERT_EQ(gif.global_colours.size(), 4u);
    for (int index = 0; index < 4; index++)
        EXPECT_EQ(std::count(gif.global_colours.begin(), gif.global_colours.end(), rgb_of(colours.entries[index])), 1)
            << index;
    const bool local_colours[] = {false, false, true};
    for (size_t n = 0; n < frames.size(); n++) {
        SCOPED_TRACE("frame " + std::to_string(n + 1));
        EXPECT_EQ(gif.frames[n].local_colours, local_colours[n]);
        EXPECT_TRUE(gif.frames[n].rgb == shown_as(frames[n], 320, 240));
    }
}

TEST(GifEncoderTest, AFullSinkEndsTheFileAndIsNotWrittenToAgain)
{
    const std::vector<frame> frames = frames_to_show();
    for (size_t room : {0, 5, 2000, 100000}) {
        SCOPED_TRACE(room);
        memory_sink out;
        out.room = room;
        gif_encoder encoder(out.sink(), 320, 240, 2);
        bool all_taken = true;
        for (const frame& f : frames)
            all_taken = encoder.add_frame(f.picture.data(), f.colours) && all_taken;
        EXPECT_FALSE(all_taken);
        EXPECT_FALSE(encoder.finish());
        EXPECT_EQ(out.refusals, 1);
    }
}

}  // namespace
