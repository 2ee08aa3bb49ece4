// The command line and the environment of the real program: what each asks
// for, what it prints and where, its exit status, and what it then runs.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Starts the real program with chosen arguments and settings and checks its exit status, both
// output streams and the files it leaves. The broad table sorts printed text into the kinds below,
// which expect_printed turns into checks, while a second table compares refusals word for word.
// Table runs each get a temporary folder as working directory, so the relative path out falls
// inside it and frames_in can tell whether a display was opened. The last tests cover a standard
// output that cannot be written and the separate image maker.
enum class printed { nothing, usage, version, one_error_line };

// One run of the program and what must come of it. A case lists only what differs from
// capture_by_default, so an empty environment still means one frame captured into out.
struct command_case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // 2 is for a command line that is refused. 1 is for a bad setting in the environment, or for a
    // request that is well formed but cannot be met, such as a picture that does not exist. The
    // same bad value can thus give either: --frames=abc ends with 2, FLAG_CAPTURE_FRAMES=abc with
    // 1.
    int status;
    printed out, err;
    int frames;  // written into out/ by the capture display; -1: no display was opened
};

// These come first in each run's environment and the case's own settings after them. The cases
// count on the later of two settings for one name: FLAG_CAPTURE_FRAMES=abc must replace the 1
// here, or its run would succeed. A single frame keeps the runs short.
const std::vector<std::string> capture_by_default = {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out",
                                                     "FLAG_CAPTURE_FRAMES=1"};

