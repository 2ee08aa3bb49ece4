// The program as a screensaver hack on a private X server: drawing into a
// window that the test, as the host, makes, resizes and destroys.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/screen_frames.h"
#include "support/screensaver_host.h"
#include "support/x_server.h"

namespace {

// Starts the program against a window it does not own and checks what it draws, which events end
// it, and the exit status and messages it leaves. Most tests follow one order: X server, host
// window, hack, a pause for it to start drawing, then a signal, a key or the loss of the window,
// and a wait of at most two seconds. The server and the host have to outlive the hack, so they are
// declared before it and destroyed after it. A normal end is status 0 with no output; a window
// that is lost or refused gives status 1 and one line.
std::unique_ptr<background_process> start_hack(const x_server& x, const std::vector<std::string>& options,
                                               const std::vector<std::string>& environment = {})
{
    std::vector<std::string> argv = {FLAG_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    std::vector<std::string> variables = {x.display_variable(), "FLAG_DISPLAY", "XSCREENSAVER_WINDOW"};
    // The test's own variables go last, so a value for XSCREENSAVER_WINDOW comes after the bare
    // name in the list above.
    variables.insert(variables.end(), environment.begin(), environment.end());
    return std::make_unique<background_process>(argv, variables, ASSETS_DIR);
}

// Until the hack has drawn into the host's window at the screen's corner:
// black there, where the host's own background is white.
void wait_until_drawn(x_server& x)
{
    EXPECT_TRUE(wait_until([&] { return x.screenshot()[0] == 0; })) << "the hack never drew";
}

void expect_ended_by_host(background_process& hack)
{
    hack.send_signal(SIGTERM);
    ASSERT_TRUE(hack.wait_for_exit(patient_milliseconds)) << "still running a minute after SIGTERM";
    EXPECT_TRUE(hack.result().exited_with(0)) << "wait status " << hack.result().wait_status;
    EXPECT_EQ(hack.result().out + hack.result().err, "");
}

// The window named each way a host names it: an option in decimal, the
// host's variable in hex, and the root window.
enum class named_by { option, variable, root };

const char* name_of(named_by way)
{
    return way == named_by::option ? "option" : way == named_by::variable ? "variable" : "root";
}

void PrintTo(named_by way, std::ostream* out)
{
    *out << name_of(way);
}

class ScreensaverTest : public ::testing::TestWithParam<named_by> {};

INSTANTIATE_TEST_SUITE_P(EachWay, ScreensaverTest,
                         ::testing::Values(named_by::option, named_by::variable, named_by::root),
                         [](const ::testing::TestParamInfo<named_by>& info) { return name_of(info.param); });

TEST_P(ScreensaverTest, ShowsTheExactPictureFollowsTheWindowsSizeAndEndsOnSigterm)
{
    const bool root = GetParam() == named_by::root;
    x_server x(root ? 1600 : 1800, 1200);
    const window_geometry window = root ? window_geometry{0, 0, 1600, 1200} : window_geometry{200, 0, 1600, 1200};
    std::unique_ptr<screensaver_host> host;
    if (!root)
        host = std::make_unique<screensaver_host>(x.display_variable(), window.x, window.y, window.width,
                                                  window.height);
    std::unique_ptr<background_process> hack =
        GetParam() == named_by::option ? start_hack(x, {"--window-id=" + host->decimal_id()})
        : GetParam() == named_by::variable ? start_hack(x, {}, {"XSCREENSAVER_WINDOW=" + host->hex_id()})
                                           : start_hack(x, {"--root"});
    auto blocks = [&](const std::vector<uint32_t>& shot) { return whole_blocks(shot, x.width(), window.x, 0); };
    EXPECT_GE(frame_on_screen(x, blocks, 0), 0) << "the window shows none of the twelve frames";

    if (!root) {
        // Wider than 4:3 now: the picture 800 x 600, centred between bars.
        host->resize(1200, 600);
        auto centred = [&](const std::vector<uint32_t>& shot) {
            return picture_in(shot, x.width(), {window.x, 0, 1200, 600}, {window.x + 200, 0, 800, 600});
        };
        EXPECT_GE(frame_on_screen(x, centred, 2), 0) << "the resized window shows none of the twelve frames";
    }
    EXPECT_TRUE(hack->running());
    expect_ended_by_host(*hack);
}

TEST(ScreensaverTest, KeysAreLeftToTheHost)
{
    x_server x(640, 480);
    screensaver_host host(x.display_variable(), 0, 0, 640, 480);
    auto hack = start_hack(x, {"--window-id=" + host.hex_id()});
    wait_until_drawn(x);
    for (const char* key : {"a", "Escape", "Return"})
        x.press_key(key);
    EXPECT_FALSE(hack->wait_for_exit(500)) << "a key ended the run";
    expect_ended_by_host(*hack);
}

// Only the host's SIGTERM is a normal end; the others end it as they do the
// program's own window.
TEST(ScreensaverTest, InterruptAndHangUpEndTheRunByTheSameSignal)
{
    x_server x(640, 480);
    screensaver_host host(x.display_variable(), 0, 0, 640, 480);
    for (int signal_number : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        auto hack = start_hack(x, {"--window-id=" + host.hex_id()});
        wait_until_drawn(x);
        hack->send_signal(signal_number);
        ASSERT_TRUE(hack->wait_for_exit(patient_milliseconds));
        EXPECT_TRUE(WIFSIGNALED(hack->result().wait_status) && WTERMSIG(hack->result().wait_status) == signal_number)
            << "wait status " << hack->result().wait_status;
        EXPECT_EQ(hack->result().out + hack->result().err, "");
    }
}

// Before its display opens, while it waits for its picture from a FIFO that
// gives nothing, the host's SIGTERM ends the run normally too.
TEST(ScreensaverTest, SigtermBeforeTheDisplayOpensEndsTheRunNormally)
{
    temporary_folder folder;
    std::string fifo = folder.file("picture");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    background_process hack({FLAG_BINARY, "--image=" + fifo},
                            {"XSCREENSAVER_WINDOW=0x200001", "DISPLAY=:99", "FLAG_DISPLAY", "FLAG_IMAGE"});
    int writer = open(fifo.c_str(), O_WRONLY);  // once the hack has opened it to read
    ASSERT_GE(writer, 0);
    hack.send_signal(SIGTERM);
    ASSERT_TRUE(hack.wait_for_exit(patient_milliseconds)) << "still running a minute after SIGTERM";
    close(writer);
    EXPECT_TRUE(hack.result().exited_with(0)) << "wait status " << hack.result().wait_status;
    EXPECT_EQ(hack.result().out + hack.result().err, "");
}

TEST(ScreensaverTest, SigtermEndsTheRunNormallyWhileTheXServerIsStopped)
{
    x_server x(640, 480);
    screensaver_host host(x.display_variable(), 0, 0, 640, 480);
    auto hack = start_hack(x, {"--window-id=" + host.hex_id()});
    wait_until_drawn(x);
    x.stop_server();
    usleep(300000);
    hack->send_signal(SIGTERM);
    bool ended = hack->wait_for_exit(patient_milliseconds);
    x.continue_server();
    ASSERT_TRUE(ended) << "still running a minute after SIGTERM";
    EXPECT_TRUE(hack->result().exited_with(0)) << "wait status " << hack->result().wait_status;
}

TEST(ScreensaverTest, TheWindowDestroyedEndsTheRunWithOneLine)
{
    x_server x(640, 480);
    screensaver_host host(x.display_variable(), 0, 0, 640, 480);
    auto hack = start_hack(x, {"--window-id=" + host.decimal_id()});
    wait_until_drawn(x);
    host.destroy();
    ASSERT_TRUE(hack->wait_for_exit(patient_milliseconds)) << "still running a minute after its window went";
    EXPECT_TRUE(hack->result().exited_with(1)) << "wait status " << hack->result().wait_status;
    EXPECT_EQ(hack->result().err, "flag: the window " + host.hex_id() + " is gone\n");
}

struct written_area {
    int left, right, top, bottom;  // right is -1 where nothing is written
};

// The white of a line written in the window at the screen's top left, once
// the window is black at its corners; waits up to ten seconds.
written_area wait_for_line(x_server& x, int width, int height)
{
    written_area area{width, -1, height, -1};
    for (int waited = 0; waited < 10000 && area.right < 0; waited += 50) {
        std::vector<uint32_t> screen = x.screenshot();
        const int screen_width = (int)(screen.size() / 480);
        if (screen[0] == 0 && screen[(height - 1) * screen_width + width - 1] == 0)
            for (int y = 0; y < height; y++)
                for (int column = 0; column < width; column++)
                    if ((screen[y * screen_width + column] & 0xF0F0F0) == 0xF0F0F0) {
                        area.left = std::min(area.left, column), area.right = std::max(area.right, column);
                        area.top = std::min(area.top, y), area.bottom = std::max(area.bottom, y);
                    }
        if (area.right < 0)
            usleep(50000);
    }
    return area;
}

// In a host's small preview, as in its full screen, the line is written in
// the window, white on black and broken to its width, and stays there until
// the host ends the run as it ends any other: a picture that cannot be read,
// and a flag refused with the command line (as without the flags' set).
TEST(ScreensaverTest, APictureOrFlagThatCannotBeUsedIsWrittenInTheWindowUntilTheHostEndsIt)
{
    temporary_folder folder;
    const std::string picture = folder.file("notapicture.png");
    write_file(picture, "not a picture\n");
    const struct {
        std::string option, line;
    } cases[] = {
        {"--image=" + picture,
         "flag: cannot use the picture \"" + picture + "\": it is not a PNG, JPEG, GIF, BMP, WebP or SVG picture\n"},
        {"--flag=qq", "flag: --flag must be a country's two-letter code, a name that --flag=list prints or stripes, "
                      "not \"qq\" (see flag --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        x_server x(640, 480);
        const int width = 320, height = 240;
        screensaver_host host(x.display_variable(), 0, 0, width, height);
        auto hack = start_hack(x, {"--window-id=" + host.hex_id(), c.option});

        written_area line = wait_for_line(x, width, height);
        ASSERT_GE(line.right, 0) << "nothing written in the window";
        EXPECT_GT(line.left, 0);
        EXPECT_GT(line.top, 0);
        EXPECT_LT(line.right, width - 1);
        EXPECT_LT(line.bottom, height - 1);
        EXPECT_GT(line.bottom - line.top, 20) << "the line not broken into rows";
        EXPECT_TRUE(hack->running()) << "ended before the host ended it";

        hack->send_signal(SIGTERM);
        ASSERT_TRUE(hack->wait_for_exit(2000)) << "still running two seconds after SIGTERM";
        EXPECT_TRUE(hack->result().exited_with(0)) << "wait status " << hack->result().wait_status;
        EXPECT_EQ(hack->result().err, c.line);
    }
}

TEST(ScreensaverTest, AWindowThatCannotBeDrawnIntoIsRefusedInOneLine)
{
    x_server x(640, 480);
    process_result run = run_process({FLAG_BINARY, "--window-id=0x1fffffff"}, {x.display_variable()}, ASSETS_DIR);
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.err, "flag: cannot open a window: there is no window 0x1fffffff\n");

    // One the picture cannot be drawn into still takes the line.
    x_server sixteen_bits(640, 480, x_server::bare, 16);
    auto hack = start_hack(sixteen_bits, {"--root"});
    EXPECT_GE(wait_for_line(sixteen_bits, 640, 480).right, 0) << "nothing written on the screen";
    hack->send_signal(SIGTERM);
    ASSERT_TRUE(hack->wait_for_exit(2000));
    EXPECT_TRUE(hack->result().exited_with(0)) << "wait status " << hack->result().wait_status;
    EXPECT_EQ(std::count(hack->result().err.begin(), hack->result().err.end(), '\n'), 1) << hack->result().err;
    EXPECT_NE(hack->result().err.find("does not take 24-bit true colour"), std::string::npos) << hack->result().err;
}

// Ended by the host's signal or by its window's going, at every moment of the
// frame once the run takes the signal (before, the signal's own end is no
// fault of the program's): each run ends, none hangs and none is left behind.
TEST(ScreensaverTest, ThirtyStartsAndStopsLeaveNothingRunning)
{
    x_server x(800, 600);
    for (int cycle = 0; cycle < 30; cycle++) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        screensaver_host host(x.display_variable(), 0, 0, 800, 600);
        auto hack = start_hack(x, {"--window-id=" + host.hex_id()});
        ASSERT_TRUE(wait_until([&] { return catches_signal(hack->pid(), SIGTERM); })) << "SIGTERM never taken";
        usleep(100000 + cycle * 7919 % 200000);
        const bool destroyed = cycle % 2 == 1;
        if (destroyed)
            host.destroy();
        else
            hack->send_signal(SIGTERM);
        ASSERT_TRUE(hack->wait_for_exit(patient_milliseconds)) << (destroyed ? "hung when its window went" : "hung on SIGTERM");
        EXPECT_TRUE(hack->result().exited_with(destroyed ? 1 : 0)) << "wait status " << hack->result().wait_status;
        EXPECT_EQ(std::count(hack->result().err.begin(), hack->result().err.end(), '\n'), destroyed ? 1 : 0)
            << hack->result().err;
    }
}

}  // namespace
