// Installing into a fresh prefix, as a packager would.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/png_file.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

TEST(InstallTest, InstallsTheProgramItsManualDesktopEntryAndIcon)
{
    temporary_folder prefix;
    process_result install = run_process({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, {});
    ASSERT_TRUE(install.exited_with(0)) << install.out << install.err;

    for (const char* file : {"bin/flag", "share/man/man6/flag.6", "share/applications/flag.desktop",
                             "share/pixmaps/flag.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;

    process_result version = run_process({prefix.file("bin/flag"), "--version"}, {});
    EXPECT_TRUE(version.exited_with(0));
    EXPECT_EQ(version.out, "flag " FLAG_VERSION "\n");

    std::string manual = prefix.file("share/man/man6/flag.6");
    process_result checked = run_process({"groff", "-ww", "-z", "-man", "-Tutf8", manual}, {});
    EXPECT_TRUE(checked.exited_with(0));
    EXPECT_EQ(checked.err, "") << "groff warns";
    process_result shown = run_process({"man", "-l", manual}, {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_TRUE(shown.exited_with(0)) << shown.err;
    EXPECT_EQ(shown.err, "");
    for (const char* heading : {"FLAG(6)", "OPTIONS", "KEYS", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "--display=NAME"})
        EXPECT_NE(shown.out.find(heading), std::string::npos) << heading;

    process_result desktop = run_process({"desktop-file-validate", prefix.file("share/applications/flag.desktop")}, {});
    EXPECT_TRUE(desktop.exited_with(0));
    EXPECT_EQ(desktop.out + desktop.err, "");

    indexed_png icon;
    std::string error;
    ASSERT_TRUE(read_indexed_png(prefix.file("share/pixmaps/flag.png"), icon, error)) << error;
    EXPECT_EQ(icon.width, 320u);
    EXPECT_EQ(icon.height, 200u);
}

}  // namespace
