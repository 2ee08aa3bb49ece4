// scripts/install-deps.sh on a system of the test's making: a PATH of stand-in
// commands, where pkg-config knows only the modules named in FAKE_MODULES,
// dpkg-query knows no package, and apt-get, where there is one, records what
// it was asked.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

class InstallDepsTest : public testing::Test {
protected:
    void SetUp() override
    {
        bin_ = folder_.file("bin");
        mkdir(bin_.c_str(), 0700);
        // What the script itself runs, and nothing of what it checks for.
        for (const char* tool : {"bash", "awk", "grep", "id", "cat", "sed"})
            link_tool(tool);
        stand_in("pkg-config", "case \" $FAKE_MODULES \" in *\" ${@: -1} \"*) exit 0 ;; esac; exit 1");
        stand_in("dpkg-query", "exit 1");
    }

    void link_tool(const std::string& name)
    {
        process_result found = run_process({"bash", "-c", "command -v " + name}, {});
        std::string path = found.out.substr(0, found.out.find('\n'));
        ASSERT_EQ(symlink(path.c_str(), (bin_ + "/" + name).c_str()), 0) << name;
    }

    void stand_in(const std::string& name, const std::string& script)
    {
        write_file(bin_ + "/" + name, "#!" + bash() + "\n" + script + "\n");
        chmod((bin_ + "/" + name).c_str(), 0700);
    }

    void with_apt_get()
    {
        stand_in("apt-get", "echo \"$*\" >>" + folder_.file("apt-get.log"));
        stand_in("sudo", "exec \"$@\"");
    }

    process_result install_deps(const std::vector<std::string>& keys, const std::string& modules)
    {
        std::vector<std::string> command = {bash(), INSTALL_DEPS};
        command.insert(command.end(), keys.begin(), keys.end());
        return run_process(command, {"PATH=" + bin_, "FAKE_MODULES=" + modules});
    }

    std::string apt_get_log() const
    {
        struct stat found;
        return stat(folder_.file("apt-get.log").c_str(), &found) == 0 ? read_file(folder_.file("apt-get.log")) : "";
    }

    static std::string bash()
    {
        process_result found = run_process({"bash", "-c", "command -v bash"}, {});
        return found.out.substr(0, found.out.find('\n'));
    }

    temporary_folder folder_;
    std::string bin_;
};

TEST_F(InstallDepsTest, WithEverythingPresentNothingIsInstalled)
{
    with_apt_get();
    process_result result = install_deps({"libsdl2-dev", "libpng-dev", "libx11-dev"}, "sdl2 libpng x11");
    EXPECT_TRUE(result.exited_with(0)) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(apt_get_log(), "");
}

TEST_F(InstallDepsTest, OnlyWhatIsMissingIsInstalled)
{
    with_apt_get();
    process_result result = install_deps({"libsdl2-dev", "libpng-dev", "libxtst-dev"}, "libpng");
    EXPECT_TRUE(result.exited_with(0)) << result.err;
    EXPECT_EQ(apt_get_log(), "update -qq\ninstall -y -qq --no-install-recommends libsdl2-dev libxtst-dev\n");
}

TEST_F(InstallDepsTest, WithoutAptGetWhatIsMissingIsNamedByLibraryInOneLine)
{
    process_result result = install_deps({"libsdl2-dev", "libpng-dev", "libgtest-dev", "libfoo-dev"}, "libpng");
    EXPECT_TRUE(result.exited_with(1));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "flag: missing SDL2 (Debian libsdl2-dev, Fedora SDL2-devel, Arch sdl2); "
              "GoogleTest (Debian libgtest-dev, Fedora gtest-devel, Arch gtest); "
              "the Debian package libfoo-dev; install them and run this again\n");
}

}  // namespace