// Many refused values sit just past a limit: 1000001 frames where 1000000 are allowed, a GIF delay
// of 65536 where the format's 16-bit field ends at 65535, and window id 0x20000000, which needs a
// 30th bit where X ids have 29. Of the sizes, 640x481 is not 4:3, 160x120 is too small and
// 4000x3000 too large. An empty FLAG_CAPTURE_FRAMES gives 12 files, not 1, because it replaces the
// default above and then counts as unset, which leaves the program's own number.
const command_case cases[] = {
    {{"--help"}, {}, 0, printed::usage, printed::nothing, -1},
    {{"-h"}, {}, 0, printed::usage, printed::nothing, -1},
    {{"--frames=3", "--help"}, {}, 0, printed::usage, printed::nothing, -1},
    {{"--version"}, {}, 0, printed::version, printed::nothing, -1},
    {{"-V"}, {}, 0, printed::version, printed::nothing, -1},
    {{"--bogus"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"-x"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--frames=-1"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--frames=abc"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--frames=1000001"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--frames"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--display=foo"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--colors=16"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--dither=bayer"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--dither"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--windowed=yes"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--output="}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--format=jpeg"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--gif-delay=65536"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--gif-delay=-1"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--size=640x481"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--size=160x120"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--size=4000x3000"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--size=640"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--size=x480"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    // A word without an option is a picture to wave, and only one is taken.
    {{"foo"}, {}, 1, printed::nothing, printed::one_error_line, -1},
    {{"foo", "bar"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--image=foo", "bar"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"foo", "--stripes=red,white"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--rate=0"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--rate=71"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_RATE=fast"}, 1, printed::nothing, printed::one_error_line, -1},
    {{"--window-id=0"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--window-id=0x"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--window-id=12ab"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--window-id=0x20000000"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{}, {"XSCREENSAVER_WINDOW=-5"}, 1, printed::nothing, printed::one_error_line, -1},
    {{"--root=1"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    // Values are echoed with their control characters escaped.
    {{"--display=\x1b]2;owned\a\x1b[2J"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--bogus\r\n\x7f"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"-\x1b"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"stray\x1b[H"}, {}, 1, printed::nothing, printed::one_error_line, -1},
    {{"a", "stray\x1b[H"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_DITHER=\x1b[?1049h"}, 1, printed::nothing, printed::one_error_line, -1},
    // The terminal's pixels are the terminal's alone.
    {{"--graphics=sixel", "--display=window"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--graphics=kitty", "--output=out"}, {}, 2, printed::nothing, printed::one_error_line, -1},
    {{"--graphics=auto", "--display=capture"}, {}, 0, printed::nothing, printed::nothing, 1},
    {{}, {"FLAG_GRAPHICS=sixel"}, 0, printed::nothing, printed::nothing, 1},
    // Nor are they shown through tmux or screen: refused before the run.
    {{"--graphics=sixel"}, {"TMUX=/tmp/tmux-0/default,1,0"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_DISPLAY=terminal", "FLAG_GRAPHICS=kitty", "TERM=screen-256color"}, 1, printed::nothing,
     printed::one_error_line, -1},
    // Options override the environment, even a value it would refuse.
    {{"--frames=2"}, {"FLAG_CAPTURE_FRAMES=5"}, 0, printed::nothing, printed::nothing, 2},
    {{"--frames", "3"}, {"FLAG_CAPTURE_FRAMES=abc"}, 0, printed::nothing, printed::nothing, 3},
    {{"--display=capture"}, {"FLAG_DISPLAY=plasma"}, 0, printed::nothing, printed::nothing, 1},
    {{"--output=out", "--frames=0"}, {"FLAG_CAPTURE_DIR=elsewhere"}, 0, printed::nothing, printed::nothing, 0},
    {{"--frames=4", "--frames=2"}, {}, 0, printed::nothing, printed::nothing, 2},
    // A GIF is one file, chosen by its name or by --format; none for no frames.
    {{"--output=out/loop.gif", "--frames=3", "--size=320x240", "--gif-delay=5"}, {}, 0, printed::nothing,
     printed::nothing, 1},
    {{"--format=gif", "--output=out/recording"}, {}, 0, printed::nothing, printed::nothing, 1},
    {{"--format=png", "--frames=2"}, {"FLAG_CAPTURE_FORMAT=gif"}, 0, printed::nothing, printed::nothing, 2},
    {{"--output=out/loop.gif", "--frames=0"}, {}, 0, printed::nothing, printed::nothing, 0},
    {{"--output=out/loop.WebP", "--frames=2"}, {}, 0, printed::nothing, printed::nothing, 1},
    {{"--format=webp", "--output=out/recording", "--frames=2"}, {}, 0, printed::nothing, printed::nothing, 1},
    {{"--format=png", "--output=out/loop.webp", "--frames=2"}, {}, 0, printed::nothing, printed::nothing, 1},
    // Naming the output on the command line asks for the capture display.
    {{"--output=out/loop.gif"}, {"FLAG_DISPLAY"}, 0, printed::nothing, printed::nothing, 1},
    {{"--format=png", "--frames=2"}, {"FLAG_DISPLAY=window"}, 0, printed::nothing, printed::nothing, 2},
    // A bad setting in the environment is status 1, as a display that cannot
    // be opened; an empty one counts as unset.
    {{}, {"FLAG_CAPTURE_FRAMES=abc"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FRAMES=-1"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FRAMES=+3"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FRAMES= 5"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FRAMES=12x"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FRAMES=1000001"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FRAMES=99999999999999999999"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_WINDOWED=yes"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_COLORS=16"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_CAPTURE_FORMAT=bmp"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_GIF_DELAY=fast"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_GIF_SIZE=640x400"}, 1, printed::nothing, printed::one_error_line, -1},
    {{}, {"FLAG_DITHER=yes"}, 1, printed::nothing, printed::one_error_line, -1},
    {{"--dither=none"}, {"FLAG_DITHER=yes"}, 0, printed::nothing, printed::nothing, 1},
    {{}, {"FLAG_DITHER="}, 0, printed::nothing, printed::nothing, 1},
    {{}, {"FLAG_CAPTURE_FRAMES="}, 0, printed::nothing, printed::nothing, 12},
    {{}, {"FLAG_COLORS=", "FLAG_WINDOWED=", "FLAG_CAPTURE_DIR=out"}, 0, printed::nothing, printed::nothing, 1},
    // Settings that another display uses are accepted and change nothing here.
    {{"--colors=24bit", "--windowed"}, {"FLAG_COLORS=256", "FLAG_WINDOWED=1"}, 0, printed::nothing, printed::nothing, 1},
    {{"--size=1024x768", "--gif-delay=9"}, {}, 0, printed::nothing, printed::nothing, 1},
};

// Names a case in the failure trace much as it would be typed, for example: flag '--frames=2' with
// FLAG_CAPTURE_FRAMES=5. The defaults that the loop adds are not shown, so add them when repeating
// a run by hand.
std::string describe(const command_case& c)
{
    std::string text = "flag";
    for (const std::string& a : c.arguments)
        text += " '" + a + "'";
    for (const std::string& e : c.environment)
        text += " with " + e;
    return text;
}

// Used for standard output and standard error alike. The checks are EXPECTs, so a mismatch is
// recorded and the caller goes on to its remaining checks.
void expect_printed(const std::string& text, printed kind)
{
    switch (kind) {
    case printed::nothing:
        EXPECT_EQ(text, "");
        break;
    case printed::usage:
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with the usage line. The same idiom checks the prefixes further down.
        EXPECT_EQ(text.rfind("Usage: flag [OPTION]... [FILE]\n", 0), 0u) << text;
        // The names ending in "=" are looked for with the sign, so the help must show that these
        // options take a value. An option added to the program is checked here only once it is
        // added to this list.
        for (const char* option : {"--display=", "--windowed", "--colors=", "--dither=", "--graphics=", "--frames=", "--output=",
                                   "--format=", "--gif-delay=", "--size=", "--help", "--version"})
            EXPECT_NE(text.find(option), std::string::npos) << option;
        break;
    case printed::version:
        // FLAG_VERSION is a string literal that the compiler joins to its neighbours, so it must
        // be defined with its quotes.
        EXPECT_EQ(text, "flag " FLAG_VERSION "\n");
        break;
    case printed::one_error_line:
        // Exactly one line end, so neither a second message nor a line break echoed from a bad
        // value gets through.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.rfind("flag: ", 0), 0u) << text;
        // The range stops before the last character, which is the message's own line end. Where
        // char is signed, bytes from 0x80 up are negative, 0xc3 being -61 for example; without c
        // >= 0 they would count as below 0x20 and accented letters would fail. Tabs do count as
        // control characters here.
        EXPECT_TRUE(std::none_of(text.begin(), text.end() - 1, [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }))
            << "a control character reaches the terminal";
        break;
    }
}

// Counts the entries directly inside the folder, whatever they are and without going deeper. An
// animation is therefore 1 however many frames it holds, and a subfolder is 1 as well.
int frames_in(const std::string& folder)
{
    // A missing folder is kept apart from an empty one: -1 says the run never made out, while 0 is
    // what --frames=0 must give, where the folder is made but nothing is written into it.
    if (!fs::is_directory(folder))
        return -1;
    return (int)std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Takes each case through the same steps: a new folder, the arguments after the program's path,
// the defaults followed by the case's settings, then the run and its checks. Nothing stops at the
// first mismatch, so one pass reports every case that fails.
TEST(CommandLineTest, EachRequestPrintsAndRunsWhatItShould)
{
    for (const command_case& c : cases) {
        SCOPED_TRACE(describe(c));
        // Made anew for each case, since files left in out by an earlier run would be counted as
        // this one's.
        temporary_folder folder;
        std::vector<std::string> argv = {FLAG_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> environment = capture_by_default;
        // Must follow the defaults, since the order decides which of two settings for the same
        // name counts.
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        process_result run = run_process(argv, environment, folder.path());
        EXPECT_TRUE(run.exited_with(c.status)) << run.err;
        expect_printed(run.out, c.out);
        expect_printed(run.err, c.err);
        // A refused command line must point to the help. Status 1 is left out because a bad
        // environment setting is reported without that hint.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        }
        // For refusals this expects -1, so a run that prints the right error but has already begun
        // to capture still fails.
        EXPECT_EQ(frames_in(folder.file("out")), c.frames);
    }
}

// Compares whole messages, where the table above checks only their shape. Changing the wording of
// a refusal in the program means changing it here too.
TEST(CommandLineTest, RefusalsNameTheSettingTheValueAndWhatItMustBe)
{
    struct refusal {
        std::vector<std::string> arguments, environment;
        std::string message;
    };
    // A refused option value is named by its option and the message ends with the hint at --help;
    // a refused variable is named by its own name, without the hint. Control bytes are expected as
    // octal escapes: 0xc2 0x9b becomes \302\233, and the escape byte 0x1b becomes \033. The
    // literals are split after \x9b because a hex escape takes in every hex digit that follows, so
    // the 3 and 1 of "31m" would become part of it.
    const refusal refusals[] = {
        {{}, {"FLAG_DISPLAY=plasma"}, "flag: FLAG_DISPLAY must be window, terminal or capture, not \"plasma\"\n"},
        {{"--dither=x"}, {}, "flag: --dither must be ordered or none, not \"x\" (see flag --help)\n"},
        {{"--graphics=iterm"}, {}, "flag: --graphics must be auto, cells, sixel or kitty, not \"iterm\" (see flag --help)\n"},
        {{}, {"FLAG_GRAPHICS=Sixel"}, "flag: FLAG_GRAPHICS must be auto, cells, sixel or kitty, not \"Sixel\"\n"},
        {{"--frames=12x"}, {}, "flag: --frames must be a whole number from 0 to 1000000, not \"12x\" (see flag --help)\n"},
        {{}, {"FLAG_WINDOWED=2"}, "flag: FLAG_WINDOWED must be 0 or 1, not \"2\"\n"},
        {{"--colors=\x1b[0m\\"}, {}, "flag: --colors must be truecolor, 24bit or 256, not \"\\033[0m\\\\\" (see flag --help)\n"},
        {{"--size=x\ty"}, {}, "flag: --size must be a 4:3 size from 320x240 to 3200x2400, such as 640x480, not \"x\\ty\" (see flag --help)\n"},
        {{"--output="}, {}, "flag: --output needs a folder or a file ending in .gif, .webp or .png (see flag --help)\n"},
        {{"--windowed=1"}, {}, "flag: option '--windowed' takes no value (see flag --help)\n"},
        {{"--background=#12345"}, {},
         "flag: --background must be a colour name (black, white, red, ...), #rrggbb or none, not \"#12345\" (see "
         "flag --help)\n"},
        {{}, {"FLAG_BACKGROUND=clear"},
         "flag: FLAG_BACKGROUND must be a colour name (black, white, red, ...), #rrggbb or none, not \"clear\"\n"},
        {{"--fit=fill"}, {}, "flag: --fit must be own or stretch, not \"fill\" (see flag --help)\n"},
        {{"--format=webp", "--frames=10001"}, {}, "flag: a WebP holds at most 10000 frames, not 10001\n"},
        {{"--frames"}, {}, "flag: option \"--frames\" needs a value (see flag --help)\n"},
        // An unknown option is named as it was written, whatever came before it.
        {{"--windowed", "-fps"}, {}, "flag: unknown option \"-fps\" (see flag --help)\n"},
        {{"--rate=5", "-fps"}, {}, "flag: unknown option \"-fps\" (see flag --help)\n"},
        {{"-x", "--windowed"}, {}, "flag: unknown option \"-x\" (see flag --help)\n"},
        {{"picture.png", "-fps"}, {}, "flag: unknown option \"-fps\" (see flag --help)\n"},
        {{"--help=1"}, {}, "flag: option '--help' takes no value (see flag --help)\n"},
        {{"one", "odd\x01"},
         {},
         "flag: unexpected argument \"odd\\001\": one picture is shown at a time (see flag --help)\n"},
        {{"--graphics=sixel", "--display=window"}, {},
         "flag: --graphics=sixel is for the terminal display, not --display=window (see flag --help)\n"},
        {{"--graphics=sixel"}, {"TMUX=/tmp/tmux-0/default,1,0"},
         "flag: --graphics=sixel cannot be shown through tmux, which passes no images on; --graphics=cells draws the "
         "flag there\n"},
        {{}, {"FLAG_DISPLAY=terminal", "FLAG_GRAPHICS=kitty", "STY=1234.pts-0.host"},
         "flag: FLAG_GRAPHICS=kitty cannot be shown through screen, which passes no images on; --graphics=cells draws "
         "the flag there\n"},
        // C1 controls as UTF-8 and as the single bytes an 8-bit terminal
        // reads them from; other characters as they are.
        {{"--colors=\xc2\x9b" "31m\x9b" "1m\xc3\xa9\xe2\x82\xac\xa0"}, {},
         "flag: --colors must be truecolor, 24bit or 256, not \"\\302\\23331m\\2331m\xc3\xa9\xe2\x82\xac\xa0\" (see flag "
         "--help)\n"},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        temporary_folder folder;
        std::vector<std::string> argv = {FLAG_BINARY};
        argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
        // capture_by_default is not added here, so a case sees only its own settings. The refusals
        // are expected without a capture display having been asked for.
        process_result run = run_process(argv, r.environment, folder.path());
        EXPECT_EQ(run.err, r.message);
        EXPECT_EQ(run.out, "");
    }
}

// What is printed to a full device is said to have failed.
TEST(CommandLineTest, AWriteToAFullOutputIsSaid)
{
    // Each of these requests answers on standard output and has nothing else to do, so the failed
    // write is the only thing that can go wrong.
    for (const char* request : {"--help", "--version", "--flag=list"}) {
        SCOPED_TRACE(request);
        // The shell sends standard output to /dev/full, where every write fails with ENOSPC, and
        // passes the program's path as $0 and the request as $1. exec replaces the shell, so the
        // status checked below is the program's own. Buffered output may fail only when it is
        // flushed, so a program that checked just its print calls could miss the error.
        process_result run = run_process({"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", FLAG_BINARY, request}, {});
        EXPECT_TRUE(run.exited_with(1)) << run.wait_status;
        EXPECT_EQ(run.err, "flag: cannot write to standard output: No space left on device\n");
    }
}

// The image maker takes a file name as its argument, so a mistyped option could easily end up as
// the name of a new file. An unknown option and a second name must both give status 2.
TEST(CommandLineTest, ImageMakerTakesNoOptionForAFileName)
{
    temporary_folder folder;
    // All three runs share this working directory, so a file wrongly made by any of them shows up
    // in the count at the end.
    process_result help = run_process({MAKE_FLAG_BMP, "--help"}, {}, folder.path());
    EXPECT_TRUE(help.exited_with(0));
    EXPECT_EQ(help.out.rfind("Usage: make_flag_bmp", 0), 0u) << help.out;
    process_result bogus = run_process({MAKE_FLAG_BMP, "--bogus"}, {}, folder.path());
    EXPECT_TRUE(bogus.exited_with(2));
    EXPECT_EQ(bogus.err.rfind("make_flag_bmp: ", 0), 0u) << bogus.err;
    EXPECT_EQ(std::count(bogus.err.begin(), bogus.err.end(), '\n'), 1) << bogus.err;
    process_result stray = run_process({MAKE_FLAG_BMP, "a.bmp", "b.bmp"}, {}, folder.path());
    EXPECT_TRUE(stray.exited_with(2));
    // The folder itself exists, so frames_in gives 0 here and not -1. Files named --help, --bogus
    // or a.bmp would each raise the count.
    EXPECT_EQ(frames_in(folder.path()), 0) << "no file is written";
}

}  // namespace
