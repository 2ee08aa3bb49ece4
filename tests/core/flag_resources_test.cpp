/*
 * Checks what load_flag reads from the flag file and which colours it puts in the palette. Each
 * test writes a file into a temporary folder or weaves a cloth, calls load_flag, then inspects
 * image_buffer and the test platform's test_dac. The image and the woven colours are global, so
 * the fixtures free the first and restore the second after each test.
 */
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/reference_flag.h"
#include "test_platform.h"

namespace {

// A BMP's 14-byte file header and 40-byte info header.
const size_t header_bytes = 54;

struct palette_entry {
    int index;
    uint8_t red, green, blue;
};

class FlagResourcesTest : public ::testing::Test {
protected:
    // Loads `contents` as the flag file (or no file at all) into a colour table
    // that holds none of the ramps beforehand.
    void load(const std::string* contents)
    {
        // Sets every channel to 63, so an entry load_flag misses reads as white and fails the
        // comparison wherever white is not the right colour.
        memset(test_dac, 0x3F, sizeof test_dac);
        std::string path = folder.file("flag.bmp");
        if (contents)
            write_file(path, *contents);
        load_flag(path.c_str());
    }
    // Also called by hand between loads. Clearing the pointer makes a second call harmless, as
    // free does nothing with null.
    void TearDown() override
    {
        free(image_buffer);
        image_buffer = nullptr;
    }

    // An index is ramp x 64 + level: 100 is ramp 1 at level 36, hence green 36, and 200 is ramp 3
    // at level 8, hence grey 8. The listed values are written out by hand; the loop after them
    // compares all 256 entries with the reference.
    void expect_ramps()
    {
        const palette_entry listed[] = {
            {0, 0, 0, 0},     {64, 0, 0, 0},     {128, 0, 0, 0},     {192, 0, 0, 0},    {63, 63, 0, 0},
            {127, 0, 63, 0},  {191, 0, 0, 63},   {255, 63, 63, 63},  {100, 0, 36, 0},   {200, 8, 8, 8},
        };
        for (const palette_entry& e : listed) {
            const dac_entry& got = test_dac[e.index];
            EXPECT_EQ(got.red, e.red) << "entry " << e.index;
            EXPECT_EQ(got.green, e.green) << "entry " << e.index;
            EXPECT_EQ(got.blue, e.blue) << "entry " << e.index;
        }
        for (int index = 0; index < 256; index++)
            EXPECT_TRUE(test_dac[index] == reference_dac((uint8_t)index)) << "entry " << index;
    }

