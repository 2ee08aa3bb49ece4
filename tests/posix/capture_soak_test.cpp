// A long recording: the GIF's memory stays as it is for one loop.
#include <sys/resource.h>

#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

// Compares the peak resident memory of a recording of 12 frames with that of one of 1,000, as the
// kernel reports it for children that have ended and been waited for. That figure is the largest
// of any child so far and never falls, so the short run has to come first.
long peak_of_children_kib()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

TEST(CaptureSoakTest, AThousandFrameGifTakesNoMoreMemoryThanOneLoop)
{
    temporary_folder folder;
    std::vector<std::string> environment = {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=loop.gif"};
    environment.push_back("FLAG_CAPTURE_FRAMES=12");
    ASSERT_TRUE(run_process({FLAG_BINARY}, environment, folder.path()).exited_with(0));
    long one_loop = peak_of_children_kib();
    environment.back() = "FLAG_CAPTURE_FRAMES=1000";
    ASSERT_TRUE(run_process({FLAG_BINARY}, environment, folder.path()).exited_with(0));
    long thousand = peak_of_children_kib();  // the larger of the two runs' peaks
    std::cout << "peak resident memory: " << one_loop << " KiB for 12 frames, " << thousand
              << " KiB for 1000 frames\n";
    EXPECT_LT(thousand - one_loop, 1024);
    // At least 20,000,000 bytes of GIF against less than 1,024 KiB of growth: the file cannot have
    // been held in memory whole.
    EXPECT_GT(std::filesystem::file_size(folder.file("loop.gif")), 1000u * 20000u);
}

}  // namespace
