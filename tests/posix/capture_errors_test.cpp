// A capture that cannot be written, and one ended by a break: one message or
// the signal, and no partial file left.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/capture_folder.h"
#include "support/gif_file.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Runs the real program with a capture output that fails, is cut short by a signal or blocks, then
// checks how the run ended, what it printed and what is left in out. Failures that need no signal
// run to their end through run_flag; the others start a background process, let it get going, send
// the signal and read the result after its exit. The tests work in the fixture's folder, so a loop
// over cases first removes what the case before it left there.
TEST_F(CaptureTest, CaptureThatCannotBeWrittenIsOneMessageAndLeavesNoPartialFile)
{
    // message leaves out the "flag: " prefix and the line end, which the check adds. left_in_out
    // is the exact list expected, so it also names a link or folder that the case itself put in
    // the way.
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
    // The inner closure runs only after link_at has returned, so it must copy name and target;
    // references to them would dangle. Targets resolve from out: "loop.gif" under the same name is
    // a loop, and "missing/loop.gif" means out/missing/loop.gif.
    auto link_at = [this](const char* name, const char* target) {
        return [this, name, target] {
            fs::create_directory(folder.file("out"));
            fs::create_symlink(target, folder.file("out/") + name);
        };
    };
    // Files of at most 4 or 200 blocks of 512 bytes: less than a frame, less than the loop.
    const std::vector<std::string> small_files = {"sh", "-c", "ulimit -f 4 && exec \"$0\""};
    // 200 blocks are 102400 bytes and 4 blocks are 2048. Passing the limit raises SIGXFSZ, which
    // by default kills the process, so the expected message and status 1 also require that the
    // program survives that signal.
    const std::vector<std::string> smaller_files_than_the_loop = {"sh", "-c", "ulimit -f 200 && exec \"$0\""};
    // On the full disk, frame 1 is whole and stays, frame 2 is the prepared link, and frame 3 must
    // not appear. The 300-letter name is longer than the 255 bytes that Linux file systems
    // commonly take; its empty list means that out/a must not stay behind either.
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
        // remove_all deletes a link itself and does not follow it, so /dev/full is not touched.
        // Both removals come before prepare, which makes its files afresh.
        fs::remove_all(folder.file("out"));
        fs::remove_all(folder.file("plain-file"));
        c.prepare();
        process_result run = run_flag(c.environment, c.wrapper);
        EXPECT_TRUE(run.exited_with(1));
        EXPECT_EQ(run.out, "");
        // The whole text is compared, so a second message or a repeated one fails too.
        EXPECT_EQ(run.err, "flag: " + c.message + "\n");
        EXPECT_EQ(files_in("out"), c.left_in_out);
    }
}

TEST_F(CaptureTest, GifOfARunEndedByABreakIsNotKept)
{
    // A million frames keep the run from finishing before the signal is sent.
    background_process flag({FLAG_BINARY},
                            {"FLAG_DISPLAY=capture", "FLAG_CAPTURE_DIR=out/loop.gif", "FLAG_CAPTURE_FRAMES=1000000"},
                            folder.path());
    // A signal sent before the recording starts would find no file to clean up, and the test would
    // pass without showing anything.
    ASSERT_TRUE(wait_for_recording("out")) << "the recording never got going";
    flag.send_signal(SIGINT);
    ASSERT_TRUE(flag.wait_for_exit(patient_milliseconds));
    // The process must have died of the signal; an ordinary exit with a status such as 130 does
    // not count. WTERMSIG has a meaning only once WIFSIGNALED holds.
    EXPECT_TRUE(WIFSIGNALED(flag.result().wait_status) && WTERMSIG(flag.result().wait_status) == SIGINT);
    EXPECT_EQ(flag.result().err, "");
    EXPECT_TRUE(files_in("out").empty());
}

