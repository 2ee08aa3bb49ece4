// The picture in the terminal's own pixels: which protocol each environment
// gets, and every frame of the program's real stream, decoded by the tests'
// own decoders, against the waving flag's model at that size.
#include <math.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/enlargement.h"
#include "support/listed_environment.h"
#include "support/process.h"
#include "support/pty_session.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"
#include "support/terminal_images.h"
#include "terminal/kitty_encoder.h"
#include "terminal/sixel_encoder.h"
#include "terminal/terminal_guess.h"

namespace {

struct choice_case {
    std::vector<std::string> environment;  // NAME=value
    graphics_protocol expected;
};

const choice_case choices[] = {
    {{}, graphics_protocol::cells},
    {{"TERM=xterm-256color"}, graphics_protocol::cells},
    // A default xterm draws no sixel images, and nothing in its environment
    // tells one started as a VT340.
    {{"TERM=xterm", "XTERM_VERSION=XTerm(379)"}, graphics_protocol::cells},
    {{"TERM=xterm-kitty"}, graphics_protocol::kitty},
    {{"TERM=xterm-256color", "KITTY_WINDOW_ID=3"}, graphics_protocol::kitty},
    {{"TERM=xterm-256color", "KITTY_WINDOW_ID="}, graphics_protocol::cells},
    {{"TERM=xterm-ghostty"}, graphics_protocol::kitty},
    {{"TERM=foot"}, graphics_protocol::sixel},
    {{"TERM=foot-extra"}, graphics_protocol::sixel},
    {{"TERM=mlterm"}, graphics_protocol::sixel},
    {{"TERM=mlterm-256color"}, graphics_protocol::sixel},
    {{"TERM=contour"}, graphics_protocol::sixel},
    {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, graphics_protocol::sixel},
    // tmux and screen pass no images on by default, whatever the terminal
    // outside them draws.
    {{"TERM=tmux-256color", "KITTY_WINDOW_ID=3"}, graphics_protocol::cells},
    {{"TERM=screen-256color", "TMUX=/tmp/tmux-0/default,1,0", "KITTY_WINDOW_ID=3"}, graphics_protocol::cells},
    {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, graphics_protocol::cells},
    {{"TERM=foot", "STY=1234.pts-0.host"}, graphics_protocol::cells},
    {{"TERM=screen.xterm-256color", "TERM_PROGRAM=WezTerm"}, graphics_protocol::cells},
};

TEST(GraphicsChoiceTest, EnvironmentsGiveTheirProtocols)
{
    for (const choice_case& c : choices) {
        SCOPED_TRACE(described(c.environment));
        list_environment(c.environment);
        EXPECT_EQ((int)graphics_from_environment(listed_variable), (int)c.expected);
    }
}

// A terminal's size, and where the 4:3 picture falls in it, worked out by
// hand: the largest 4:3 rectangle, centred.
struct size_case {
    int columns, rows, width_pixels, height_pixels;
    int x, y, width, height;
};

const size_case sizes[] = {
    {80, 24, 640, 480, 0, 0, 640, 480},
    {160, 48, 1280, 960, 0, 0, 1280, 960},
    {100, 24, 800, 480, 80, 0, 640, 480},   // black left and right
    {80, 25, 640, 500, 0, 10, 640, 480},    // black above and below, off the sixel bands
    {101, 31, 707, 403, 85, 0, 537, 403},   // 7 x 13 cells, odd sizes
};

std::string describe(const size_case& s)
{
    return std::to_string(s.width_pixels) + " x " + std::to_string(s.height_pixels) + " pixels";
}

// The palette index that picture pixel (x, y) of frame n shows.
struct expected_picture {
    std::vector<uint8_t> frame;
    const size_case& size;
    int index(int x, int y) const
    {
        return frame[(size_t)source_under(y, size.height, 200) * 320 + source_under(x, size.width, 320)];
    }
};

// The program's stream until `frames` frames are whole, then a key.
std::vector<std::string> recorded_frames(const std::string& protocol, const size_case& s, int frames)
{
    pty_session session({FLAG_BINARY, "--graphics=" + protocol}, {"FLAG_DISPLAY=terminal"}, ASSETS_DIR, s.columns,
                        s.rows, "", pty_session::streams::redirected, s.width_pixels, s.height_pixels);
    std::vector<std::string> recorded;
    wait_until([&] { return (int)(recorded = split_frames(session.output())).size() >= frames; });
    session.type("q");
    EXPECT_TRUE(session.wait_for_exit(patient_milliseconds));
    EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
    EXPECT_EQ(session.standard_error(), "");
    recorded.resize(std::min((int)recorded.size(), frames));
    return recorded;
}

int percentage(int level)
{
    return (int)lround(level * 100.0 / 63);
}

TEST(TerminalImageTest, EverySixelFrameIsTheWindowsPictureInPaletteIndices)
{
    for (const size_case& s : sizes) {
        SCOPED_TRACE(describe(s));
        std::vector<std::string> frames = recorded_frames("sixel", s, 12);
        ASSERT_EQ(frames.size(), 12u);
        for (int n = 0; n < 12; n++) {
            SCOPED_TRACE("frame " + std::to_string(n));
            // Drawn from the screen's top left without scrolling it: DECSDM,
            // set with the first frame and never unset.
            if (n == 0) {
                EXPECT_NE(frames[n].find("\x1b[?80h"), std::string::npos);
            }
            EXPECT_EQ(frames[n].find("\x1b[?80l"), std::string::npos);
            sixel_image image = decode_sixel(frames[n]);
            ASSERT_EQ(image.problem, "");
            EXPECT_EQ(image.declared_width, s.x + s.width);
            EXPECT_EQ(image.declared_height, s.y + s.height);
            ASSERT_EQ(image.width, s.x + s.width);
            ASSERT_EQ(image.height, s.y + s.height);
            expected_picture expected{reference_frame(loop_phases[n]), s};
            std::vector<bool> used(256);
            int wrong = 0;
            for (int y = 0; y < image.height; y++)
                for (int x = 0; x < image.width; x++) {
                    bool inside = x >= s.x && y >= s.y;
                    int want = inside ? expected.index(x - s.x, y - s.y) : -1;
                    if (inside)
                        used[want] = true;
                    if (image.at(x, y) != want && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " shows " << image.at(x, y) << ", not " << want;
                }
            EXPECT_EQ(wrong, 0);
            // The frame's own colours, and only those, each 0-63 level as the
            // nearest percentage.
            for (int index = 0; index < 256; index++) {
                if (!used[index]) {
                    EXPECT_EQ(image.colours.count(index), 0u) << index;
                    continue;
                }
                rest_colour dac = reference_dac((uint8_t)index);
                sixel_colour want = {percentage(dac.red), percentage(dac.green), percentage(dac.blue)};
                EXPECT_TRUE(image.colours.count(index) && image.colours[index] == want) << index;
            }
        }
    }
}

// The control keys of each kitty command in a frame, in order.
std::vector<std::map<std::string, std::string>> kitty_commands(const std::string& frame)
{
    std::vector<std::map<std::string, std::string>> commands;
    const std::regex command("\x1b_G([^;\x1b]*)(;[A-Za-z0-9+/=]*)?\x1b\\\\"), key("([A-Za-z])=([^,]*)");
    for (std::sregex_iterator at(frame.begin(), frame.end(), command), end; at != end; ++at) {
        std::string control = (*at)[1];
        std::map<std::string, std::string> keys;
        for (std::sregex_iterator k(control.begin(), control.end(), key), none; k != none; ++k)
            keys[(*k)[1]] = (*k)[2];
        commands.push_back(keys);
    }
    return commands;
}

// The first twelve frames each sent as an image of its own; from the
// thirteenth the loop repeats, and each frame shows again the image sent
// twelve frames before, with nothing sent. Each frame takes the placement of
// the one before off the screen, keeping its image.
TEST(TerminalImageTest, EveryKittyFrameIsTheWindowsPictureInPlace)
{
    for (const size_case& s : sizes) {
        SCOPED_TRACE(describe(s));
        std::vector<std::string> frames = recorded_frames("kitty", s, 25);
        ASSERT_EQ(frames.size(), 25u);
        int cell_width = s.width_pixels / s.columns, cell_height = s.height_pixels / s.rows;
        std::vector<std::string> ids;
        for (int n = 0; n < 25; n++) {
            SCOPED_TRACE("frame " + std::to_string(n));
            const std::string& frame = frames[n];
            auto commands = kitty_commands(frame);
            ASSERT_FALSE(commands.empty());
            std::map<std::string, std::string>& shown = commands[0];
            // One placement, shown with no reply and the cursor left where it
            // is.
            EXPECT_EQ(shown["p"], "1");
            EXPECT_EQ(shown["q"], "2");
            EXPECT_EQ(shown["C"], "1");
            ids.push_back(shown["i"]);
            // At the cursor, placed just before, and the offset into its cell.
            size_t move = frame.rfind("\x1b[", frame.find("\x1b_G"));
            int row = 0, column = 0;
            ASSERT_EQ(sscanf(frame.c_str() + move, "\x1b[%d;%dH", &row, &column), 2);
            EXPECT_EQ((column - 1) * cell_width + std::stoi(shown["X"]), s.x);
            EXPECT_EQ((row - 1) * cell_height + std::stoi(shown["Y"]), s.y);
            EXPECT_LT(std::stoi(shown["X"]), cell_width);
            EXPECT_LT(std::stoi(shown["Y"]), cell_height);
            if (n > 0) {
                const std::map<std::string, std::string> removal = {
                    {"a", "d"}, {"d", "i"}, {"i", ids[n - 1]}, {"q", "2"}};
                EXPECT_EQ(commands.back(), removal);
            }
            if (n >= 12) {
                EXPECT_EQ(shown["a"], "p");
                EXPECT_EQ(shown["i"], ids[n - 12]);
                EXPECT_EQ(commands.size(), 2u);
                EXPECT_EQ(frame.find(';', frame.find("\x1b_G")), std::string::npos) << "pixels sent again";
                continue;
            }
            EXPECT_EQ(std::count(ids.begin(), ids.end(), ids[n]), 1) << "id " << ids[n] << " sent twice";
            EXPECT_GE(std::stoi(ids[n]), 1);
            EXPECT_LE(std::stoi(ids[n]), kitty_stored_images);
            kitty_image image = decode_kitty(frame);
            ASSERT_EQ(image.problem, "");
            EXPECT_EQ(image.keys["a"], "T");
            ASSERT_EQ(image.width, s.width);
            ASSERT_EQ(image.height, s.height);
            expected_picture expected{reference_frame(loop_phases[n]), s};
            int wrong = 0;
            for (int y = 0; y < s.height; y++)
                for (int x = 0; x < s.width; x++) {
                    uint32_t want = reference_rgb((uint8_t)expected.index(x, y));
                    uint32_t got = image.pixels[(size_t)y * s.width + x];
                    if (got != want && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << got << ", not " << want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The images kept in the terminal take at most 96 MB of its memory at four
// bytes a pixel: at 2560 x 1920, 19,660,800 bytes an image, five of them, too
// few for the loop, and every frame is sent.
TEST(TerminalImageTest, KittyKeepsNoMoreImagesThanTheTerminalsMemoryAllows)
{
    std::vector<std::string> frames = recorded_frames("kitty", {320, 120, 2560, 1920, 0, 0, 2560, 1920}, 14);
    ASSERT_EQ(frames.size(), 14u);
    for (int n = 0; n < 14; n++) {
        SCOPED_TRACE("frame " + std::to_string(n));
        auto commands = kitty_commands(frames[n]);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands[0]["a"], "T");
        int id = std::stoi(commands[0]["i"]);
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 5);
    }
}

// The end of a run with images: the image removed and the modes put back
// before the alternate screen is left.
TEST(TerminalImageTest, TheEndTakesTheImageAway)
{
    struct ending {
        const char* protocol;
        const char* removal;
    };
    for (const ending& e : {ending{"kitty", "\x1b_Ga=d,d=I,i=1"}, ending{"sixel", "\x1b[?80l"}}) {
        SCOPED_TRACE(e.protocol);
        pty_session session({FLAG_BINARY, std::string("--graphics=") + e.protocol}, {"FLAG_DISPLAY=terminal"},
                            ASSETS_DIR, 80, 24, "", pty_session::streams::redirected, 640, 480);
        ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, patient_milliseconds));
        session.type("q");
        ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
        ASSERT_TRUE(session.wait_for_output("\x1b[?1049l", 0, patient_milliseconds));
        std::string written = session.output();
        size_t last_frame = written.rfind("\x1b[?2026l"), removal = written.find(e.removal, last_frame);
        EXPECT_NE(removal, std::string::npos);
        EXPECT_LT(removal, written.find("\x1b[?1049l", last_frame));
    }
}

// A resize: the screen cleared, and the picture at the new size and place.
TEST(TerminalImageTest, ResizedTheNextFramesFitTheNewSize)
{
    pty_session session({FLAG_BINARY, "--graphics=kitty"}, {"FLAG_DISPLAY=terminal"}, ASSETS_DIR, 80, 24, "",
                        pty_session::streams::redirected, 640, 480);
    ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, patient_milliseconds));
    size_t resized_at = session.output().size();
    session.resize(100, 24, 800, 480);
    // The frames written before the resize was seen are the old size; the
    // first after it clears the screen, and it and those after it are
    // 640 x 480 at pixel 80 of 800.
    std::vector<std::string> frames;
    size_t cleared = 0;
    wait_until([&] {
        frames = split_frames(session.output().substr(resized_at));
        cleared = 0;
        while (cleared < frames.size() && frames[cleared].find("\x1b[2J") == std::string::npos)
            cleared++;
        return cleared + 3 <= frames.size();
    });
    ASSERT_LE(cleared + 3, frames.size()) << "no frames cleared the screen after the resize";
    session.type("q");
    ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
    for (size_t n = cleared; n < frames.size(); n++) {
        kitty_image image = decode_kitty(frames[n]);
        ASSERT_EQ(image.problem, "");
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 480);
        EXPECT_NE(frames[n].find("\x1b[1;11H"), std::string::npos) << "not at column 11, 80 pixels in";
        EXPECT_EQ(image.key("X"), 0);
        if (n > cleared) {
            EXPECT_EQ(frames[n].find("\x1b[2J"), std::string::npos);
        }
    }
}

