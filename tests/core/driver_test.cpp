// The driver's calls into the platform, through the real main linked with a
// platform that records them.
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/frame_hash.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace {

// A closing newline adds no empty last line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The allocation must stay the last entry: the test without far memory appends " failed" to it.
// Its 64000 bytes are 320 x 200 pixels.
std::vector<std::string> start_up_calls()
{
    std::vector<std::string> calls = {"set_video_mode 13"};
    for (int index = 0; index < 256; index++) {
        dac_entry colour = reference_dac((uint8_t)index);
        calls.push_back("set_dac_entry " + std::to_string(index) + " " + std::to_string(colour.red) + " " +
                        std::to_string(colour.green) + " " + std::to_string(colour.blue));
    }
    calls.push_back("far_alloc 64000");
    return calls;
}

// The same text as the fake platform prints for a frame: the hash in 16 hex digits, padded with
// zeros.
std::string shown(int16_t phase)
{
    char line[64];
    snprintf(line, sizeof line, "copy_to_video_memory %016llx",
             (unsigned long long)frame_hash(reference_frame(phase).data()));
    return line;
}

process_result run_driver(const std::vector<std::string>& environment)
{
    temporary_folder folder;
    return run_process({DRIVER_TRACE}, environment, folder.path());
}

TEST(DriverTest, ShowsFramesOfTheLoopUntilAKeyThenShutsDownInOrder)
{
    // No frames checks a key waiting before anything is drawn; 13 goes one past the 12 phases, so
    // the last frame shows loop_phases[0] again.
    for (int frames : {0, 2, 13}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        // FAKE_NO_FAR_MEMORY is named without a value and has to be absent from the run, because
        // the fake fails the allocation whenever the variable exists.
        process_result run = run_driver({"FAKE_FRAMES=" + std::to_string(frames), "FAKE_NO_FAR_MEMORY"});
        std::vector<std::string> expected = start_up_calls();
        for (int frame = 0; frame < frames; frame++) {
            // The driver polls for a key before each frame, so the poll that finds one has no
            // frame after it.
            expected.push_back("key_waiting 0");
            expected.push_back(shown(loop_phases[frame % 12]));
        }
        for (const char* call : {"key_waiting -1", "read_key", "free image_buffer", "far_free", "set_video_mode 03"})
            expected.push_back(call);
        EXPECT_EQ(lines_of(run.out), expected);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.exited_with(0));
    }
}

TEST(DriverTest, WithoutFarMemoryReturnsToTextModeAndSaysSo)
{
    process_result run = run_driver({"FAKE_FRAMES=5", "FAKE_NO_FAR_MEMORY=1"});
    std::vector<std::string> expected = start_up_calls();
    // The fake prints the failure on the far_alloc line itself, not as a call of its own.
    expected.back() += " failed";
    // The image is still freed, but far_free must not appear, as there is no block to give back.
    expected.push_back("free image_buffer");
    expected.push_back("set_video_mode 03");
    EXPECT_EQ(lines_of(run.out), expected);
    EXPECT_EQ(run.err, "flag: not enough memory for the frame buffer\n");
    EXPECT_TRUE(run.exited_with(1));
}

}  // namespace
