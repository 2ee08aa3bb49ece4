// scripts/build.sh in a folder where the last configure failed: CMake left
// its cache behind, and the build must configure again rather than look for
// a build system that was never written.
#include <gtest/gtest.h>

#include "support/process.h"

namespace {

TEST(BuildScriptTest, ConfiguresAgainWhereTheLastConfigureFailed)
{
    temporary_folder build;
    // pkg-config looking in an empty folder finds none of the picture libraries.
    process_result failed = run_process({"cmake", "-S", PROJECT_DIR, "-B", build.path(), "-DBUILD_TESTING=OFF"},
                                        {"PKG_CONFIG_LIBDIR=" + build.path()});
    ASSERT_FALSE(failed.exited_with(0)) << failed.out;
    EXPECT_NE(failed.err.find("flag: missing PICTURE_LIBRARIES (Debian libwebp-dev"), std::string::npos) << failed.err;

    process_result built = run_process({"bash", BUILD_SCRIPT, "--build-dir=" + build.path(), "make_flag_bmp"}, {});
    EXPECT_TRUE(built.exited_with(0)) << built.err;
    EXPECT_NE(built.err.find("Configuring " + build.path()), std::string::npos) << built.err;
    process_result made = run_process({build.file("make_flag_bmp"), build.file("flag.bmp")}, {});
    EXPECT_TRUE(made.exited_with(0)) << made.err;
}

}  // namespace