// Asked for images on a terminal that does not tell its size in pixels: the
// cells, and a word on why.
TEST(TerminalImageTest, WithoutAPixelSizeTheCellsAreShownAndSaidSo)
{
    for (const char* protocol : {"sixel", "kitty"}) {
        SCOPED_TRACE(protocol);
        pty_session session({FLAG_BINARY, std::string("--graphics=") + protocol}, {"FLAG_DISPLAY=terminal"},
                            ASSETS_DIR, 80, 24);
        ASSERT_TRUE(session.wait_for_output("\x1b[?2026l", 0, patient_milliseconds));
        session.type("q");
        ASSERT_TRUE(session.wait_for_exit(patient_milliseconds));
        EXPECT_TRUE(WIFEXITED(session.wait_status()) && WEXITSTATUS(session.wait_status()) == 0);
        std::string written = session.output();
        EXPECT_EQ(written.find("\x1bP"), std::string::npos);
        EXPECT_EQ(written.find("\x1b_G"), std::string::npos);
        EXPECT_NE(written.find("\xE2\x96\x80"), std::string::npos) << "no half blocks";
        EXPECT_EQ(session.standard_error(), "flag: the terminal does not tell its size in pixels; showing cells\n");
    }
}

// The bytes of a few pixels, worked out by hand from the sixel definition:
// DCS 9;1;0 q (square pixels, those not drawn left as they are), the raster
// attributes "1;1;width;height with the rows and columns above and left of the
// picture counted in, each colour used as #index;2;red;green;blue in
// percentages, then bands of six rows: each colour's sixels ('?' + the bits of
// its rows) from its first column, runs of four or more as !count, and bands
// parted by -. Colours come in the order of their first column, the first of
// equals the first to appear in the band; a colour that starts at or after the
// column where the last one ended follows it after a skip of the columns
// between, the others wait for the next sweep, after $.
TEST(TerminalImageBytesTest, AFewPixelsAsOneSixelImage)
{
    colour_table colours = {};
    colours.entries[5] = {63, 0, 0};   // 100%, 0%, 0%
    colours.entries[9] = {21, 42, 63}; // 33.3%, 66.7%, 100%
    colours.entries[200] = {1, 32, 62};  // 1.6%, 50.8%, 98.4%
    colours.version = 1;
    const uint8_t picture[7][5] = {
        {5, 5, 5, 5, 5},
        {5, 9, 9, 5, 5},
        {5, 5, 5, 5, 5},
        {200, 200, 200, 200, 200},
        {9, 9, 9, 9, 9},
        {9, 9, 9, 9, 9},
        {0, 0, 5, 0, 0},
    };
    // One column and two rows in: the first band holds the picture's rows 0
    // to 3 as its bits 4, 8, 16 and 32, 200 before 9 as it starts further
    // left; the second its rows 4 to 6 as 1, 2, 4. Every colour overlaps the
    // last, so each takes a sweep of its own.
    const std::string expected = "\x1bP9;1;0q\"1;1;6;9"
                                 "#0;2;0;0;0#5;2;100;0;0#9;2;33;67;100#200;2;2;51;98"
                                 "#5?[SS[[$#200?!5_$#9??GG"
                                 "-#9?!5B$#0?CC?CC$#5???C"
                                 "\x1b\\";
    // Twice, as a frame after another, with nothing left over from the first.
    for (int frame = 0; frame < 2; frame++) {
        std::string out;
        append_sixel_image(out, &picture[0][0], 5, 7, 1, 2, colours);
        EXPECT_EQ(out, expected) << "frame " << frame;
    }
}

