// FLAG.COM in DOSBox on a private X server: the picture in DOSBox's window,
// the key that ends the run, and the far allocation failing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/x_server.h"

namespace {

const int frame_width = 320, frame_height = 200;
const int text_columns = 80, text_rows = 25;

// What STATE.COM found after the program ended.
struct dos_state {
    uint8_t video_mode = 0;
    bool keystroke_waiting = false;
    uint16_t keystroke = 0;
    std::vector<std::string> screen;  // the characters of each text row
};

// What DOSBox's window shows, 0xRRGGBB per pixel.
struct window_picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// One DOSBox session: a folder mounted as C: holding the program, flag.bmp
// and the test's own tools, and an [autoexec] that runs `before` (if any),
// FLAG.COM, records its exit status and what it left behind, and exits.
// The window shows the screen pixel for pixel, each frame drawn whole and
// put on the screen in one piece, so that a picture of it taken at any
// moment is one frame as DOSBox made it. No key is sent for a picture: any
// key that reached the program would end it.
class dosbox_session {
public:
    // flag.bmp, where present, is the first `flag_file_length` bytes of
    // assets/flag.bmp.
    dosbox_session(x_server& x, const std::string& before = "", bool flag_file_present = true,
                   size_t flag_file_length = std::string::npos)
        : x_(x)
    {
        drive_ = folder_.file("drive");
        mkdir_or_fail(drive_);
        write_file(drive_ + "/FLAG.COM", read_file(FLAG_COM));
        write_file(drive_ + "/STATE.COM", read_file(DOS_TOOLS "/STATE.COM"));
        write_file(drive_ + "/HOG.COM", read_file(DOS_TOOLS "/HOG.COM"));
        if (flag_file_present)
            write_file(drive_ + "/flag.bmp", read_file(FLAG_ASSET).substr(0, flag_file_length));
        write_file(folder_.file("dosbox.conf"), configuration(before));
        write_file(folder_.file("window.conf"), "[sdl]\noutput=openglnb\n[render]\nscaler=none\n");
        dosbox_ = std::make_unique<background_process>(
            std::vector<std::string>{"dosbox", "-conf", folder_.file("dosbox.conf"), "-conf",
                                     folder_.file("window.conf")},
            std::vector<std::string>{x.display_variable(), "HOME=" + folder_.path(), "SDL_AUDIODRIVER=dummy"});
    }

    // The window as it is now.
    window_picture picture()
    {
        window_picture shown;
        shown.pixels = x_.window_picture("DOSBox", shown.width, shown.height);
        return shown;
    }

    // The first picture that shows the graphics mode with something drawn.
    // Since it needs no key, it is looked for from the start, for as long as
    // a slow machine may take to start DOSBox and the program.
    window_picture first_frame()
    {
        for (int waited = 0; waited < 60000 && dosbox_->running(); waited += 20) {
            window_picture shown = picture();
            if (shown.width == frame_width && shown.height == frame_height &&
                std::any_of(shown.pixels.begin(), shown.pixels.end(), [](uint32_t pixel) { return pixel != 0; }))
                return shown;
            usleep(20000);
        }
        ADD_FAILURE() << "the flag never showed" << (dosbox_->running() ? "" : "; DOSBox has ended");
        return {};
    }

    bool wait_for_exit(int milliseconds) { return dosbox_->wait_for_exit(milliseconds); }

    // "zero", "one" or "more", as the [autoexec] batch saw ERRORLEVEL.
    std::string exit_status() const
    {
        std::string status = read_file(drive_ + "/STATUS.TXT");
        return status.substr(0, status.find_first_of("\r\n"));
    }

    dos_state state() const
    {
        std::string record = read_file(drive_ + "/STATE.DAT");
        dos_state state;
        if (record.size() != 4 + text_columns * text_rows * 2) {
            ADD_FAILURE() << "STATE.DAT holds " << record.size() << " bytes";
            return state;
        }
        state.video_mode = (uint8_t)record[0];
        state.keystroke_waiting = record[1] != 0;
        state.keystroke = (uint16_t)((uint8_t)record[2] | (uint8_t)record[3] << 8);
        for (int row = 0; row < text_rows; row++) {
            std::string characters;
            for (int column = 0; column < text_columns; column++)
                characters += record[4 + (row * text_columns + column) * 2];
            state.screen.push_back(characters);
        }
        return state;
    }

private:
    static void mkdir_or_fail(const std::string& path)
    {
        if (mkdir(path.c_str(), 0700) != 0)
            throw std::runtime_error("cannot make " + path);
    }

    std::string configuration(const std::string& before) const
    {
        std::string commands = (before.empty() ? "" : before + "\n") +
                               "FLAG.COM\n"
                               // A redirection opens its file even where the IF fails.
                               "IF ERRORLEVEL 2 GOTO more\n"
                               "IF ERRORLEVEL 1 GOTO one\n"
                               "ECHO zero>STATUS.TXT\n"
                               "GOTO recorded\n"
                               ":one\n"
                               "ECHO one>STATUS.TXT\n"
                               "GOTO recorded\n"
                               ":more\n"
                               "ECHO more>STATUS.TXT\n"
                               ":recorded\n"
                               "STATE.COM";
        std::string text = read_file(DOSBOX_CONFIGURATION);
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"@CAPTURES@", folder_.path()},
                                          {"@CYCLES@", "fixed 25000"},
                                          {"@DRIVE@", drive_},
                                          {"@COMMANDS@", commands}})
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        return text;
    }

    x_server& x_;
    temporary_folder folder_;
    std::string drive_;
    std::unique_ptr<background_process> dosbox_;
};