TEST_F(CaptureTest, FailedWriteStopsWithOneMessageAndLeavesOnlyWholeFrames)
{
    // A folder with the third frame's name makes that write fail after two good ones. Frames 4 and
    // 5 must then be absent from the listing.
    fs::create_directories(folder.file("out/frame-0003.png"));
    process_result run = run_flag({"FLAG_CAPTURE_FRAMES=5"});
    EXPECT_TRUE(run.exited_with(1));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_NE(run.err.find("frame-0003.png"), std::string::npos) << run.err;
    EXPECT_EQ(files_in("out"), frame_names(3));  // the third is the folder that was in the way
    expect_loop_frames("out", 2);
}

// A FIFO that is never opened for reading, or whose reader stops reading, holds
// the run in a write; a break still ends it at once, and by that signal.
TEST_F(CaptureTest, BreakWhileTheOutputBlocksEndsTheRun)
{
    // Without a reader, opening the FIFO for writing blocks; with one that reads nothing, the open
    // succeeds and a write blocks once the pipe is full.
    for (bool opened_by_reader : {false, true}) {
        SCOPED_TRACE(opened_by_reader ? "a reader that stops reading" : "no reader");
        fs::remove_all(folder.file("out"));
        fs::create_directory(folder.file("out"));
        ASSERT_EQ(mkfifo(folder.file("out/loop.gif").c_str(), 0600), 0);
        // O_NONBLOCK lets the open return although no writer is there yet; without it the test
        // would hang here, before the program starts.
        int reader = opened_by_reader ? open(folder.file("out/loop.gif").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        background_process flag({FLAG_BINARY, "--output=out/loop.gif", "--frames=1000000"},
                                {"FLAG_DISPLAY", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"}, folder.path());
        usleep(500000);
        // A run that had already ended would mean the output did not block, and the signal would
        // prove nothing.
        ASSERT_TRUE(flag.running());
        flag.send_signal(SIGTERM);
        EXPECT_TRUE(flag.wait_for_exit(patient_milliseconds));
        // The reader stays open until the run has had its time to end, since closing it earlier
        // would break the pipe and could end the run for another reason.
        if (reader >= 0)
            close(reader);
        // The first wait only records a failure, so that the reader gets closed; this one leaves
        // the test, because the result below needs an ended process.
        ASSERT_TRUE(flag.wait_for_exit(patient_milliseconds));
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
    // exec keeps the process id, so $$ is still right once nohup has become the program. In the
    // background cases $! is the job's id, and wait keeps the shell alive until the job ends.
    const ignored_case cases[] = {
        {"nohup, then SIGHUP", "echo $$ > flag.pid && exec nohup \"$0\" \"$@\"", SIGHUP},
        {"a background job, then SIGINT", "\"$0\" \"$@\" & echo $! > flag.pid; wait", SIGINT},
        {"a background job, then SIGQUIT", "\"$0\" \"$@\" & echo $! > flag.pid; wait", SIGQUIT},
    };
    const int frames = 300;
    for (const ignored_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.file("out"));
        // A process id left by the case before must not be read and signalled.
        fs::remove(folder.file("flag.pid"));
        background_process started({"sh", "-c", c.wrapper, FLAG_BINARY, "--output=out/loop.gif",
                                    "--frames=" + std::to_string(frames)},
                                   {"FLAG_DISPLAY", "FLAG_CAPTURE_DIR", "FLAG_CAPTURE_FRAMES"}, folder.path());
        ASSERT_TRUE(wait_for_recording("out")) << "the recording never got going";
        int pid = 0;
        std::ifstream(folder.file("flag.pid")) >> pid;
        // If no id could be read, pid is 0, and kill(0, ...) would signal the test's own process
        // group.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signal_number), 0);
        ASSERT_TRUE(started.wait_for_exit(patient_milliseconds));
        EXPECT_TRUE(started.result().exited_with(0)) << started.result().err;
        EXPECT_EQ(started.result().err, "");
        shown_gif gif;
        std::string error;
        ASSERT_TRUE(read_shown_gif(folder.file("out/loop.gif"), gif, error)) << error;
        // A complete GIF of 300 frames shows that the signal did not shorten the recording.
        EXPECT_EQ(gif.frames.size(), (size_t)frames);
    }
}

}  // namespace