// Two rows, one column in: 4 spans the row and takes the first sweep; 3 and 8
// both fit in the second, 8 one column after 3 ends.
TEST(TerminalImageBytesTest, ColoursThatDoNotOverlapShareASweep)
{
    colour_table colours = {};
    colours.entries[3] = {63, 63, 63};
    colours.entries[8] = {63, 0, 0};
    colours.version = 1;
    const uint8_t picture[2][6] = {
        {4, 4, 4, 4, 4, 4},
        {4, 4, 3, 3, 4, 8},
    };
    const std::string expected = "\x1bP9;1;0q\"1;1;7;2"
                                 "#3;2;100;100;100#4;2;0;0;0#8;2;100;0;0"
                                 "#4?BB@@B@$#3???AA#8?A"
                                 "\x1b\\";
    std::string out;
    append_sixel_image(out, &picture[0][0], 6, 2, 1, 0, colours);
    EXPECT_EQ(out, expected);
}

// kitty's graphics protocol: APC G control keys ; base64 payload ST, at most
// 4096 bytes of payload a chunk, m=1 on every chunk but the last; the keys of
// the first chunk say what the image is. The pixels are checked once decoded
// from the PNG, not as compressed bytes, and each picture is the first of its size that the
// encoder is given, so it is sent whole.
TEST(TerminalImageBytesTest, AFewPixelsAsOneKittyImage)
{
    const std::regex chunk("\x1b_G([^;\x1b]*);([A-Za-z0-9+/=]*)\x1b\\\\");
    auto chunks_of = [&](const std::string& out) {
        std::vector<std::pair<std::string, std::string>> found;
        std::string rest;
        for (std::sregex_iterator at(out.begin(), out.end(), chunk), end; at != end; ++at) {
            rest += at->prefix();
            found.push_back({(*at)[1], (*at)[2]});
        }
        EXPECT_EQ(rest, "") << "bytes between the chunks";
        return found;
    };

    colour_table colours = {};
    colours.entries[7] = {63, 31, 1};     // v x 255 / 63 = 255, 125.48, 4.05: ff 7d 04
    colours.entries[130] = {10, 20, 62};  // 40.48, 80.95, 250.95: 28 51 fb
    colours.version = 1;
    const uint8_t picture[2][3] = {{7, 130, 0}, {0, 7, 130}};
    std::string out;
    append_kitty_image(out, 1, &picture[0][0], 3, 2, 4, 7, colours);
    auto chunks = chunks_of(out);
    ASSERT_EQ(chunks.size(), 1u) << out;
    std::map<std::string, std::string> keys;
    std::regex key("([A-Za-z])=([^,]*)");
    for (std::sregex_iterator at(chunks[0].first.begin(), chunks[0].first.end(), key), end; at != end; ++at)
        keys[(*at)[1]] = (*at)[2];
    const std::map<std::string, std::string> expected_keys = {
        {"a", "T"}, {"f", "100"}, {"i", "1"}, {"p", "1"}, {"C", "1"},
        {"q", "2"}, {"X", "4"},   {"Y", "7"}, {"m", "0"}};
    EXPECT_EQ(keys, expected_keys);
    kitty_image image = decode_kitty(out);
    ASSERT_EQ(image.problem, "");
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xff7d04, 0x2851fb, 0, 0, 0xff7d04, 0x2851fb}));

    // A picture too large for one chunk: full chunks of whole base64 groups,
    // and the keys only on the first.
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (uint8_t)(seed >> 16);
    };
    for (rest_colour& c : colours.entries)
        c = {(uint8_t)(next() % 64), (uint8_t)(next() % 64), (uint8_t)(next() % 64)};
    colours.version = 2;
    std::vector<uint8_t> noise(128 * 96);
    for (uint8_t& index : noise)
        index = next();
    out.clear();
    append_kitty_image(out, 1, noise.data(), 128, 96, 0, 0, colours);
    chunks = chunks_of(out);
    ASSERT_GE(chunks.size(), 2u);
    for (size_t n = 1; n < chunks.size(); n++) {
        EXPECT_EQ(chunks[n - 1].second.size(), 4096u) << "chunk " << n;
        EXPECT_EQ(chunks[n].first, n + 1 < chunks.size() ? "q=2,m=1" : "q=2,m=0") << "chunk " << n + 1;
    }
    EXPECT_NE(chunks[0].first.find("m=1"), std::string::npos);
    image = decode_kitty(out);
    ASSERT_EQ(image.problem, "");
    ASSERT_EQ(image.pixels.size(), noise.size());
    for (size_t p = 0; p < noise.size(); p++) {
        const rest_colour& c = colours.entries[noise[p]];
        uint32_t want = (uint32_t)reference_8bit(c.red) << 16 | reference_8bit(c.green) << 8 | reference_8bit(c.blue);
        ASSERT_EQ(image.pixels[p], want) << "pixel " << p;
    }
}

}  // namespace
