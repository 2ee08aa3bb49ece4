// The real program with the capture display.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/enlargement.h"
#include "support/gif_file.h"
#include "support/png_file.h"
#include "support/process.h"
#include "support/reference_flag.h"
#include "support/reference_palette.h"

namespace fs = std::filesystem;

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(FLAG_ASSET, folder.file("flag.bmp")); }

    // `wrapper`: a command that runs the program, given as its last argument.
    process_result run_flag(std::vector<std::string> environment, std::vector<std::string> wrapper = {})
    {
        environment.insert(environment.begin(), {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out", "FLAG_CAPTURE_FRAMES"});
        wrapper.push_back(FLAG_BINARY);
        return run_process(wrapper, environment, folder.path());
    }

    std::vector<std::string> files_in(const std::string& relative) const
    {
        std::vector<std::string> names;
        if (fs::is_directory(folder.file(relative)))
            for (const auto& entry : fs::directory_iterator(folder.file(relative)))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<uint8_t> frame(const std::string& relative, int number)
    {
        char name[32];
        snprintf(name, sizeof name, "/frame-%04d.png", number);
        indexed_png image;
        std::string error;
        EXPECT_TRUE(read_indexed_png(folder.file(relative) + name, image, error)) << error;
        return image.pixels;
    }

    void expect_loop_frames(const std::string& relative, int count)
    {
        for (int n = 1; n <= count; n++)
            EXPECT_TRUE(frame(relative, n) == reference_frame(loop_phases[(n - 1) % 12])) << "frame " << n;
    }

    // Until a file in the folder, the recording's new file, holds more than 100 kB.
    bool wait_for_recording(const std::string& relative) const
    {
        for (int waited = 0; waited < 5000; waited += 10) {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(folder.file(relative), ignored))
                if (entry.is_regular_file(ignored) && entry.file_size(ignored) > 100000)
                    return true;
            usleep(10000);
        }
        return false;
    }

    temporary_folder folder;
};

std::vector<std::string> frame_names(int count)
{
    std::vector<std::string> names;
    for (int n = 1; n <= count; n++) {
        char name[32];
        snprintf(name, sizeof name, "frame-%04d.png", n);
        names.push_back(name);
    }
    return names;
}

TEST_F(CaptureTest, ThirteenFramesRunOnceRoundTheLoopAndBackToTheStart)
{
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=13"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(files_in("out"), frame_names(13));

    std::vector<std::vector<uint8_t>> frames;
    for (int n = 1; n <= 13; n++) {
        indexed_png image;
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/") + frame_names(13)[n - 1], image, error)) << error;
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 200u);
        EXPECT_EQ(image.bit_depth, 8);
        EXPECT_EQ(image.colour_type, 3);  // indexed colour
        ASSERT_EQ(image.palette.size(), 256u);
        for (int index = 0; index < 256; index++) {
            uint32_t rgb = reference_rgb((uint8_t)index);
            const std::array<uint8_t, 3> expected = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
            EXPECT_EQ(image.palette[index], expected) << "entry " << index;
        }
        frames.push_back(image.pixels);
        // Six pixels a unit across, five down: each 1.2 times as tall as wide, as on the 4:3 monitor.
        EXPECT_EQ(image.pixels_across, 6u);
        EXPECT_EQ(image.pixels_down, 5u);
        EXPECT_FALSE(image.per_metre);
    }
    expect_loop_frames("out", 13);
    EXPECT_TRUE(frames[12] == frames[0]);
    for (int a = 0; a < 12; a++)
        for (int b = a + 1; b < 12; b++)
            EXPECT_FALSE(frames[a] == frames[b]) << "frames " << a + 1 << " and " << b + 1;
}

// The colours of a captured 320 x 200 frame, enlarged to `width` x `height`.
std::vector<uint32_t> enlarged(const indexed_png& frame, int width, int height)
{
    std::vector<uint32_t> rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const std::array<uint8_t, 3>& c =
                frame.palette[frame.pixels[source_under(y, height, 200) * 320 + source_under(x, width, 320)]];
            rgb.push_back((uint32_t)c[0] << 16 | c[1] << 8 | c[2]);
        }
    return rgb;
}

TEST(EnlargementTest, RowsAndColumnsRepeatAsEvenlyAsTheSizeAllows)
{
    std::vector<int> rows(200), columns(320);
    for (int y = 0; y < 480; y++)
        rows[source_under(y, 480, 200)]++;
    for (int x = 0; x < 640; x++)
        columns[source_under(x, 640, 320)]++;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 2) + std::count(rows.begin(), rows.end(), 3), 200);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), 2), 320);
}

