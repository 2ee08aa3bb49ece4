// The installed program as a hack of the real screensaver daemon, run as an
// unprivileged user (it launches no hacks as root) with a home folder of its
// own whose settings name the hack.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/screen_frames.h"
#include "support/unprivileged.h"
#include "support/x_server.h"

namespace fs = std::filesystem;

namespace {

// The running process whose command line begins with `program`, or 0.
int process_running(const std::string& program)
{
    // Stays 0 when nothing matches; where several processes match, the last one read is returned.
    int found = 0;
    DIR* processes = opendir("/proc");
    while (dirent* entry = processes ? readdir(processes) : nullptr) {
        std::string pid = entry->d_name;
        // Skips names such as "self" and "..", which also leaves stoi below with nothing but
        // digits.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = read_file("/proc/" + pid + "/stat");
        // The command name stands in parentheses and may hold spaces or parentheses of its own, so
        // the search runs from the end: in "12 (a) b) S 1" the last ") " leads to the state letter
        // S.
        size_t state = stat.rfind(") ");
        // A zombie has ended and only waits to be reaped. A stat text without ") " is treated the
        // same, so such an entry never matches.
        bool zombie = state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
        // Arguments in cmdline each end with a null byte, so adding one to the name makes the
        // whole first argument match: "/p/flag" does not find "/p/flag2".
        if (!zombie && read_file("/proc/" + pid + "/cmdline").rfind(program + '\0', 0) == 0)
            found = std::stoi(pid);
    }
    if (processes)
        closedir(processes);
    return found;
}

double now_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

TEST(XscreensaverTest, ActivatedShowsTheExactPictureAndDeactivatedEndsTheHack)
{
    temporary_folder prefix, home;
    process_result installed = run_process({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, {});
    ASSERT_TRUE(installed.exited_with(0)) << installed.err;
    // The daemon runs as another user, who must be able to pass through this folder to start the
    // hack.
    chmod(prefix.path().c_str(), 0755);
    const std::string hack = prefix.file("libexec/xscreensaver/flag");
    ASSERT_TRUE(fs::is_symlink(hack));
    EXPECT_TRUE(fs::equivalent(hack, prefix.file("bin/flag")));
    EXPECT_TRUE(fs::is_regular_file(prefix.file("share/xscreensaver/config/flag.xml")));

    give_to_unprivileged(home.path());
    // With mode "one", selected 0 picks the first entry of programs. The hour's timeout leaves the
    // blanking to -activate, and without a lock no password stands in the way of -deactivate. The
    // doubled backslash writes a literal \n at the end of the entry, before the real newline.
    write_file(home.file(".xscreensaver"), "mode: one\nselected: 0\ntimeout: 1:00:00\nlock: False\nfade: False\n"
                                           "unfade: False\nsplash: False\ndpmsEnabled: False\n"
                                           "programs: \"Flag\" " + hack + " --root \\n\n");
    give_to_unprivileged(home.file(".xscreensaver"));
    x_server x(1600, 1200);
    const std::vector<std::string> environment = {"HOME=" + home.path(), x.display_variable(), "XSCREENSAVER_WINDOW",
                                                  "FLAG_DISPLAY", "FLAG_RATE"};
    background_process daemon(unprivileged({"xscreensaver", "-no-splash"}), environment);
    auto command = [&](const char* what) {
        return run_process(unprivileged({"xscreensaver-command", what}), environment).exited_with(0);
    };
    // The daemon needs time to start, and a command sent before it answers would fail, so the
    // steps below depend on this wait.
    ASSERT_TRUE(wait_until([&] { return command("-version"); }, patient_milliseconds, 100))
        << "the daemon never answered";

    ASSERT_TRUE(command("-activate"));
    int matched = -1;
    // Frame 0 is a valid match, so "none" is negative. The last look's result stays in matched,
    // which the check below reads instead of the wait's own answer.
    wait_until([&] { return (matched = matching_frame(whole_blocks(x.screenshot(), 1600, 0, 0), 0)) >= 0; },
               patient_milliseconds, 200);
    EXPECT_GE(matched, 0) << "the blanked screen shows none of the twelve frames";
    // Looked up while the screen is blanked, so that a 0 after -deactivate means the hack ended,
    // not that it never ran.
    const int pid = process_running(hack);
    ASSERT_NE(pid, 0) << "the hack is not running";

    ASSERT_TRUE(command("-deactivate"));
    const double asked = now_seconds();
    // Ten seconds: the host's own pace on a loaded machine, not the hack's.
    while (process_running(hack) && now_seconds() - asked < 10)
        usleep(20000);
    EXPECT_EQ(process_running(hack), 0) << "the hack still runs ten seconds after the screen was unblanked";
    command("-exit");
    daemon.wait_for_exit(patient_milliseconds);
}

// The host's settings dialogue builds the hack's command line from the
// settings entry: each widget's arg with its value in place of "%", after
// the command's own. Every line it can build shows what it names.
TEST(XscreensaverTest, EachSettingOfTheDialogueReachesTheHack)
{
    temporary_folder prefix, folder;
    ASSERT_TRUE(run_process({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, {}).exited_with(0));
    const std::string program = prefix.file("bin/flag");
    const std::string entry = read_file(prefix.file("share/xscreensaver/config/flag.xml"));
    EXPECT_TRUE(run_process({"xmllint", "--noout", prefix.file("share/xscreensaver/config/flag.xml")}, {})
                    .exited_with(0));
    auto arg_of = [&](const std::string& widget) {
        // The space after the name keeps a longer element name from matching. Only the first
        // widget of a kind is found, and its arg is the next one after it.
        size_t at = entry.find("<" + widget + " ");
        EXPECT_NE(at, std::string::npos) << widget;
        size_t arg = entry.find("arg=\"", at) + 5;
        return at == std::string::npos ? std::string() : entry.substr(arg, entry.find('"', arg) - arg);
    };
    auto with_value = [](std::string arg, const std::string& value) {
        // Needs a "%" in arg, since replace throws out_of_range without one. "--rate=%" with "20"
        // becomes "--rate=20".
        return arg.replace(arg.find('%'), 1, value);
    };
    const std::string picture = folder.file("stripes.png");
    ASSERT_TRUE(run_process({program, "--stripes=red,white,red", "--output=" + picture, "--frames=1"}, {})
                    .exited_with(0));

    struct setting_case {
        std::string widget, value;
        std::vector<std::string> same_as;
    };
    // A country's flag fills the cloth, as the set draws every flag at 4:3.
    const setting_case cases[] = {
        {"file", picture, {"--image=" + picture}},
        {"string", "black,red,gold", {"--stripes=black,red,gold"}},
        {"string", "MX", {"--image=" FLAG_FLAGS_DIR "/mx.svg", "--fit=stretch"}},
        {"number", "20", {"--rate=20"}},
    };
    auto frame_of = [&](const std::vector<std::string>& arguments, const std::string& name) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.insert(argv.end(), {"--output=" + folder.file(name), "--frames=1"});
        process_result run = run_process(argv, {"FLAG_DISPLAY", "FLAG_IMAGE", "FLAG_STRIPES", "FLAG_FLAG"});
        EXPECT_TRUE(run.exited_with(0)) << run.err;
        return read_file(folder.file(name + "/frame-0001.png"));
    };
    for (const setting_case& c : cases) {
        SCOPED_TRACE(c.widget + " " + c.value);
        std::string hacks = frame_of({arg_of("command"), with_value(arg_of(c.widget), c.value)}, "hack");
        // Two empty results would compare equal below, so an empty picture has to fail by itself.
        EXPECT_FALSE(hacks.empty());
        EXPECT_EQ(hacks, frame_of(c.same_as, "same"));
        // Both names are used again by the next case, which must not read a frame left over from
        // this one.
        fs::remove_all(folder.file("hack"));
        fs::remove_all(folder.file("same"));
    }
}

}  // namespace
