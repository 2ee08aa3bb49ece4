// The Debian package as scripts/package.sh builds it: lintian's verdict, and
// the package unpacked into a scratch root as dpkg would install it.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

TEST(PackageTest, BuildsLintianCleanAndInstallsWhatItShould)
{
    // The tests that the package's own build would run are this build's
    // headless ones, run beside this test already.
    process_result built = run_process({"bash", PACKAGE_SCRIPT, "--build-dir=" PACKAGE_DIR}, {"DEB_BUILD_OPTIONS=nocheck"});
    ASSERT_TRUE(built.exited_with(0)) << built.out << built.err;
    for (const char* level : {"\nE: ", "\nW: "})
        EXPECT_EQ(("\n" + built.out).find(level), std::string::npos) << "lintian:\n" << built.out;

    temporary_folder root;
    process_result unpacked =
        run_process({"dpkg", "-x", PACKAGE_DIR "/flag_" FLAG_VERSION "_" PACKAGE_ARCHITECTURE ".deb", root.path()}, {});
    ASSERT_TRUE(unpacked.exited_with(0)) << unpacked.err;

    process_result version = run_process({root.file("usr/games/flag"), "--version"}, {});
    EXPECT_TRUE(version.exited_with(0));
    EXPECT_EQ(version.out, "flag " FLAG_VERSION "\n");

    process_result manual = run_process({"man", "-l", root.file("usr/share/man/man6/flag.6.gz")},
                                        {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_TRUE(manual.exited_with(0)) << manual.err;
    EXPECT_EQ(manual.err, "");
    EXPECT_NE(manual.out.find("FLAG(6)"), std::string::npos);

    std::string desktop_entry = root.file("usr/share/applications/flag.desktop");
    process_result desktop = run_process({"desktop-file-validate", desktop_entry}, {});
    EXPECT_TRUE(desktop.exited_with(0));
    EXPECT_EQ(desktop.out + desktop.err, "");
    EXPECT_NE(read_file(desktop_entry).find("\nKeywords="), std::string::npos);

    // Where the desktop looks for the icon and the screensavers for the hack.
    struct stat found;
    for (const char* size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        EXPECT_EQ(stat(root.file(std::string("usr/share/icons/hicolor/") + size + "/apps/flag.png").c_str(), &found), 0)
            << size;
    // Where xscreensaver, MATE's screensaver and software centres look.
    for (const char* file : {"usr/share/xscreensaver/config/flag.xml", "usr/share/applications/screensavers/flag.desktop",
                             "usr/share/metainfo/example.c_seed_15c3f5d0.flag.metainfo.xml"})
        EXPECT_EQ(stat(root.file(file).c_str(), &found), 0) << file;
    process_result hack = run_process({root.file("usr/libexec/xscreensaver/flag"), "--version"}, {});
    EXPECT_EQ(hack.out, "flag " FLAG_VERSION "\n");
}

// A lintian that checks nothing, as one that cannot read the package, is a
// failure, never a clean verdict.
TEST(PackageTest, FailsWhereLintianCannotCheck)
{
    temporary_folder bin;
    write_file(bin.file("lintian"), "#!/bin/sh\necho \"Can't cd to the package: Permission denied\" >&2\nexit 13\n");
    // Where the user nobody, who runs lintian for root, reaches it too.
    chmod(bin.path().c_str(), 0755);
    chmod(bin.file("lintian").c_str(), 0755);
    process_result built = run_process({"bash", PACKAGE_SCRIPT, "--build-dir=" PACKAGE_DIR "-unchecked"},
                                       {"DEB_BUILD_OPTIONS=nocheck", "PATH=" + bin.path() + ":" + std::getenv("PATH")});
    EXPECT_TRUE(built.exited_with(1)) << built.out << built.err;
    EXPECT_NE(built.err.find("flag: lintian could not check the package"), std::string::npos) << built.err;
}

}  // namespace