// DOSBox widens each 0-63 level to 8 bits by repeating its top bits.
uint32_t dosbox_level(uint8_t level)
{
    return (uint32_t)(level << 2 | level >> 4);
}

uint32_t dosbox_colour(uint8_t index)
{
    rest_colour dac = reference_dac(index);
    return dosbox_level(dac.red) << 16 | dosbox_level(dac.green) << 8 | dosbox_level(dac.blue);
}

// The loop's frames as DOSBox shows them, each index in its colour.
const std::vector<std::vector<uint32_t>>& loop_frames()
{
    static const std::vector<std::vector<uint32_t>> frames = [] {
        std::vector<std::vector<uint32_t>> made;
        for (int16_t phase : loop_phases) {
            std::vector<uint8_t> indices = reference_frame(phase);
            std::vector<uint32_t> colours(indices.size());
            std::transform(indices.begin(), indices.end(), colours.begin(), dosbox_colour);
            made.push_back(colours);
        }
        return made;
    }();
    return frames;
}

bool row_of(const window_picture& image, const std::vector<uint32_t>& frame, int row)
{
    return std::equal(image.pixels.begin() + row * frame_width, image.pixels.begin() + (row + 1) * frame_width,
                      frame.begin() + row * frame_width);
}

// The copy to video memory does not wait for the retrace, and DOSBox draws the
// screen in four bands of 50 rows, each as video memory holds it at that
// moment. So a picture may show the upper part of one frame over the lower
// part of the one before, with the cut anywhere in a band: every row is a row
// of one of two consecutive frames, but for at most one row a band, cut
// through, with each pixel from one of them. The number of the earlier of the
// two frames, or -1.
const int dosbox_band_rows = 50;

bool mixed_row_of(const window_picture& image, const std::vector<uint32_t>& older,
                  const std::vector<uint32_t>& newer, int row)
{
    for (int i = row * frame_width; i < (row + 1) * frame_width; i++)
        if (image.pixels[i] != older[i] && image.pixels[i] != newer[i])
            return false;
    return true;
}

int torn_frame(const window_picture& image)
{
    const auto& frames = loop_frames();
    for (size_t older = 0; older < frames.size(); older++) {
        const std::vector<uint32_t>& newer = frames[(older + 1) % frames.size()];
        bool torn = true;
        for (int band = 0; band < frame_height && torn; band += dosbox_band_rows) {
            int cut_rows = 0;
            for (int row = band; row < band + dosbox_band_rows && torn; row++) {
                if (row_of(image, frames[older], row) || row_of(image, newer, row))
                    continue;
                cut_rows++;
                torn = cut_rows == 1 && mixed_row_of(image, frames[older], newer, row);
            }
        }
        if (torn)
            return (int)older;
    }
    return -1;
}

// For a failure: which frames of the loop each run of rows belongs to.
std::string describe_rows(const window_picture& image)
{
    const auto& frames = loop_frames();
    std::string description, previous;
    for (int row = 0; row <= frame_height; row++) {
        std::string matches;
        for (size_t n = 0; row < frame_height && n < frames.size(); n++)
            if (row_of(image, frames[n], row))
                matches += " " + std::to_string(n);
        if (row == frame_height || matches != previous) {
            if (row > 0)
                description += " to " + std::to_string(row - 1) + ":" + (previous.empty() ? " none" : previous) + ";";
            if (row < frame_height)
                description += " rows " + std::to_string(row);
            previous = matches;
        }
    }
    return description;
}

// The frames' indices in the colours the program gave them: a wrong colour
// makes a row match no frame.
void expect_flag_picture(const window_picture& image)
{
    ASSERT_EQ(image.width, frame_width);
    ASSERT_EQ(image.height, frame_height);
    EXPECT_NE(torn_frame(image), -1) << "a picture made of no two consecutive frames of the loop:"
                                     << describe_rows(image);
}

void expect_blank_text_screen(const dos_state& state)
{
    EXPECT_EQ(state.video_mode, 0x03);
    for (int row = 0; row < text_rows; row++)
        EXPECT_EQ(state.screen[row], std::string(text_columns, ' ')) << "row " << row;
}

class DosboxTest : public ::testing::Test {
protected:
    x_server x{640, 480};
};

// Whatever flag.bmp holds, or none at all, the picture is the same; the
// program's own file reads meet the end of the file in each way.
struct flag_file_case {
    const char* name;
    bool present;
    size_t length;
};

void PrintTo(const flag_file_case& file, std::ostream* out)
{
    *out << file.name;
}

class DosboxPictureTest : public DosboxTest, public ::testing::WithParamInterface<flag_file_case> {};

