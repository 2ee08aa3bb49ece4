// A minute of the window and a minute of the terminal: memory and open files
// stay where they were after the first seconds.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/pty_session.h"
#include "support/x_server.h"

namespace {

// A field left at -1 means /proc gave no figure for it, which a real reading cannot be.
struct footprint {
    long resident_kib = -1;
    int open_files = -1;
};

footprint footprint_of(int pid)
{
    footprint now;
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmRSS:");
    // std::stol skips the blanks after the six characters of the label and stops at the unit.
    if (at != std::string::npos)
        now.resident_kib = std::stol(status.substr(at + 6));
    if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        // The entries "." and ".." are counted too, two in each sample, so they cancel when
        // samples are compared.
        now.open_files = 0;
        while (readdir(fds))
            now.open_files++;
        closedir(fds);
    }
    return now;
}

void expect_steady(int pid)
{
    // Start-up allocations fall before the first sample, so only later growth counts.
    sleep(5);
    footprint early = footprint_of(pid);
    sleep(55);
    footprint late = footprint_of(pid);
    // Two failed readings would both be -1 and compare as steady.
    ASSERT_GT(early.resident_kib, 0);
    // Only growth is limited: from 9000 KiB, 10024 passes and 10025 fails, while shrinking passes.
    EXPECT_LE(late.resident_kib - early.resident_kib, 1024) << early.resident_kib << " KiB at 5 s, "
                                                            << late.resident_kib << " KiB at 60 s";
    EXPECT_EQ(late.open_files, early.open_files);
}

TEST(SoakTest, WindowForAMinute)
{
    x_server x(1024, 768);
    background_process flag({FLAG_BINARY}, {x.display_variable(), "FLAG_DISPLAY=window"}, ASSETS_DIR);
    ASSERT_TRUE(x.wait_for_window("flag", patient_milliseconds));
    expect_steady(flag.pid());
    x.press_key("a");
    ASSERT_TRUE(flag.wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(flag.result().exited_with(0));
}

TEST(SoakTest, TerminalForAMinute)
{
    pty_session session({FLAG_BINARY}, {"FLAG_DISPLAY=terminal", "FLAG_COLORS=truecolor"}, ASSETS_DIR, 160, 50);
    ASSERT_TRUE(session.wait_for_raw_mode(patient_milliseconds));
    expect_steady(session.program_pid());
    session.type("a");
    ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
}

}  // namespace