TEST_F(CaptureTest, GifShowsTheCapturedFramesEnlargedToFourByThreeAndLoopsForever)
{
    ASSERT_TRUE(run_flag({"FLAG_CAPTURE_FRAMES=13"}).exited_with(0));
    std::vector<indexed_png> captured(13);
    for (int n = 0; n < 13; n++) {
        std::string error;
        ASSERT_TRUE(read_indexed_png(folder.file("out/") + frame_names(13)[n], captured[n], error)) << error;
    }
    struct gif_case {
        std::vector<std::string> environment;
        std::string file;
        int frames, width, height, delay;
    };
    const gif_case cases[] = {
        {{"FLAG_CAPTURE_DIR=loop.gif"}, "loop.gif", 12, 640, 480, 2},
        {{"FLAG_CAPTURE_DIR=loop.GIF", "FLAG_CAPTURE_FRAMES=13", "FLAG_GIF_SIZE=320x240", "FLAG_GIF_DELAY=7"},
         "loop.GIF", 13, 320, 240, 7},
        {{"FLAG_CAPTURE_DIR=recording", "FLAG_CAPTURE_FORMAT=gif", "FLAG_CAPTURE_FRAMES=3", "FLAG_GIF_SIZE=1000x750",
          "FLAG_GIF_DELAY=0"},
         "recording", 3, 1000, 750, 0},
        {{"FLAG_CAPTURE_FORMAT=gif", "FLAG_CAPTURE_FRAMES=1"}, "loop.gif", 1, 640, 480, 2},
    };
    for (const gif_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        fs::remove_all(folder.file("gif"));
        fs::create_directory(folder.file("gif"));
        std::vector<std::string> environment = {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        process_result run = run_process({FLAG_BINARY}, environment, folder.file("gif"));
        EXPECT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        ASSERT_EQ(files_in("gif"), std::vector<std::string>{c.file});

        shown_gif gif;
        std::string error;
        ASSERT_TRUE(read_shown_gif(folder.file("gif/") + c.file, gif, error)) << error;
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        EXPECT_EQ(gif.loop_count, 0);
        ASSERT_EQ(gif.global_colours.size(), 256u);
        for (int index = 0; index < 256; index++)
            EXPECT_EQ(gif.global_colours[index], reference_rgb((uint8_t)index)) << "entry " << index;
        ASSERT_EQ(gif.frames.size(), (size_t)c.frames);
        for (int n = 0; n < c.frames; n++) {
            SCOPED_TRACE("frame " + std::to_string(n + 1));
            EXPECT_EQ(gif.frames[n].delay, c.delay);
            EXPECT_FALSE(gif.frames[n].local_colours);
            std::vector<uint32_t> expected = enlarged(captured[n], c.width, c.height);
            const std::vector<uint32_t>& shown = gif.frames[n].rgb;
            auto differ = std::mismatch(shown.begin(), shown.end(), expected.begin());
            if (differ.first != shown.end()) {
                size_t at = differ.first - shown.begin();
                ADD_FAILURE() << "first difference at (" << at % c.width << ", " << at / c.width << "): " << std::hex
                              << *differ.first << " instead of " << *differ.second;
            }
        }
    }
}

TEST_F(CaptureTest, DefaultsToOneLoopIntoTheCurrentFolder)
{
    process_result run = run_process({FLAG_BINARY}, {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"},
                                     folder.path());
    EXPECT_TRUE(run.exited_with(0));
    std::vector<std::string> expected = frame_names(12);
    expected.insert(expected.begin(), "flag.bmp");
    EXPECT_EQ(files_in("."), expected);
}

TEST_F(CaptureTest, KeyWaitingAtTheStartShowsNoFrame)
{
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=0"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(files_in("out").empty());
}

TEST_F(CaptureTest, AnyFlagFileGivesTheSameFrames)
{
    const size_t image_bytes = 54 + 200 * 120 + 1024;
    std::string own = read_file(FLAG_ASSET);
    std::string other = own;
    for (size_t i = 54; i < other.size(); i++)
        other[i] = (char)(255 - (unsigned char)other[i]);
    struct variant {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    auto contents = [](std::string bytes) { return [bytes](const std::string& path) { write_file(path, bytes); }; };
    auto link_to = [](const char* target) {
        return [target](const std::string& path) { fs::create_symlink(target, path); };
    };
    const variant variants[] = {
        {"another picture", contents(other)},
        {"no file", [](const std::string&) {}},
        {"an empty file", contents("")},
        {"53 bytes", contents(own.substr(0, 53))},
        {"54 bytes", contents(own.substr(0, 54))},
        {"one byte short", contents(own.substr(0, image_bytes - 1))},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a link to /dev/zero", link_to("/dev/zero")},
        {"a link to /dev/urandom", link_to("/dev/urandom")},
        {"a dangling link", link_to("no-such-file")},
        {"a 4 GiB sparse file", [](const std::string& path) {
             write_file(path, "");
             fs::resize_file(path, 4ull << 30);
         }},
    };
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        fs::remove_all(folder.file("flag.bmp"));
        v.make(folder.file("flag.bmp"));
        fs::remove_all(folder.file("out"));
        process_result run = run_flag({"FLAG_CAPTURE_FRAMES=12"});
        EXPECT_TRUE(run.exited_with(0));
        EXPECT_EQ(run.out + run.err, "");
        ASSERT_EQ(files_in("out"), frame_names(12));
        expect_loop_frames("out", 12);
    }
}

TEST_F(CaptureTest, CaptureThatCannotBeWrittenIsOneMessageAndLeavesNoPartialFile)
{
    struct failure_case {
        const char* name;
        std::vector<std::string> environment;
        std::function<void()> prepare;
        std::vector<std::string> wrapper;
        std::string message;
        std::vector<std::string> left_in_out;
    };
    auto plain_file = [this] { write_file(folder.file("plain-file"), "x"); };
    auto nothing = [] {};
    auto link_at = [this](const char* name, const char* target) {
        return [this, name, target] {
            fs::create_directory(folder.file("out"));
            fs::create_symlink(target, folder.file("out/") + name);
        };
    };
    // Files of at most 4 or 200 blocks of 512 bytes: less than a frame, less than the loop.
    const std::vector<std::string> small_files = {"sh", "-c", "ulimit -f 4 && exec \"$0\""};
    const std::vector<std::string> smaller_files_than_the_loop = {"sh", "-c", "ulimit -f 200 && exec \"$0\""};
    const failure_case cases[] = {
        {"frames into a plain file", {"FLAG_CAPTURE_DIR=plain-file"}, plain_file, {},
         "cannot write frames into plain-file: Not a directory", {}},
        {"frames under a plain file", {"FLAG_CAPTURE_DIR=plain-file/sub"}, plain_file, {},
         "cannot write frames into plain-file/sub: Not a directory", {}},
        {"frames onto a full disk", {"FLAG_CAPTURE_FRAMES=3"}, link_at("frame-0002.png", "/dev/full"), {},
         "cannot write out/frame-0002.png: No space left on device", {"frame-0001.png", "frame-0002.png"}},
        {"frames past a file-size limit", {"FLAG_CAPTURE_FRAMES=3"}, nothing, small_files,
         "cannot write out/frame-0001.png: File too large", {}},
        {"a GIF under a plain file", {"FLAG_CAPTURE_DIR=plain-file/loop.gif"}, plain_file, {},
         "cannot write plain-file/loop.gif: Not a directory", {}},
        {"a GIF onto a full disk", {"FLAG_CAPTURE_DIR=out/loop.gif"}, link_at("loop.gif", "/dev/full"), {},
         "cannot write out/loop.gif: No space left on device", {"loop.gif"}},
        {"a GIF through a link to itself", {"FLAG_CAPTURE_DIR=out/loop.gif"}, link_at("loop.gif", "loop.gif"), {},
         "cannot write out/loop.gif: Too many levels of symbolic links", {"loop.gif"}},
        {"a GIF through a link into a missing folder", {"FLAG_CAPTURE_DIR=out/loop.gif"},
         link_at("loop.gif", "missing/loop.gif"), {},
         "cannot write out/loop.gif: cannot make a new file in out/missing: No such file or directory", {"loop.gif"}},
        {"one PNG for two frames", {"FLAG_CAPTURE_DIR=out/one.png", "FLAG_CAPTURE_FRAMES=2"}, nothing, {},
         "out/one.png takes one frame as a PNG, not 2: ask for --frames=1, or name a folder or a file ending in .gif",
         {}},
        {"PNG frames to standard output", {"FLAG_CAPTURE_DIR=-", "FLAG_CAPTURE_FORMAT=png"}, nothing, {},
         "standard output takes one frame as a PNG, not 12: ask for --frames=1, or name a folder or a file ending in "
         ".gif",
         {}},
        {"a GIF past a file-size limit", {"FLAG_CAPTURE_DIR=out/loop.gif"}, nothing, smaller_files_than_the_loop,
         "cannot write out/loop.gif: File too large", {}},
        {"frames under a name too long, after making the folders above it",
         {"FLAG_CAPTURE_DIR=out/a/b/" + std::string(300, 'n')}, nothing, {},
         "cannot write frames into out/a/b/" + std::string(300, 'n') + ": File name too long", {}},
        {"a GIF where a folder is in the way", {"FLAG_CAPTURE_DIR=out/loop.gif"},
         [this] { fs::create_directories(folder.file("out/loop.gif")); }, {},
         "cannot write out/loop.gif: Is a directory", {"loop.gif"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.file("out"));
        fs::remove_all(folder.file("plain-file"));
        c.prepare();
        process_result run = run_flag(c.environment, c.wrapper);
        EXPECT_TRUE(run.exited_with(1));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "flag: " + c.message + "\n");
        EXPECT_EQ(files_in("out"), c.left_in_out);
    }
}

TEST_F(CaptureTest, GifOfARunEndedByABreakIsNotKept)
{
    background_process flag({FLAG_BINARY},
                            {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out/loop.gif", "FLAG_CAPTURE_FRAMES=1000000"},
                            folder.path());
    ASSERT_TRUE(wait_for_recording("out")) << "the recording never got going";
    flag.send_signal(SIGINT);
    ASSERT_TRUE(flag.wait_for_exit(2000));
    EXPECT_TRUE(WIFSIGNALED(flag.result().wait_status) && WTERMSIG(flag.result().wait_status) == SIGINT);
    EXPECT_EQ(flag.result().err, "");
    EXPECT_TRUE(files_in("out").empty());
}

TEST_F(CaptureTest, FailedWriteStopsWithOneMessageAndLeavesOnlyWholeFrames)
{
    fs::create_directories(folder.file("out/frame-0003.png"));
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=5"});
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_NE(run.err.find("frame-0003.png"), std::string::npos) << run.err;
    EXPECT_EQ(files_in("out"), frame_names(3));  // the third is the folder that was in the way
    expect_loop_frames("out", 2);
}

TEST_F(CaptureTest, CreatesAMissingFolder)
{
    process_result run = run_flag({"FLAG_CAPTURE_DIR=a/b/c", "FLAG_CAPTURE_FRAMES=1"});
    EXPECT_TRUE(run.exited_with(0));
    EXPECT_EQ(files_in("a/b/c"), frame_names(1));
}

// Every name under `path`, links not followed, sorted.
std::vector<std::string> names_under(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        names.push_back(entry.path().lexically_relative(path).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The program started as a user starts it, under a umask that takes write
// access from the group and everything from others.
process_result record(const std::vector<std::string>& options, const std::string& folder)
{
    std::vector<std::string> command = {"sh", "-c", "umask 027 && exec \"$0\" \"$@\"", FLAG_BINARY};
    command.insert(command.end(), options.begin(), options.end());
    return run_process(command, {"FLAG_DISPLAY", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES", "FLAG_CAPTURE_FORMAT"},
                       folder);
}

// What a lone run writes to a file of its own that did not exist before.
std::string lone_recording(const std::vector<std::string>& options, const std::string& name)
{
    temporary_folder alone;
    std::vector<std::string> all = options;
    all.push_back("--output=" + name);
    process_result run = record(all, alone.path());
    EXPECT_TRUE(run.exited_with(0)) << run.err;
    return read_file(alone.file(name));
}

const std::vector<std::string> small_gif = {"--frames=3", "--size=320x240"};

TEST(OutputTest, EachKindOfTargetGetsTheWholeRecordingAndNothingElseChanges)
{
    enum class delivered { to_file, to_standard_output, to_fifo_reader };
    struct target_case {
        const char* name;
        std::vector<std::string> options;
        std::function<void(const temporary_folder&)> prepare;
        delivered how;
        std::string written;  // the file that holds the recording, or the FIFO
        bool png;
        mode_t mode;  // the written file's permissions, where it is a file
        std::map<std::string, std::string> links;  // each link left as it was, and what it names
        std::map<std::string, std::string> kept;   // files left as they were, and what they hold
        std::vector<std::string> left;             // all that is in the folder afterwards
    };
    auto file = [](const char* name, const char* contents, mode_t mode) {
        return [=](const temporary_folder& in) {
            write_file(in.file(name), contents);
            chmod(in.file(name).c_str(), mode);
        };
    };
    auto link = [](const char* name, const char* target) {
        return [=](const temporary_folder& in) { fs::create_symlink(target, in.file(name)); };
    };
    auto both = [](std::function<void(const temporary_folder&)> first,
                   std::function<void(const temporary_folder&)> second) {
        return [=](const temporary_folder& in) {
            first(in);
            second(in);
        };
    };
    auto nothing = [](const temporary_folder&) {};
    auto gif = [](std::string output) {
        std::vector<std::string> options = small_gif;
        options.push_back("--output=" + output);
        return options;
    };
    const std::string long_name = std::string(246, 'n') + ".gif";
    const target_case cases[] = {
        {"a name that is free", gif("new.gif"), nothing, delivered::to_file, "new.gif", false, 0640, {}, {},
         {"new.gif"}},
        {"a regular file", gif("old.gif"), file("old.gif", "old", 0604), delivered::to_file, "old.gif", false, 0604,
         {}, {}, {"old.gif"}},
        {"a symlink to a file", gif("link.gif"), both(file("target.gif", "old", 0600), link("link.gif", "target.gif")),
         delivered::to_file, "target.gif", false, 0600, {{"link.gif", "target.gif"}}, {}, {"link.gif", "target.gif"}},
        {"a dangling symlink", gif("link.gif"), link("link.gif", "made.gif"), delivered::to_file, "made.gif", false,
         0640, {{"link.gif", "made.gif"}}, {}, {"link.gif", "made.gif"}},
        {"a FIFO with a reader", gif("pipe.gif"),
         [](const temporary_folder& in) { mkfifo(in.file("pipe.gif").c_str(), 0600); }, delivered::to_fifo_reader,
         "pipe.gif", false, 0, {}, {}, {"pipe.gif"}},
        {"-", gif("-"), nothing, delivered::to_standard_output, "", false, 0, {}, {}, {}},
        {"/dev/stdout", {"--frames=3", "--size=320x240", "--format=gif", "--output=/dev/stdout"}, nothing,
         delivered::to_standard_output, "", false, 0, {}, {}, {}},
        {"/dev/stdout without a format", gif("/dev/stdout"), nothing, delivered::to_standard_output,
         "", false, 0, {}, {}, {}},
        {"one PNG to /dev/stdout", {"--frames=1", "--format=png", "--output=/dev/stdout"}, nothing,
         delivered::to_standard_output, "", true, 0, {}, {}, {}},
        {"one PNG to a FIFO of any name", {"--frames=1", "--format=png", "--output=pipe"},
         [](const temporary_folder& in) { mkfifo(in.file("pipe").c_str(), 0600); }, delivered::to_fifo_reader, "pipe",
         true, 0, {}, {}, {"pipe"}},
        {"links planted where earlier runs wrote first", gif("out.gif"),
         both(file("victim", "victim", 0600), link(".out.gif.partial", "victim")), delivered::to_file, "out.gif",
         false, 0640, {{".out.gif.partial", "victim"}}, {{"victim", "victim"}}, {".out.gif.partial", "out.gif", "victim"}},
        {"a 250-character name", gif(long_name), nothing, delivered::to_file, long_name, false, 0640, {}, {},
         {long_name}},
        {"one PNG", {"--frames=1", "--output=one.png"}, nothing, delivered::to_file, "one.png", true, 0640, {}, {},
         {"one.png"}},
        {"a PNG frame that is a symlink to a file", {"--frames=1", "--output=frames"},
         both(file("shown.png", "old", 0600),
              [](const temporary_folder& in) {
                  fs::create_directory(in.file("frames"));
                  fs::create_symlink("../shown.png", in.file("frames/frame-0001.png"));
              }),
         delivered::to_file, "shown.png", true, 0600, {{"frames/frame-0001.png", "../shown.png"}}, {},
         {"frames", "frames/frame-0001.png", "shown.png"}},
        {"a link planted where earlier runs wrote a PNG frame first", {"--frames=1", "--output=frames"},
         both(file("victim", "victim", 0600),
              [](const temporary_folder& in) {
                  fs::create_directory(in.file("frames"));
                  fs::create_symlink("../victim", in.file("frames/.frame-0001.png.partial"));
              }),
         delivered::to_file, "frames/frame-0001.png", true, 0640, {{"frames/.frame-0001.png.partial", "../victim"}},
         {{"victim", "victim"}}, {"frames", "frames/.frame-0001.png.partial", "frames/frame-0001.png", "victim"}},
    };
    const std::string expected_gif = lone_recording(small_gif, "lone.gif");
    const std::string expected_png = lone_recording({"--frames=1"}, "lone.png");
    ASSERT_GT(expected_gif.size(), 1000u);
    ASSERT_GT(expected_png.size(), 1000u);

    for (const target_case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_folder in;
        c.prepare(in);
        std::string read_by_reader;
        std::thread reader;
        if (c.how == delivered::to_fifo_reader)
            reader = std::thread([&] { read_by_reader = read_file(in.file(c.written)); });
        process_result run = record(c.options, in.path());
        if (reader.joinable()) {
            // A run that never opened the FIFO still lets the reader go: a
            // writer that opens and closes again wakes its open, and held
            // open it would keep the reader from the end of what the run wrote.
            int unblock = open(in.file(c.written).c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0)
                close(unblock);
            reader.join();
        }
        EXPECT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string& expected = c.png ? expected_png : expected_gif;
        switch (c.how) {
        case delivered::to_file:
            EXPECT_TRUE(read_file(in.file(c.written)) == expected);
            EXPECT_EQ(run.out, "");
            break;
        case delivered::to_standard_output:
            EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes";
            break;
        case delivered::to_fifo_reader:
            EXPECT_TRUE(read_by_reader == expected) << read_by_reader.size() << " bytes";
            EXPECT_TRUE(fs::is_fifo(in.file(c.written)));
            break;
        }
        struct stat written;
        if (c.mode && stat(in.file(c.written).c_str(), &written) == 0) {
            EXPECT_EQ(written.st_mode & 07777, c.mode) << std::oct << written.st_mode;
        }
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(in.file(name))) << name;
            EXPECT_EQ(fs::read_symlink(in.file(name)).string(), target);
        }
        for (const auto& [name, contents] : c.kept)
            EXPECT_EQ(read_file(in.file(name)), contents) << name;
        EXPECT_EQ(names_under(in.path()), c.left);
    }
}

// Each run renames its own whole file into place: the last one there wins.
TEST(OutputTest, TwoRunsAtOnceUnderOneNameEachEndWellAndLeaveOneWholeRecording)
{
    const std::vector<std::string> smaller = {"--frames=40", "--size=320x240"}, larger = {"--frames=40"};
    const std::string expected_smaller = lone_recording(smaller, "lone.gif");
    const std::string expected_larger = lone_recording(larger, "lone.gif");
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        temporary_folder in;
        std::vector<std::string> first = {FLAG_BINARY, "--output=same.gif"}, second = first;
        first.insert(first.end(), smaller.begin(), smaller.end());
        second.insert(second.end(), larger.begin(), larger.end());
        background_process one(first, {}, in.path()), other(second, {}, in.path());
        ASSERT_TRUE(one.wait_for_exit(30000));
        ASSERT_TRUE(other.wait_for_exit(30000));
        EXPECT_TRUE(one.result().exited_with(0)) << one.result().err;
        EXPECT_TRUE(other.result().exited_with(0)) << other.result().err;
        EXPECT_EQ(one.result().err + other.result().err, "");
        std::string kept = read_file(in.file("same.gif"));
        EXPECT_TRUE(kept == expected_smaller || kept == expected_larger) << kept.size() << " bytes";
        EXPECT_EQ(names_under(in.path()), std::vector<std::string>{"same.gif"});
    }
}

// A FIFO that is never opened for reading, or whose reader stops reading, holds
// the run in a write; a break still ends it at once, and by that signal.
TEST_F(CaptureTest, BreakWhileTheOutputBlocksEndsTheRun)
{
    for (bool opened_by_reader : {false, true}) {
        SCOPED_TRACE(opened_by_reader ? "a reader that stops reading" : "no reader");
        fs::remove_all(folder.file("out"));
        fs::create_directory(folder.file("out"));
        ASSERT_EQ(mkfifo(folder.file("out/loop.gif").c_str(), 0600), 0);
        int reader = opened_by_reader ? open(folder.file("out/loop.gif").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        background_process flag({FLAG_BINARY, "--output=out/loop.gif", "--frames=1000000"},
                                {"FLAG_DISPLAY", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"}, folder.path());
        usleep(500000);
        ASSERT_TRUE(flag.running());
        flag.send_signal(SIGTERM);
        EXPECT_TRUE(flag.wait_for_exit(2000));
        if (reader >= 0)
            close(reader);
        ASSERT_TRUE(flag.wait_for_exit(5000));
        EXPECT_TRUE(WIFSIGNALED(flag.result().wait_status) && WTERMSIG(flag.result().wait_status) == SIGTERM);
        EXPECT_EQ(flag.result().err, "");
        EXPECT_EQ(files_in("out"), std::vector<std::string>{"loop.gif"});
    }
}

// nohup ignores HUP; a script's background job starts with INT and QUIT ignored.
TEST_F(CaptureTest, BreaksIgnoredAtTheStartStayIgnored)
{
    struct ignored_case {
        const char* name;
        std::string wrapper;  // a shell command that starts "$0" "$@" and writes its process id to flag.pid
        int signal_number;
    };
    const ignored_case cases[] = {
        {"nohup, then SIGHUP", "echo $$ > flag.pid && exec nohup \"$0\" \"$@\"", SIGHUP},
        {"a background job, then SIGINT", "\"$0\" \"$@\" & echo $! > flag.pid; wait", SIGINT},
        {"a background job, then SIGQUIT", "\"$0\" \"$@\" & echo $! > flag.pid; wait", SIGQUIT},
    };
    const int frames = 300;
    for (const ignored_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.file("out"));
        fs::remove(folder.file("flag.pid"));
        background_process started({"sh", "-c", c.wrapper, FLAG_BINARY, "--output=out/loop.gif",
                                    "--frames=" + std::to_string(frames)},
                                   {"FLAG_DISPLAY", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"}, folder.path());
        ASSERT_TRUE(wait_for_recording("out")) << "the recording never got going";
        int pid = 0;
        std::ifstream(folder.file("flag.pid")) >> pid;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signal_number), 0);
        ASSERT_TRUE(started.wait_for_exit(30000));
        EXPECT_TRUE(started.result().exited_with(0)) << started.result().err;
        EXPECT_EQ(started.result().err, "");
        shown_gif gif;
        std::string error;
        ASSERT_TRUE(read_shown_gif(folder.file("out/loop.gif"), gif, error)) << error;
        EXPECT_EQ(gif.frames.size(), (size_t)frames);
    }
}

TEST(AssetTest, CommittedFlagImageIsAnEightBitBmpOfTheFlagAtRest)
{
    std::string bmp = read_file(FLAG_ASSET);
    auto le = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; i--)
            value = value << 8 | (uint8_t)bmp[at + i];
        return value;
    };
    ASSERT_EQ(bmp.size(), 54u + 1024u + 200u * 120u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le(2, 4), bmp.size());
    EXPECT_EQ(le(10, 4), 1078u);
    EXPECT_EQ(le(14, 4), 40u);
    EXPECT_EQ(le(18, 4), 200u);
    EXPECT_EQ(le(22, 4), 120u);
    EXPECT_EQ(le(28, 2), 8u);
    EXPECT_EQ(le(30, 4), 0u);
    EXPECT_EQ(le(54 + 4 * 232, 4), 0xA2A2A2u);  // grey level 40: (40 * 255 + 31) / 63 = 162
    EXPECT_EQ(le(54 + 4 * 168, 4), 0x0000A2u);  // blue, stored blue first
    EXPECT_EQ(le(54 + 4 * 40, 4), 0xA20000u);
    // Stored bottom-up: the first stored row is the red band, the last the grey.
    EXPECT_EQ((uint8_t)bmp[1078], 40);
    EXPECT_EQ((uint8_t)bmp[1078 + 60 * 200], 168);
    EXPECT_EQ((uint8_t)bmp.back(), 232);

    temporary_folder folder;
    process_result made = run_process({MAKE_FLAG_BMP, folder.file("made.bmp")}, {});
    ASSERT_TRUE(made.exited_with(0)) << made.err;
    EXPECT_TRUE(read_file(folder.file("made.bmp")) == bmp) << "assets/flag.bmp is not what tools/make_flag_bmp makes";
}

}  // namespace
