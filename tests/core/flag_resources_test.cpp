#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "support/process.h"
#include "test_platform.h"

namespace {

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
        memset(test_dac, 0x3F, sizeof test_dac);
        std::string path = folder.file("flag.bmp");
        if (contents)
            write_file(path, *contents);
        load_flag(path.c_str());
    }
    void TearDown() override
    {
        free(image_buffer);
        image_buffer = nullptr;
    }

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
    EXPECT_EQ(image_size, 200u * 120u + 1024u);
}

TEST_F(FlagResourcesTest, EveryFileGivesTheSameRamps)
{
    std::string own = read_file(FLAG_ASSET);
    ASSERT_EQ(own.size(), header_bytes + image_size);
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
    EXPECT_EQ(std::string((const char*)image_buffer, 100), std::string(100, 'x'));
}

}  // namespace
