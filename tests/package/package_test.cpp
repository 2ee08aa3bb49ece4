// The Debian package as scripts/package.sh builds it: lintian's verdict, and
// the package unpacked into a scratch root as dpkg would install it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

const char* const package_file = PACKAGE_DIR "/flag_" FLAG_VERSION "_" PACKAGE_ARCHITECTURE ".deb";

// The tests that the package's own build would run are this build's headless
// ones, run beside these tests already.
process_result build_package()
{
    return run_process({"bash", PACKAGE_SCRIPT, "--build-dir=" PACKAGE_DIR}, {"DEB_BUILD_OPTIONS=nocheck"});
}

// The package the first test built, or built now where it did not run.
bool package_built()
{
    struct stat found;
    return stat(package_file, &found) == 0 || build_package().exited_with(0);
}

TEST(PackageTest, BuildsLintianCleanAndInstallsWhatItShould)
{
    process_result built = build_package();
    ASSERT_TRUE(built.exited_with(0)) << built.out << built.err;
    for (const char* level : {"\nE: ", "\nW: "})
        EXPECT_EQ(("\n" + built.out).find(level), std::string::npos) << "lintian:\n" << built.out;

    temporary_folder root;
    process_result unpacked =
        run_process({"dpkg", "-x", package_file, root.path()}, {});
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

// debian/tests, as Debian's own CI runs them: the package installed on this
// machine, its tests run against it, and the package removed again. Only on a
// system that is to be thrown away (the fresh root's), never on the one the
// tests are run from, whose packages are its owner's.
TEST(PackageTest, AsInstalledTestsPassUnderAutopkgtest)
{
    const char* may_install = std::getenv("FLAG_MAY_INSTALL");
    if (!may_install || std::string(may_install) != "1")
        GTEST_SKIP() << "installs the package only where FLAG_MAY_INSTALL=1, as in the fresh root";
    if (getuid() != 0)
        GTEST_SKIP() << "installing the package needs root";
    if (run_process({"sh", "-c", "dpkg-query -W -f '${Status}' flag | grep -q installed"}, {}).exited_with(0))
        GTEST_SKIP() << "a flag package is installed already, and is left as it is";
    ASSERT_TRUE(package_built());
    process_result tested = run_process({"bash", AUTOPKGTEST_SCRIPT, package_file}, {});
    EXPECT_TRUE(tested.exited_with(0)) << tested.out << tested.err;
    for (const char* test : {"installed-program    PASS", "mate-screensaver     PASS"})
        EXPECT_NE(tested.out.find(test), std::string::npos) << test << "\n" << tested.out;
    EXPECT_FALSE(run_process({"sh", "-c", "dpkg-query -W -f '${Status}' flag | grep -q installed"}, {}).exited_with(0))
        << "the package was left installed";
}

// Built again from another path, 400 days later, in another time zone, locale
// and umask: the same package, FLAG.COM and page, byte for byte, the page
// beside the one the page's tests run.
TEST(PackageTest, BuildsAgainToTheSameBytes)
{
    ASSERT_TRUE(package_built());
    std::vector<std::string> command = {"bash", REPRODUCIBLE_SCRIPT, std::string("--package=") + package_file,
                                        "--work-dir=" PACKAGE_DIR "-again"};
    if (*FIRST_PAGE)
        command.push_back(std::string("--first-page=") + FIRST_PAGE);
    process_result again = run_process(command, {});
    EXPECT_TRUE(again.exited_with(0)) << again.out << again.err;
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
