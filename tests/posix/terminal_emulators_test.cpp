// The picture in real terminals' pixels, under Xvfb: xterm as a VT340 drawing
// sixel images, and kitty drawing its own protocol's. A screenshot taken while
// the program is stopped between writes shows one of the loop's frames at its
// place, every pixel as that terminal shows the palette's colour; a key ends
// the run and leaves the terminal as it was, with no image on it.
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/enlargement.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/x_server.h"

namespace {

const char title[] = "flag-terminal-under-test";

// xterm keeps a sixel colour's percentage p as the 16-bit X colour
// p x 65535 / 100 and shows its top 8 bits; kitty shows the 8-bit pixels it
// is sent, each 0-63 level v as (v x 255 + 31) / 63.
uint8_t xterm_channel(uint8_t level)
{
    int percentage = (int)lround(level * 100.0 / 63);
    return (uint8_t)((percentage * 65535 / 100) >> 8);
}

uint32_t xterm_shows(uint8_t index)
{
    rest_colour dac = reference_dac(index);
    return (uint32_t)xterm_channel(dac.red) << 16 | (uint32_t)xterm_channel(dac.green) << 8 | xterm_channel(dac.blue);
}

struct emulator {
    const char* name;
    const char* graphics;  // the program's option, "" for its own choice
    std::function<std::vector<std::string>(const std::string& command)> argv;
    uint32_t (*shows)(uint8_t index);
};

const emulator emulators[] = {
    {"xterm", "--graphics=sixel",
     [](const std::string& command) {
         return std::vector<std::string>{"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-bw", "0",
                                         "-b", "0", "-geometry", "100x32", "-title", title, "-e", "sh", "-c", command};
     },
     xterm_shows},
    // Chosen by the program from kitty's own variables.
    {"kitty", "",
     [](const std::string& command) {
         return std::vector<std::string>{"kitty", "--config", "NONE", "-o", "window_padding_width=0", "-o", "placement_strategy=top-left", "-o",
                                         "initial_window_width=640", "-o", "initial_window_height=420", "--title",
                                         title, "sh", "-c", command};
     },
     reference_rgb},
};

struct picture_place {
    int x, y, width, height;
};

// The largest 4:3 rectangle in the terminal's pixels, centred: the full
// height where the terminal is wider than 4:3, else the full width.
picture_place place_in(int width, int height)
{
    picture_place place;
    bool wider = width * 3 > height * 4;
    place.width = wider ? height * 4 / 3 : width;
    place.height = wider ? height : width * 3 / 4;
    place.x = (width - place.width) / 2;
    place.y = (height - place.height) / 2;
    return place;
}

// How many pixels of the terminal's area differ from frame `phase` at its
// place, black all round.
long wrong_pixels(const std::vector<uint32_t>& screen, int screen_width, const window_geometry& area, int width,
                  int height, const std::vector<uint8_t>& frame, uint32_t (*shows)(uint8_t))
{
    picture_place place = place_in(width, height);
    long wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int px = x - place.x, py = y - place.y;
            bool inside = px >= 0 && py >= 0 && px < place.width && py < place.height;
            uint32_t want =
                inside ? shows(frame[(size_t)source_under(py, place.height, 200) * 320 +
                                     source_under(px, place.width, 320)])
                       : 0;
            wrong += screen[(size_t)(area.y + y) * screen_width + area.x + x] != want;
        }
    return wrong;
}

bool colourless(uint32_t rgb)
{
    return (rgb >> 16 & 0xFF) == (rgb >> 8 & 0xFF) && (rgb >> 8 & 0xFF) == (rgb & 0xFF);
}

// The screen once the terminal has drawn all it has: the same in two
// pictures a moment apart.
std::vector<uint32_t> settled_screen(x_server& server)
{
    std::vector<uint32_t> before = server.screenshot(), now;
    wait_until([&] {
        now = server.screenshot();
        bool same = now == before;
        before = now;
        return same;
    }, patient_milliseconds, 200);
    return now;
}

// Until the shell has written the file whole, its line ended.
bool wait_for_file(const std::string& path)
{
    return wait_until([&] { return ends_with_newline(read_file(path)); });
}

TEST(TerminalEmulatorTest, TheExactPictureInTheTerminalsPixels)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int16_t phase : loop_phases)
        frames.push_back(reference_frame(phase));
    for (const emulator& e : emulators) {
        SCOPED_TRACE(e.name);
        x_server server(1024, 768, x_server::with_window_manager);
        temporary_folder folder;
        // The size the terminal tells, the settings before and after, and the
        // program's own number, errors and status.
        std::string command =
            "python3 -c 'import fcntl, struct, termios; "
            "print(*struct.unpack(\"4H\", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' >" +
            folder.file("size") + "; stty -g >" + folder.file("before") + "; " + FLAG_BINARY + " " + e.graphics +
            " 2>" + folder.file("err") + " & echo $! >" + folder.file("pid") + "; wait $!; echo $? >" +
            folder.file("status") + "; stty -g >" + folder.file("after") + "; sleep 60";
        background_process terminal(e.argv(command), {server.display_variable(), "FLAG_DISPLAY=terminal", "TERM"},
                                    ASSETS_DIR);
        ASSERT_TRUE(server.wait_for_window(title, patient_milliseconds)) << terminal.result().err;
        ASSERT_TRUE(wait_for_file(folder.file("pid")));
        int rows = 0, columns = 0, width = 0, height = 0;
        ASSERT_EQ(sscanf(read_file(folder.file("size")).c_str(), "%d %d %d %d", &rows, &columns, &width, &height), 4);
        ASSERT_GT(width, 0);
        window_geometry area = server.geometry_of(title);
        ASSERT_GE(area.width, width);
        ASSERT_GE(area.height, height);
        int flag_pid = std::stoi(read_file(folder.file("pid")));

        // Stopped, the program writes no more; the terminal draws what it
        // has, and an image it has only in part is not drawn.
        long best = -1;
        wait_until(
            [&] {
                kill(flag_pid, SIGSTOP);
                std::vector<uint32_t> screen = settled_screen(server);
                kill(flag_pid, SIGCONT);
                for (const std::vector<uint8_t>& frame : frames) {
                    long wrong = wrong_pixels(screen, server.width(), area, width, height, frame, e.shows);
                    best = best < 0 ? wrong : std::min(best, wrong);
                }
                return best == 0;
            },
            patient_milliseconds, 700);
        EXPECT_EQ(best, 0) << "pixels unlike the nearest frame of the loop";

        server.press_key("q");
        ASSERT_TRUE(wait_for_file(folder.file("status")));
        EXPECT_EQ(read_file(folder.file("status")), "0\n");
        EXPECT_EQ(read_file(folder.file("err")), "");
        ASSERT_TRUE(wait_for_file(folder.file("after")));
        EXPECT_EQ(read_file(folder.file("after")), read_file(folder.file("before")));
        long coloured = 0;
        wait_until([&] {
            std::vector<uint32_t> screen = server.screenshot();
            coloured = 0;
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                    coloured += !colourless(screen[(size_t)(area.y + y) * server.width() + area.x + x]);
            return coloured == 0;
        });
        EXPECT_EQ(coloured, 0) << "the image is still on the screen";
    }
}

}  // namespace
