// A private folder with the flag file in it, where the real program records
// with the capture display, and what to read back from it.
#ifndef FLAG_TESTS_CAPTURE_FOLDER_H
#define FLAG_TESTS_CAPTURE_FOLDER_H

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::copy_file(FLAG_ASSET, folder.file("flag.bmp")); }

    // `wrapper`: a command that runs the program, given as its last argument.
    process_result run_flag(std::vector<std::string> environment, std::vector<std::string> wrapper = {})
    {
        environment.insert(environment.begin(), {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out", "FLAG_CAPTURE_FRAMES"});
        wrapper.push_back(FLAG_BINARY);
        return run_process(wrapper, environment, folder.path());
    }

    std::vector<std::string> files_in(const std::string& relative) const
    {
        std::vector<std::string> names;
        if (std::filesystem::is_directory(folder.file(relative)))
            for (const auto& entry : std::filesystem::directory_iterator(folder.file(relative)))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<uint8_t> frame(const std::string& relative, int number)
    {
        char name[32];
        snprintf(name, sizeof name, "/frame-%04d.png", number);
        indexed_png image;
        std::string error;
        EXPECT_TRUE(read_indexed_png(folder.file(relative) + name, image, error)) << error;
        return image.pixels;
    }

    void expect_loop_frames(const std::string& relative, int count)
    {
        for (int n = 1; n <= count; n++)
            EXPECT_TRUE(frame(relative, n) == reference_frame(loop_phases[(n - 1) % 12])) << "frame " << n;
    }

    // Until a file in the folder, the recording's new file, holds more than 100 kB.
    bool wait_for_recording(const std::string& relative) const
    {
        return wait_until([&] {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder.file(relative), ignored))
                if (entry.is_regular_file(ignored) && entry.file_size(ignored) > 100000)
                    return true;
            return false;
        });
    }

    temporary_folder folder;
};

inline std::vector<std::string> frame_names(int count)
{
    std::vector<std::string> names;
    for (int n = 1; n <= count; n++) {
        char name[32];
        snprintf(name, sizeof name, "frame-%04d.png", n);
        names.push_back(name);
    }
    return names;
}

#endif
