// FLAG.COM in DOSBox on a private X server: the picture in DOSBox's own
// screenshots, the key that ends the run, and the far allocation failing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/png_file.h"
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

std::vector<std::string> file_names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(listing);
    }
    return names;
}

// One DOSBox session: a folder mounted as C: holding the program, flag.bmp
// and the test's own tools, and an [autoexec] that runs `before` (if any),
// FLAG.COM, records its exit status and what it left behind, and exits.
class dosbox_session {
public:
    // flag.bmp, where present, is the first `flag_file_length` bytes of
    // assets/flag.bmp.
    dosbox_session(x_server& x, const std::string& before = "", bool flag_file_present = true,
                   size_t flag_file_length = std::string::npos)
        : x_(x)
    {
        drive_ = folder_.file("drive");
        captures_ = folder_.file("captures");
        mkdir_or_fail(drive_);
        mkdir_or_fail(captures_);
        write_file(drive_ + "/FLAG.COM", read_file(FLAG_COM));
        write_file(drive_ + "/STATE.COM", read_file(DOS_TOOLS "/STATE.COM"));
        write_file(drive_ + "/HOG.COM", read_file(DOS_TOOLS "/HOG.COM"));
        if (flag_file_present)
            write_file(drive_ + "/flag.bmp", read_file(FLAG_ASSET).substr(0, flag_file_length));
        write_file(folder_.file("dosbox.conf"), configuration(before));
        dosbox_ = std::make_unique<background_process>(
            std::vector<std::string>{"dosbox", "-conf", folder_.file("dosbox.conf")},
            std::vector<std::string>{x.display_variable(), "HOME=" + folder_.path(), "SDL_AUDIODRIVER=dummy"});
    }

    // DOSBox's screenshot of the screen as it is now (Ctrl+F5).
    indexed_png screenshot()
    {
        indexed_png image;
        if (!try_screenshot(image, 5000))
            ADD_FAILURE() << "no screenshot within 5 s";
        return image;
    }

    // The first screenshot that shows the graphics mode with something drawn.
    // A key sent while DOSBox's window appears may reach it only in part, so
    // none is sent before the window is there.
    indexed_png first_frame()
    {
        indexed_png image;
        if (!wait_for_window()) {
            ADD_FAILURE() << "no DOSBox window within 10 s";
            return image;
        }
        for (int attempt = 0; attempt < 50; attempt++)
            if (try_screenshot(image, 200) && image.width == frame_width && image.height == frame_height &&
                std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t index) { return index != 0; }))
                return image;
        ADD_FAILURE() << "the flag never showed" << (dosbox_->running() ? "" : "; DOSBox has ended");
        return image;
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
    bool wait_for_window()
    {
        for (int waited = 0; waited < 10000; waited += 50) {
            if (run_process({"xdotool", "search", "--onlyvisible", "--name", "^DOSBox"}, {x_.display_variable()})
                    .exited_with(0))
                return true;
            usleep(50000);
        }
        return false;
    }

    bool try_screenshot(indexed_png& image, int milliseconds)
    {
        size_t taken = file_names(captures_).size();
        x_.press_key("ctrl+F5");
        std::string error;
        for (int waited = 0; waited < milliseconds; waited += 10) {
            std::vector<std::string> names = file_names(captures_);
            if (names.size() > taken &&
                read_indexed_png(captures_ + "/" + *std::max_element(names.begin(), names.end()), image, error))
                return true;
            usleep(10000);
        }
        return false;
    }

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
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"@CAPTURES@", captures_},
                                          {"@CYCLES@", "fixed 25000"},
                                          {"@DRIVE@", drive_},
                                          {"@COMMANDS@", commands}})
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        return text;
    }

    x_server& x_;
    temporary_folder folder_;
    std::string drive_, captures_;
    std::unique_ptr<background_process> dosbox_;
};

// DOSBox widens each 0-63 level to 8 bits by repeating its top bits.
uint8_t dosbox_level(uint8_t level)
{
    return (uint8_t)(level << 2 | level >> 4);
}

const std::vector<std::vector<uint8_t>>& loop_frames()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> made;
        for (int16_t phase : loop_phases)
            made.push_back(reference_frame(phase));
        return made;
    }();
    return frames;
}

bool row_of(const indexed_png& image, const std::vector<uint8_t>& frame, int row)
{
    return std::equal(image.pixels.begin() + row * frame_width, image.pixels.begin() + (row + 1) * frame_width,
                      frame.begin() + row * frame_width);
}

// The copy to video memory does not wait for the retrace, and DOSBox draws the
// screen in four bands of 50 rows, each as video memory holds it at that
// moment. So a screenshot may show the upper part of one frame over the lower
// part of the one before, with the cut anywhere in a band: every row is a row
// of one of two consecutive frames, but for at most one row a band, cut
// through, with each pixel from one of them. The number of the earlier of the
// two frames, or -1.
const int dosbox_band_rows = 50;

bool mixed_row_of(const indexed_png& image, const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer,
                  int row)
{
    for (int i = row * frame_width; i < (row + 1) * frame_width; i++)
        if (image.pixels[i] != older[i] && image.pixels[i] != newer[i])
            return false;
    return true;
}

int torn_frame(const indexed_png& image)
{
    const auto& frames = loop_frames();
    for (size_t older = 0; older < frames.size(); older++) {
        const std::vector<uint8_t>& newer = frames[(older + 1) % frames.size()];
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
std::string describe_rows(const indexed_png& image)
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

void expect_flag_picture(const indexed_png& image)
{
    ASSERT_EQ(image.width, (uint32_t)frame_width);
    ASSERT_EQ(image.height, (uint32_t)frame_height);
    ASSERT_GE(image.palette.size(), 256u);
    for (int index = 0; index < 256; index++) {
        rest_colour dac = reference_dac((uint8_t)index);
        std::array<uint8_t, 3> expected = {dosbox_level(dac.red), dosbox_level(dac.green), dosbox_level(dac.blue)};
        ASSERT_EQ(image.palette[index], expected) << "palette entry " << index;
    }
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
    std::vector<indexed_png> shots;
    for (int pause_ms : {40, 170, 90, 260, 130, 20}) {
        usleep(pause_ms * 1000);
        shots.push_back(dosbox.screenshot());
    }
    bool moving = false;
    for (const indexed_png& shot : shots) {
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
    process_result typed = run_process({"xdotool", "key", "--delay", "0", GetParam().key, "y"}, {x.display_variable()});
    ASSERT_TRUE(typed.exited_with(0)) << typed.err;
    ASSERT_TRUE(dosbox.wait_for_exit(10000)) << "DOSBox still running 10 s after the key";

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
    ASSERT_TRUE(dosbox.wait_for_exit(20000)) << "DOSBox still running after 20 s";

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
    ASSERT_TRUE(dosbox.wait_for_exit(20000)) << "DOSBox still running after 20 s";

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