    temporary_folder folder;
};

TEST_F(FlagResourcesTest, ImageSizeIsTheColourTableAndThePixels)
{
    // 24,000 pixels of one byte and 256 colour table entries of four bytes, 25,024 in all.
    EXPECT_EQ(image_size, 200u * 120u + 1024u);
}

TEST_F(FlagResourcesTest, EveryFileGivesTheSameRamps)
{
    std::string own = read_file(FLAG_ASSET);
    ASSERT_EQ(own.size(), header_bytes + image_size);
    // Filler whose colour table bytes differ from a real palette: the ramps must not depend on
    // what the file holds.
    std::string other(header_bytes + image_size, '\0');
    for (size_t i = 0; i < other.size(); i++)
        other[i] = (char)(i * 7 + 3);
    std::string headers_only = own.substr(0, header_bytes);

    const std::string* files[] = {&own, &other, &headers_only, nullptr};
    for (const std::string* file : files) {
        SCOPED_TRACE(file ? "a file of " + std::to_string(file->size()) + " bytes" : "no file");
        load(file);
        ASSERT_NE(image_buffer, nullptr);
        expect_ramps();
        TearDown();
    }
}

TEST_F(FlagResourcesTest, ReadsExactlyTheBytesAfterTheHeaders)
{
    std::string longer(header_bytes + image_size + 500, '\0');
    // The pattern repeats every 251 bytes, so a read starting a few bytes off would not match. The
    // first byte expected in image_buffer is 54.
    for (size_t i = 0; i < longer.size(); i++)
        longer[i] = (char)(i % 251);
    load(&longer);
    ASSERT_NE(image_buffer, nullptr);
    EXPECT_EQ(std::string((const char*)image_buffer, image_size), longer.substr(header_bytes, image_size));
}

TEST_F(FlagResourcesTest, ShortFileFillsOnlyWhatItHolds)
{
    std::string shorter(header_bytes + 100, 'x');
    load(&shorter);
    ASSERT_NE(image_buffer, nullptr);
    // Only the 100 bytes present in the file are compared; nothing is claimed about the rest of
    // the buffer.
    EXPECT_EQ(std::string((const char*)image_buffer, 100), std::string(100, 'x'));
}

struct woven_palette {
    const char* name;
    rest_colour colours[4];
    rest_colour background;
};

const woven_palette woven_palettes[] = {
    {"today's ramps", {{40, 0, 0}, {0, 40, 0}, {0, 0, 40}, {40, 40, 40}}, {0, 0, 0}},
    {"black and white on grey", {{0, 0, 0}, {63, 63, 63}, {0, 0, 0}, {63, 63, 63}}, {32, 32, 32}},
    {"bright and dark", {{63, 31, 0}, {1, 0, 0}, {0, 22, 45}, {63, 53, 0}}, {10, 20, 30}},
};

class WovenPaletteTest : public FlagResourcesTest {
protected:
    // Weaving alone does not touch test_dac; the load that follows puts the new ramps there. The
    // base TearDown is named in full because the override below calls weave, and the two would
    // otherwise call each other without end.
    void weave(const woven_palette& palette)
    {
        reference_cloth bands = reference_bands();
        weave_cloth(bands.data(), palette.colours, palette.background);
        FlagResourcesTest::TearDown();
        load(nullptr);
    }
    void TearDown() override
    {
        // The woven colours outlast the test, so today's are put back for whichever test runs
        // next.
        weave(woven_palettes[0]);
        FlagResourcesTest::TearDown();
    }
    static dac_entry entry(rest_colour colour) { return {colour.red, colour.green, colour.blue}; }
};

TEST_F(WovenPaletteTest, TodaysColoursWovenGiveTodaysRamps)
{
    weave(woven_palettes[0]);
    expect_ramps();
}

TEST_F(WovenPaletteTest, EachRampFollowsTheShadingRule)
{
    for (const woven_palette& palette : woven_palettes) {
        SCOPED_TRACE(palette.name);
        weave(palette);
        dac_entry colours[4];
        for (int ramp = 0; ramp < 4; ramp++)
            colours[ramp] = entry(palette.colours[ramp]);
        for (int index = 0; index < 256; index++)
            EXPECT_TRUE(test_dac[index] == reference_dac((uint8_t)index, colours, entry(palette.background)))
                << "entry " << index;
    }
}

TEST_F(WovenPaletteTest, RestLevelShowsTheColourAndBlackAndWhiteShowTheWaves)
{
    weave(woven_palettes[1]);
    // Level 40 is the rest level: entry 40 is ramp 0's black and 104, ramp 1 at level 40, its
    // white. Black rises to 23 at level 63, and white falls to 39 at level 16 (entry 80). Entry 0
    // shows the background, not ramp 0.
    const palette_entry listed[] = {
        {0, 32, 32, 32},   {40, 0, 0, 0},      {16, 0, 0, 0},      {63, 23, 23, 23},  {104, 63, 63, 63},
        {80, 39, 39, 39},  {127, 63, 63, 63},  {64, 23, 23, 23},   {128, 0, 0, 0},    {248, 63, 63, 63},
    };
    for (const palette_entry& e : listed)
        EXPECT_TRUE(test_dac[e.index] == (dac_entry{e.red, e.green, e.blue})) << "entry " << e.index;
    weave(woven_palettes[2]);
    EXPECT_TRUE(test_dac[40] == (dac_entry{63, 31, 0}));
    EXPECT_TRUE(test_dac[16] == (dac_entry{39, 19, 0}));
    // Past the top, the light washes orange toward white: 31 + 32 x 23/63 and
    // 0 + 63 x 23/63, rounded.
    EXPECT_TRUE(test_dac[63] == (dac_entry{63, 43, 23}));
    EXPECT_TRUE(test_dac[41] == (dac_entry{63, 32, 1}));
    EXPECT_TRUE(test_dac[64 + 40] == (dac_entry{1, 0, 0}));
    // The 23 levels above rest lift red from 1 to 24, while green and blue stay at 0: a dark
    // colour brightens without the wash toward white.
    EXPECT_TRUE(test_dac[64 + 63] == (dac_entry{24, 0, 0}));
}

// A point takes levels 16-63; whatever its colour, at least 24 of them differ.
TEST_F(WovenPaletteTest, EveryColourShowsAtLeast24ShadesOverTheLevelsInUse)
{
    for (const woven_palette& palette : woven_palettes) {
        weave(palette);
        for (int ramp = 0; ramp < 4; ramp++) {
            // Equal shades count once. White comes close to the bound: it is 39 at level 16 and 63
            // at level 40, which leaves 25 greys at most.
            std::set<std::tuple<int, int, int>> shades;
            for (int level = 16; level < 64; level++) {
                const dac_entry& got = test_dac[ramp * 64 + level];
                shades.insert({got.red, got.green, got.blue});
            }
            EXPECT_GE(shades.size(), 24u) << palette.name << ", ramp " << ramp;
        }
    }
}

}  // namespace
