// Where a recording goes: each kind of target on a private folder, and two
// runs at once under one name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Every name under `path`, links not followed, sorted.
std::vector<std::string> names_under(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        names.push_back(entry.path().lexically_relative(path).string());
    // Directory iteration has no set order, so sorting is what lets the result be compared with a
    // fixed list. The order is by bytes: ".out.gif.partial" comes before "out.gif", and "frames"
    // before what it holds.
    std::sort(names.begin(), names.end());
    return names;
}

// The program started as a user starts it, under a umask that takes write
// access from the group and everything from others, its descriptors
// redirected as `redirections` says ("> out.gif").
process_result record(const std::vector<std::string>& options, const std::string& folder,
                      const std::string& redirections = "")
{
    // The word after the script becomes $0, here the program, and the options become "$@", quoted
    // so that the shell leaves them as they are. Only the redirections are parsed as shell text.
    // The exec puts the program in the shell's place, so the exit status is its own. A file
    // created with 0666 under umask 027 ends up 0640, the mode the cases expect of new files.
    std::vector<std::string> command = {"sh", "-c", "umask 027 && exec \"$0\" \"$@\" " + redirections, FLAG_BINARY};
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

// Used both for the expected recording and in the cases, because the comparison is byte for byte
// and holds only for the same frames and size. Cases that spell out their options repeat these
// values.
const std::vector<std::string> small_gif = {"--frames=3", "--size=320x240"};

TEST(OutputTest, EachKindOfTargetGetsTheWholeRecordingAndNothingElseChanges)
{
    enum class delivered { to_file, to_standard_output, to_fifo_reader };
    // One row of the table: prepare runs in an empty folder, the program runs there with options,
    // and the other fields say what must be found afterwards. Paths are relative to that folder.
    // For standard output, written is empty and mode is 0, which skips the permission check.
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
        std::string redirections = "";             // of the program's own descriptors
    };
    // The returned maker captures by copy because it runs after this call's parameters are gone.
    // The chmod follows the write so that the mode is exactly the one given, whatever umask the
    // test itself runs under.
    auto file = [](const char* name, const char* contents, mode_t mode) {
        return [=](const temporary_folder& in) {
            write_file(in.file(name), contents);
            chmod(in.file(name).c_str(), mode);
        };
    };
    // The target is stored in the link as written and need not exist, which is how the dangling
    // link is made. A relative target is resolved from the folder that holds the link.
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
    // 246 + 4 = 250 characters, within the usual limit of 255 for one name. A temporary name built
    // like the planted ".out.gif.partial" would add 9 and reach 259, too long to create.
    const std::string long_name = std::string(246, 'n') + ".gif";
    // A new file is expected at 0640, from the umask, while a file that was there before keeps its
    // own mode. The 0604 of "a regular file" tells the two apart, since a file newly created under
    // umask 027 could not be readable by others.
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
        // The program's own descriptors by name are written through, a file too.
        {"/dev/stdout that is a file", gif("/dev/stdout"), nothing, delivered::to_file, "stdout.gif", false, 0640,
         {}, {}, {"stdout.gif"}, "> stdout.gif"},
        {"one PNG to /dev/stdout that is a file", {"--frames=1", "--format=png", "--output=/dev/stdout"}, nothing,
         delivered::to_file, "one.png", true, 0640, {}, {}, {"one.png"}, "> one.png"},
        {"/dev/stderr that is a file", gif("/dev/stderr"), nothing, delivered::to_file, "err.gif", false, 0640, {},
         {}, {"err.gif"}, "2> err.gif"},
        {"/dev/fd/5 that is a file", gif("/dev/fd/5"), nothing, delivered::to_file, "five.gif", false, 0640, {}, {},
         {"five.gif"}, "5> five.gif"},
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
                  // The folder has to exist before the link inside it can be made. From within
                  // frames, "../shown.png" names the file beside that folder, so the recording
                  // must arrive there with the link still in place.
                  fs::create_directory(in.file("frames"));
                  fs::create_symlink("../shown.png", in.file("frames/frame-0001.png"));
              }),
         delivered::to_file, "shown.png", true, 0600, {{"frames/frame-0001.png", "../shown.png"}}, {},
         {"frames", "frames/frame-0001.png", "shown.png"}},
        {"a link planted where earlier runs wrote a PNG frame first", {"--frames=1", "--output=frames"},
         both(file("victim", "victim", 0600),
              [](const temporary_folder& in) {
                  // Writing through this link would overwrite victim, so the row lists victim
                  // among the files kept and the link among those left as they were.
                  fs::create_directory(in.file("frames"));
                  fs::create_symlink("../victim", in.file("frames/.frame-0001.png.partial"));
              }),
         delivered::to_file, "frames/frame-0001.png", true, 0640, {{"frames/.frame-0001.png.partial", "../victim"}},
         {{"victim", "victim"}}, {"frames", "frames/.frame-0001.png.partial", "frames/frame-0001.png", "victim"}},
    };
    const std::string expected_gif = lone_recording(small_gif, "lone.gif");
    const std::string expected_png = lone_recording({"--frames=1"}, "lone.png");
    // An empty or tiny expected recording could match a run that wrote nothing, so the cases are
    // not tried without a plausible one.
    ASSERT_GT(expected_gif.size(), 1000u);
    ASSERT_GT(expected_png.size(), 1000u);

    for (const target_case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_folder in;
        c.prepare(in);
        std::string read_by_reader;
        std::thread reader;
        // Opening a FIFO blocks until its other end is opened too, and run_process returns only
        // when the program has ended. The reading therefore needs a thread of its own, started
        // before the run. In the other cases the thread object stays empty and is not joinable.
        if (c.how == delivered::to_fifo_reader)
            reader = std::thread([&] { read_by_reader = read_file(in.file(c.written)); });
        process_result run = record(c.options, in.path(), c.redirections);
        if (reader.joinable()) {
            // A run that never opened the FIFO still lets the reader go: a
            // writer that opens and closes again wakes its open, and held
            // open it would keep the reader from the end of what the run wrote.
            int unblock = open(in.file(c.written).c_str(), O_WRONLY | O_NONBLOCK);
            // If the reader has already finished, nobody has the FIFO open for reading, and the
            // non-blocking open fails at once instead of waiting; then there is nothing to close.
            if (unblock >= 0)
                close(unblock);
            // The join must come before read_by_reader is looked at, as the thread writes it, and
            // before the thread object is destroyed, which would end the test program if it were
            // still joinable.
            reader.join();
        }
        EXPECT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string& expected = c.png ? expected_png : expected_gif;
        switch (c.how) {
        case delivered::to_file:
            // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary
            // recordings.
            EXPECT_TRUE(read_file(in.file(c.written)) == expected);
            EXPECT_EQ(run.out, "");
            break;
        case delivered::to_standard_output:
            EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes";
            break;
        case delivered::to_fifo_reader:
            EXPECT_TRUE(read_by_reader == expected) << read_by_reader.size() << " bytes";
            // A recording renamed over the FIFO would leave a regular file here.
            EXPECT_TRUE(fs::is_fifo(in.file(c.written)));
            break;
        }
        struct stat written;
        if (c.mode && stat(in.file(c.written).c_str(), &written) == 0) {
            // The mask drops the file type and keeps the permission bits with setuid, setgid and
            // sticky: 0100640 becomes 0640.
            EXPECT_EQ(written.st_mode & 07777, c.mode) << std::oct << written.st_mode;
        }
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(in.file(name))) << name;
            EXPECT_EQ(fs::read_symlink(in.file(name)).string(), target);
        }
        for (const auto& [name, contents] : c.kept)
            EXPECT_EQ(read_file(in.file(name)), contents) << name;
        // The list is complete, so a temporary file left behind fails the case as surely as a
        // missing recording.
        EXPECT_EQ(names_under(in.path()), c.left);
    }
}

