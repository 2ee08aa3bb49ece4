// Installing into a fresh prefix, as a packager would.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Both tests run the build's install step into an empty temporary prefix and stop there if it
// fails. The first then hands the installed files to the tools that read them on a desktop (groff,
// man, desktop-file-validate, appstreamcli) and decodes the icon headers itself. The second starts
// the program through its desktop entry and compares the captured frame, byte for byte, with one
// from a direct run. The tests share no state, since each makes its own prefix, but both need
// those outside tools on the machine.
TEST(InstallTest, InstallsTheProgramItsManualDesktopEntriesMetadataAndIcons)
{
    temporary_folder prefix;
    process_result install = run_process({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, {});
    ASSERT_TRUE(install.exited_with(0)) << install.out << install.err;

    for (const char* file : {INSTALLED_PROGRAM, "share/man/man6/flag.6", "share/applications/flag.desktop"})
        EXPECT_TRUE(fs::is_regular_file(prefix.file(file))) << file;

    process_result version = run_process({prefix.file(INSTALLED_PROGRAM), "--version"}, {});
    EXPECT_TRUE(version.exited_with(0));
    EXPECT_EQ(version.out, "flag " FLAG_VERSION "\n");

    std::string manual = prefix.file("share/man/man6/flag.6");
    // With -z groff formats the page but prints nothing, and -ww turns every warning on. A warning
    // does not change the exit status, so the empty error stream checked below is what shows a
    // clean page.
    process_result checked = run_process({"groff", "-ww", "-z", "-man", "-Tutf8", manual}, {});
    EXPECT_TRUE(checked.exited_with(0));
    EXPECT_EQ(checked.err, "") << "groff warns";
    // A fixed width and cat as the pager keep the text independent of the terminal and keep man
    // from waiting for a key.
    process_result shown = run_process({"man", "-l", manual}, {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_TRUE(shown.exited_with(0)) << shown.err;
    EXPECT_EQ(shown.err, "");
    for (const char* heading : {"FLAG(6)", "OPTIONS", "KEYS", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "--display=NAME"})
        EXPECT_NE(shown.out.find(heading), std::string::npos) << heading;

    process_result desktop = run_process({"desktop-file-validate", prefix.file("share/applications/flag.desktop")}, {});
    EXPECT_TRUE(desktop.exited_with(0));
    EXPECT_EQ(desktop.out + desktop.err, "");
    // Each type is searched with its semicolon, the list separator, so a longer type name that
    // merely starts the same does not match.
    std::string entry = read_file(prefix.file("share/applications/flag.desktop"));
    for (const char* type : {"image/png;", "image/jpeg;", "image/gif;", "image/bmp;", "image/webp;", "image/svg+xml;"})
        EXPECT_NE(entry.find(type), std::string::npos) << type;

    // What software centres read, and the theme screensaver hosts list.
    const std::string metainfo = prefix.file("share/metainfo/example.c_seed_15c3f5d0.flag.metainfo.xml");
    process_result appstream = run_process({"appstreamcli", "validate", "--pedantic", "--no-net", metainfo}, {});
    EXPECT_TRUE(appstream.exited_with(0)) << appstream.out << appstream.err;
    std::string listed = read_file(metainfo);
    for (const char* part : {"<launchable type=\"desktop-id\">flag.desktop</launchable>", "<content_rating",
                             "<mediatype>image/svg+xml</mediatype>", "docs/loop.gif</image>"})
        EXPECT_NE(listed.find(part), std::string::npos) << part;
    const std::string theme = prefix.file("share/applications/screensavers/flag.desktop");
    process_result theme_checked = run_process({"desktop-file-validate", theme}, {});
    EXPECT_TRUE(theme_checked.exited_with(0)) << theme_checked.out;
    // The newlines on both sides make this a whole-line match: neither a TryExec line nor an Exec
    // line with further arguments would pass.
    EXPECT_NE(read_file(theme).find("\nExec=flag --root\n"), std::string::npos);

    // Square RGBA icons at each size the hicolor theme is looked up at; the
    // size and colour type are IHDR's bytes 16-25.
    for (uint32_t size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::string icon = read_file(prefix.file("share/icons/hicolor/" + name + "/apps/flag.png"));
        // Byte 25 is the last one read below, so a shorter file must end the test here, before any
        // index runs past its end.
        ASSERT_GE(icon.size(), 26u) << name;
        // Each char goes through uint8_t first, since a signed char of 0x80 or more would
        // otherwise spread its sign over the higher bytes. Bytes 0, 0, 1, 0 give 256.
        auto big_endian = [&](size_t at) {
            return (uint32_t)(uint8_t)icon[at] << 24 | (uint32_t)(uint8_t)icon[at + 1] << 16 |
                   (uint32_t)(uint8_t)icon[at + 2] << 8 | (uint8_t)icon[at + 3];
        };
        EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        EXPECT_EQ(big_endian(16), size) << name;
        EXPECT_EQ(big_endian(20), size) << name;
        EXPECT_EQ(icon[25], 6) << name << ": not RGBA";
    }
}

// The desktop entry launched as a file manager's "Open with" does, with a
// picture and without one (from the menu): the picture's flag, and the
// default one.
TEST(InstallTest, TheDesktopEntryOpensAPictureOrShowsTheDefaultFlag)
{
    temporary_folder prefix;
    ASSERT_TRUE(run_process({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, {}).exited_with(0));
    const std::string program = prefix.file(INSTALLED_PROGRAM);
    const std::string entry = prefix.file("share/applications/flag.desktop");
    const std::string picture = prefix.file("stripes.png");
    ASSERT_TRUE(run_process({program, "--stripes=red,white", "--output=" + picture, "--frames=1"}, {}).exited_with(0));

    // The checks inside are EXPECT because a gtest ASSERT returns without a value, which a lambda
    // returning a string cannot do.
    auto frame_of = [&](const std::vector<std::string>& arguments, const std::string& folder) {
        std::vector<std::string> argv = {program, "--output=" + folder, "--frames=1"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        EXPECT_TRUE(run_process(argv, {}).exited_with(0));
        return read_file(folder + "/frame-0001.png");
    };
    // gio starts the program and returns; the frame, written whole under
    // another name and renamed, shows when it is done.
    auto launched_frame = [&](const std::vector<std::string>& files, const std::string& folder) {
        std::vector<std::string> argv = {"gio", "launch", entry};
        argv.insert(argv.end(), files.begin(), files.end());
        // The installed program's folder comes first, so a bare command name in the entry finds
        // this copy ahead of another on the machine.
        std::string path = fs::path(program).parent_path().string() + ":" + getenv("PATH");
        process_result launch = run_process(
            argv, {"PATH=" + path, "FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=" + folder, "FLAG_CAPTURE_FRAMES=1"});
        EXPECT_TRUE(launch.exited_with(0)) << launch.err;
        wait_until([&] { return fs::exists(folder + "/frame-0001.png"); });
        return read_file(folder + "/frame-0001.png");
    };
    std::string opened = launched_frame({picture}, prefix.file("opened"));
    // Two empty strings would also compare equal, so each launched frame must first be shown to
    // hold something.
    EXPECT_FALSE(opened.empty());
    EXPECT_EQ(opened, frame_of({"--image=" + picture}, prefix.file("by_option")));
    std::string from_menu = launched_frame({}, prefix.file("from_menu"));
    EXPECT_FALSE(from_menu.empty());
    EXPECT_EQ(from_menu, frame_of({}, prefix.file("default")));
    // If the picture were ignored both by the entry and by --image, the comparisons above would
    // still pass with the default flag; this one would not.
    EXPECT_NE(opened, from_menu);
}

}  // namespace