TEST_P(DosboxPictureTest, ScreenshotsAtUnevenIntervalsShowTheLoopMoving)
{
    dosbox_session dosbox(x, "", GetParam().present, GetParam().length);
    // The first may show the first frame over the black screen before it.
    dosbox.first_frame();
    std::vector<window_picture> shots;
    for (int pause_ms : {40, 170, 90, 260, 130, 20}) {
        usleep(pause_ms * 1000);
        shots.push_back(dosbox.picture());
    }
    bool moving = false;
    for (const window_picture& shot : shots) {
        expect_flag_picture(shot);
        moving = moving || shot.pixels != shots[0].pixels;
    }
    EXPECT_TRUE(moving) << "every screenshot shows the same picture";
}

// The whole file; none; its headers alone, so that the read finds the end at
// once; one byte short of the image, so that it ends in the middle.
INSTANTIATE_TEST_SUITE_P(FlagFile, DosboxPictureTest,
                         ::testing::Values(flag_file_case{"Whole", true, std::string::npos},
                                           flag_file_case{"Missing", false, 0}, flag_file_case{"HeadersOnly", true, 54},
                                           flag_file_case{"OneByteShort", true, 54 + 200 * 120 + 1024 - 1}),
                         [](const ::testing::TestParamInfo<flag_file_case>& info) { return info.param.name; });

struct key_case {
    const char* name;
    const char* key;  // as xdotool names it
};

void PrintTo(const key_case& keys, std::ostream* out)
{
    *out << keys.key;
}

class DosboxKeyTest : public DosboxTest, public ::testing::WithParamInterface<key_case> {};

// The key and a second one right behind it: the run takes exactly the first
// whole keystroke, leaves the second waiting, and ends in text mode.
TEST_P(DosboxKeyTest, TakesOneKeystrokeAndEndsInTextMode)
{
    dosbox_session dosbox(x);
    dosbox.first_frame();
    // The keyboard goes to the window under the pointer.
    process_result typed = run_process(
        {"xdotool", "mousemove", "--sync", "160", "100", "key", "--delay", "0", GetParam().key, "y"},
        {x.display_variable()});
    ASSERT_TRUE(typed.exited_with(0)) << typed.err;
    ASSERT_TRUE(dosbox.wait_for_exit(60000)) << "DOSBox still running a minute after the key";

    EXPECT_EQ(dosbox.exit_status(), "zero");
    dos_state state = dosbox.state();
    expect_blank_text_screen(state);
    EXPECT_TRUE(state.keystroke_waiting);
    EXPECT_EQ(state.keystroke & 0xFF, 'y');
}

INSTANTIATE_TEST_SUITE_P(Keys, DosboxKeyTest,
                         ::testing::Values(key_case{"Letter", "x"}, key_case{"Escape", "Escape"},
                                           key_case{"FunctionKey", "F1"}),
                         [](const ::testing::TestParamInfo<key_case>& info) { return info.param.name; });

// With conventional memory taken by a resident program, the program's own
// 64 KB still fit but the frame buffer does not.
TEST_F(DosboxTest, NoMemoryForTheFrameBufferGivesTheMessageAndStatusOne)
{
    dosbox_session dosbox(x, "HOG.COM");
    ASSERT_TRUE(dosbox.wait_for_exit(60000)) << "DOSBox still running after a minute";

    EXPECT_EQ(dosbox.exit_status(), "one");
    dos_state state = dosbox.state();
    EXPECT_EQ(state.video_mode, 0x03);
    std::string message = "flag: not enough memory for the frame buffer";
    EXPECT_EQ(state.screen[0], message + std::string(text_columns - message.size(), ' '));
    for (int row = 1; row < text_rows; row++)
        EXPECT_EQ(state.screen[row], std::string(text_columns, ' ')) << "row " << row;
    EXPECT_FALSE(state.keystroke_waiting);
}

// Under 64 KB free the program's own segment does not fit: before anything is
// drawn, the same message and status 1, the screen left in text mode.
class DosboxLowMemoryTest : public DosboxTest, public ::testing::WithParamInterface<int> {};

TEST_P(DosboxLowMemoryTest, GivesTheMessageAndStatusOneInTextMode)
{
    dosbox_session dosbox(x, "HOG.COM " + std::to_string(GetParam()));
    ASSERT_TRUE(dosbox.wait_for_exit(60000)) << "DOSBox still running after a minute";

    EXPECT_EQ(dosbox.exit_status(), "one");
    dos_state state = dosbox.state();
    EXPECT_EQ(state.video_mode, 0x03);
    std::string message = "flag: not enough memory for the frame buffer";
    EXPECT_TRUE(std::any_of(state.screen.begin(), state.screen.end(),
                            [&](const std::string& row) { return row.compare(0, message.size(), message) == 0; }))
        << "no row begins with the message";
    EXPECT_FALSE(state.keystroke_waiting);
}

INSTANTIATE_TEST_SUITE_P(FreeKilobytes, DosboxLowMemoryTest, ::testing::Values(62, 46, 31, 14, 6),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "KB"; });

}  // namespace
