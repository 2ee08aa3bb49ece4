// The window on a Wayland desktop through SDL's Wayland driver: a private
// headless sway with one 1600 x 1200 output, and no X display to fall back on.
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/screen_frames.h"
#include "support/sway_session.h"
#include "support/unprivileged.h"

namespace {

// Runs the flag program as an unprivileged client of a headless sway and judges it by screenshots,
// typed input and its wait status. GoogleTest builds a new fixture for each test, so every test
// has its own program copy and compositor. A test starts the run, waits until a known frame fills
// the output, and only then sends keys or signals, so that no input comes before the window is up.
class WaylandTest : public ::testing::Test {
protected:
    // A copy the unprivileged user can run, wherever the build is.
    WaylandTest()
    {
        std::filesystem::copy_file(FLAG_BINARY, programs.file("flag"));
        // Other users need search permission on the folder to run the copy by its path.
        chmod(programs.path().c_str(), 0755);
    }

    std::unique_ptr<background_process> start_flag(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv = {programs.file("flag")};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::string> environment = sway.client_environment();
        environment.push_back("FLAG_DISPLAY");
        return std::make_unique<background_process>(unprivileged(argv), environment, ASSETS_DIR);
    }

    // One of the twelve frames over the whole output, each picture pixel an
    // exact 5 x 6 block.
    int full_screen_frame()
    {
        int matched = -1;
        wait_until(
            [&] {
                std::vector<uint32_t> shot = sway.screenshot();
                // An empty screenshot counts as not ready and leaves `matched` alone. A match of 0
                // or more ends the wait, so a timeout returns a negative number.
                return !shot.empty() && (matched = matching_frame(whole_blocks(shot, sway.width(), 0, 0), 0)) >= 0;
            },
            patient_milliseconds, 200);
        return matched;
    }

    // Declared before `sway`, so it is destroyed after it; a test's own process, a local, goes
    // before both.
    temporary_folder programs;
    sway_session sway{1600, 1200};
};

TEST_F(WaylandTest, FullScreenShowsTheExactPictureAndAKeyEndsTheRun)
{
    auto flag = start_flag();
    // Not fatal, so the key and the ending are still checked when no frame matched.
    EXPECT_GE(full_screen_frame(), 0) << "the output shows none of the twelve frames";
    sway.type({"a"});
    ASSERT_TRUE(flag->wait_for_exit(patient_milliseconds)) << "still running a minute after the key";
    EXPECT_TRUE(flag->result().exited_with(0)) << "wait status " << flag->result().wait_status;
    EXPECT_EQ(flag->result().out + flag->result().err, "") << "output of the libraries under SDL";
}

TEST_F(WaylandTest, AltEnterLeavesFullScreenAndComesBack)
{
    auto flag = start_flag();
    ASSERT_GE(full_screen_frame(), 0);
    sway.type({"-M", "alt", "-k", "Return", "-m", "alt"});
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<uint32_t> shot = sway.screenshot();
            // A failed screenshot must not pass for a window that has left full screen.
            return !shot.empty() && matching_frame(whole_blocks(shot, sway.width(), 0, 0), 0) < 0;
        },
        patient_milliseconds, 200))
        << "still full screen";
    // A run that had ended would show no frame either; this tells the two apart.
    EXPECT_TRUE(flag->running()) << "Alt+Enter ended the run";
    sway.type({"-M", "alt", "-k", "Return", "-m", "alt"});
    EXPECT_GE(full_screen_frame(), 0) << "not full screen again";
    sway.type({"-k", "Escape"});
    ASSERT_TRUE(flag->wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(flag->result().exited_with(0));
}

// Each signal on a compositor of its own, so that one run's end can touch
// no other's start.
class WaylandBreakTest : public WaylandTest, public ::testing::WithParamInterface<int> {};

TEST_P(WaylandBreakTest, EndsTheRunByTheSameSignal)
{
    const int signal_number = GetParam();
    auto flag = start_flag();
    // The error text is read only once the run has ended.
    ASSERT_GE(full_screen_frame(), 0) << (flag->running() ? "the run goes on" : "the run ended: " + flag->result().err)
                                      << "; " << sway.state();
    flag->send_signal(signal_number);
    ASSERT_TRUE(flag->wait_for_exit(patient_milliseconds));
    // Death by the signal itself is required: an exit with status 143, 128 + 15 for SIGTERM, would
    // fail.
    EXPECT_TRUE(WIFSIGNALED(flag->result().wait_status) && WTERMSIG(flag->result().wait_status) == signal_number)
        << "wait status " << flag->result().wait_status;
    EXPECT_EQ(flag->result().out + flag->result().err, "");
}

INSTANTIATE_TEST_SUITE_P(Breaks, WaylandBreakTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives "INT", "TERM" and "HUP", valid in test names; an unknown
                             // signal would give null, which std::string cannot take.
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
