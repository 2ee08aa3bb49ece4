// scripts/install-deps.sh on a system of the test's making: a copy of the
// script beside a debian/control of the test's own, a PATH of stand-in
// commands, where pkg-config knows only the modules named in FAKE_MODULES,
// dpkg-query knows no package, and apt-get, where there is one, records what
// it was asked and the front end debconf was told of. Then the project's own
// lists: every package any group names is known by what it brings.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

const char* const control = R"(Source: flag
Section: games
Build-Depends: debhelper-compat (= 13),
               cmake,
               libsdl2-dev,
               libpng-dev,
               libgtest-dev <!nocheck>,
               tmux <!nocheck>,
               libfoo-dev <!nocheck>
Standards-Version: 4.6.2

Package: flag
Depends: ${misc:Depends}, ${shlibs:Depends}
)";

class InstallDepsTest : public testing::Test {
protected:
    void SetUp() override
    {
        bin_ = folder_.file("bin");
        for (const char* made : {"bin", "scripts", "debian"})
            mkdir(folder_.file(made).c_str(), 0700);
        write_file(folder_.file("scripts/install-deps.sh"), read_file(INSTALL_DEPS));
        write_file(folder_.file("debian/control"), control);
        // What the script itself runs, and nothing of what it checks for.
        for (const char* tool : {"bash", "awk", "grep", "id", "cat", "sed", "dirname", "env", "mktemp", "rm"})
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
        std::string path = bin_ + "/" + name;
        unlink(path.c_str());
        write_file(path, "#!" + bash() + "\n" + script + "\n");
        chmod(path.c_str(), 0700);
    }

    // sudo, as the real one, hands on none of the caller's environment.
    void with_apt_get()
    {
        std::string log = folder_.file("apt-get.log");
        stand_in("apt-get", "echo \"${DEBIAN_FRONTEND:-(none)}: $*\" >>" + log);
        stand_in("sudo", "echo sudo >>" + log + "; exec env -i PATH=\"$PATH\" \"$@\"");
    }

    process_result install_deps(const std::vector<std::string>& groups, const std::string& modules,
                                const std::string& script = "")
    {
        std::vector<std::string> command = {bash(), script.empty() ? folder_.file("scripts/install-deps.sh") : script};
        command.insert(command.end(), groups.begin(), groups.end());
        return run_process(command, {"PATH=" + bin_, "FAKE_MODULES=" + modules, "DEBIAN_FRONTEND"});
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
    for (const char* command : {"cmake", "make", "c++"})
        stand_in(command, "exit 0");
    process_result result = install_deps({"build"}, "sdl2 libpng");
    EXPECT_TRUE(result.exited_with(0)) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(apt_get_log(), "");
}

// The package's Build-Depends without its helper, then what Debian takes for
// granted; or only those for the tests.
TEST_F(InstallDepsTest, EachGroupInstallsOnlyItsOwnThatIsMissing)
{
    with_apt_get();
    stand_in("id", "echo 0");
    stand_in("cmake", "exit 0");
    struct group_case {
        const char* group;
        const char* installed;
    };
    for (const group_case& each : {group_case{"build", "libsdl2-dev make g++"},
                                   group_case{"check", "libgtest-dev tmux libfoo-dev"}}) {
        unlink(folder_.file("apt-get.log").c_str());
        process_result result = install_deps({each.group}, "libpng");
        EXPECT_TRUE(result.exited_with(0)) << result.err;
        EXPECT_EQ(apt_get_log(), std::string("noninteractive: update -qq\n") +
                                     "noninteractive: install -y -qq --no-install-recommends " + each.installed + "\n")
            << each.group;
    }
}

TEST_F(InstallDepsTest, ThroughSudoDebconfStaysNoninteractive)
{
    with_apt_get();
    stand_in("id", "echo 1000");
    process_result result = install_deps({"check"}, "");
    EXPECT_TRUE(result.exited_with(0)) << result.err;
    EXPECT_EQ(apt_get_log(), "sudo\nnoninteractive: update -qq\nsudo\n"
                             "noninteractive: install -y -qq --no-install-recommends libgtest-dev tmux libfoo-dev\n");
}

TEST_F(InstallDepsTest, WithoutAptGetWhatIsMissingIsNamedByLibraryInOneLine)
{
    stand_in("tmux", "exit 0");
    process_result result = install_deps({"check"}, "");
    EXPECT_TRUE(result.exited_with(1));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "flag: missing GoogleTest (Debian libgtest-dev, Fedora gtest-devel, Arch gtest); "
              "the Debian package libfoo-dev; install them and run this again\n");
}

TEST_F(InstallDepsTest, AGroupItDoesNotKnowEndsItInOneLine)
{
    process_result result = install_deps({"build", "everything"}, "");
    EXPECT_TRUE(result.exited_with(2));
    EXPECT_EQ(result.err.find("flag: install-deps.sh takes the groups "), 0u) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 17), ", not everything\n") << result.err;
    EXPECT_EQ(apt_get_log(), "");
}

// The project's own debian/control and tools: with nothing on the system,
// each package every group wants is named by what it brings, never as a bare
// Debian name, so that every one can be checked for and named elsewhere.
TEST_F(InstallDepsTest, EveryPackageOfEveryGroupIsKnown)
{
    process_result listed = install_deps({"everything"}, "", INSTALL_DEPS);
    std::string groups = listed.err.substr(listed.err.find("groups ") + 7);
    groups = groups.substr(0, groups.find(", not"));
    std::vector<std::string> all;
    for (size_t start = 0, end; start < groups.size(); start = end + 1) {
        end = std::min(groups.find(' ', start), groups.size());
        all.push_back(groups.substr(start, end - start));
    }
    ASSERT_GE(all.size(), 2u) << listed.err;

    process_result result = install_deps(all, "", INSTALL_DEPS);
    EXPECT_TRUE(result.exited_with(1)) << result.err;
    EXPECT_EQ(result.err.find("the Debian package "), std::string::npos) << result.err;
    for (const char* package : {"libsdl2-dev", "libgtest-dev", "chromium", "nodejs", "npm", "mmdebstrap"})
        EXPECT_NE(result.err.find("Debian " + std::string(package) + ","), std::string::npos) << package;
}

}  // namespace