// Each run renames its own whole file into place: the last one there wins.
TEST(OutputTest, TwoRunsAtOnceUnderOneNameEachEndWellAndLeaveOneWholeRecording)
{
    // The two recordings differ in picture size, so the file that is left shows which run it came
    // from, and a mixture of both would match neither.
    const std::vector<std::string> smaller = {"--frames=40", "--size=320x240"}, larger = {"--frames=40"};
    const std::string expected_smaller = lone_recording(smaller, "lone.gif");
    const std::string expected_larger = lone_recording(larger, "lone.gif");
    // How far the runs overlap is up to the scheduler, so the race is tried several times, each in
    // a fresh folder.
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        temporary_folder in;
        // second is copied while first still holds only the program and the shared target; each
        // then gets its own options.
        std::vector<std::string> first = {FLAG_BINARY, "--output=same.gif"}, second = first;
        first.insert(first.end(), smaller.begin(), smaller.end());
        second.insert(second.end(), larger.begin(), larger.end());
        // Both are created before either is waited for, so that they can run at the same time.
        background_process one(first, {}, in.path()), other(second, {}, in.path());
        ASSERT_TRUE(one.wait_for_exit(30000));
        ASSERT_TRUE(other.wait_for_exit(30000));
        EXPECT_TRUE(one.result().exited_with(0)) << one.result().err;
        EXPECT_TRUE(other.result().exited_with(0)) << other.result().err;
        EXPECT_EQ(one.result().err + other.result().err, "");
        std::string kept = read_file(in.file("same.gif"));
        // Either run may finish last, so either whole recording is right.
        EXPECT_TRUE(kept == expected_smaller || kept == expected_larger) << kept.size() << " bytes";
        EXPECT_EQ(names_under(in.path()), std::vector<std::string>{"same.gif"});
    }
}

}  // namespace
