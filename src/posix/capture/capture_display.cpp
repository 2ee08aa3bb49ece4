// Records every shown frame, as an indexed-colour PNG each (in 24-bit colour
// where the points show their own; one PNG file for a single frame) or as one
// animated GIF or WebP, for tests and recordings, and
// presses a key once the wanted number of frames has been shown.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "host/breaks.h"
#include "display.h"
#include "host/failure.h"
#include "frame/gif_encoder.h"
#include "frame/loop_frame.h"
#include "capture/output_file.h"
#include "frame/png_encoder.h"
#include "frame/point_colours.h"
#include "frame/webp_encoder.h"

static const uint16_t escape_keystroke = 0x011B;

static struct capture_state {
    settings chosen;
    bool into_folder;  // PNG frames, each a file of its own in the output folder
    long frames_shown;
    bool key_taken;
    bool clear_background;
    std::unique_ptr<output_file> loop_file;  // of the GIF or the WebP
    std::unique_ptr<gif_encoder> gif;
    std::unique_ptr<webp_encoder> webp;
    struct sigaction file_size_action;  // as it was before the capture
} capture;

// The folders this run made, outermost first: a run that fails takes away
// those it left empty.
static std::vector<std::string> folders_made;

static void remove_folders_made()
{
    for (auto folder = folders_made.rbegin(); folder != folders_made.rend(); ++folder)
        rmdir(folder->c_str());
    folders_made.clear();
}

[[noreturn]] static void fail_to_write(const std::string& path, const std::string& why)
{
    remove_folders_made();
    fail("cannot write " + path + ": " + (why.empty() ? strerror(ENOMEM) : why));
}

// The folder and every folder above it that is missing.
static bool make_folder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) == 0)
            folders_made.push_back(part);
        else if (errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// PNG frames go into a folder, unless the output is one PNG file or a stream;
// asked for PNG frames, a name ending in .gif or .webp is a folder's.
static bool frames_into_folder(const settings& chosen)
{
    output_kind kind = kind_of_output(chosen.capture_output);
    return chosen.format == capture_format::png &&
           (kind == output_kind::folder || kind == output_kind::gif_file || kind == output_kind::webp_file);
}

// libwebp holds a WebP's frames until it is whole, and times them in
// milliseconds that must fit an int.
static const long most_webp_frames = 10000;

static void capture_close();

static bool capture_open(const settings& chosen, std::string& reason)
{
    const std::string& output = chosen.capture_output;
    const bool into_folder = frames_into_folder(chosen);
    if (chosen.format == capture_format::png && !into_folder && chosen.capture_frames > 1) {
        reason = (output == "-" ? "standard output" : output) + " takes one frame as a PNG, not " +
                 std::to_string(chosen.capture_frames) +
                 ": ask for --frames=1, or name a folder or a file ending in .gif";
        return false;
    }
    if (chosen.format == capture_format::webp && chosen.capture_frames > most_webp_frames) {
        reason = "a WebP holds at most " + std::to_string(most_webp_frames) + " frames, not " +
                 std::to_string(chosen.capture_frames);
        return false;
    }
    if (into_folder) {
        if (!make_folder(output) || access(output.c_str(), W_OK | X_OK) != 0) {
            reason = "cannot write frames into " + output + ": " + strerror(errno);
            remove_folders_made();
            return false;
        }
    } else if (!make_folder(folder_of(output))) {
        reason = "cannot write " + output + ": " + strerror(errno);
        remove_folders_made();
        return false;
    }
    capture.chosen = chosen;
    capture.into_folder = into_folder;
    capture.clear_background = chosen.background == background_choice::none;
    // Past a file-size limit a write is to fail with a message, not end the run.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &capture.file_size_action);
    if (chosen.format != capture_format::png) {
        capture.loop_file.reset(new output_file);
        // A break while a FIFO waits for its reader ends the run before its first frame.
        if (!capture.loop_file->open(output) && !pending_break()) {
            reason = "cannot write " + output + ": " + capture.loop_file->why();
            capture_close();
            remove_folders_made();
            return false;
        }
        const byte_sink sink = capture.loop_file->sink();
        if (chosen.format == capture_format::gif)
            capture.gif.reset(new gif_encoder(sink, chosen.gif_width, chosen.gif_height, chosen.gif_delay,
                                              capture.clear_background));
        else
            capture.webp.reset(new webp_encoder(sink, chosen.gif_width, chosen.gif_height, chosen.gif_delay));
    }
    return true;
}

// The frame in 32-bit ARGB, each point in its own colour where it has one.
static const uint32_t* frame_in_argb(const uint8_t* picture, const colour_table& colours)
{
    static uint32_t pixels[frame_size];
    loop_frame_in_argb(picture, colours, capture.clear_background, pixels);
    return pixels;
}

// A write cut short by a break is no failure: the run ends by the break.
static void capture_present(const uint8_t* picture, const colour_table& colours)
{
    if (capture.gif) {
        loop_frame frame = frame_for_loop(picture, colours);
        if (!capture.gif->add_frame(frame.indices, *frame.colours, picture) && !pending_break())
            fail_to_write(capture.chosen.capture_output, capture.loop_file->why());
    } else if (capture.webp) {
        if (!capture.webp->add_frame(frame_in_argb(picture, colours)) && !pending_break())
            fail_to_write(capture.chosen.capture_output, capture.loop_file->why());
    } else {
        std::string path = capture.chosen.capture_output;
        if (capture.into_folder) {
            char name[32];
            snprintf(name, sizeof name, "/frame-%04ld.png", capture.frames_shown + 1);
            path += name;
        }
        output_file frame;
        const uint32_t* own_colours = point_colour_frame(picture, colours);
        png_form form = own_colours ? own_colours_frame_png : frame_png;
        form.clear_background = capture.clear_background;
        bool encoded = frame.open(path) &&
                       (own_colours && capture.clear_background
                            ? encode_png(frame_in_argb(picture, colours), form, frame.sink())
                        : own_colours ? encode_png(own_colours, form, frame.sink())
                                      : encode_png(picture, colours, form, frame.sink()));
        if (!(encoded && frame.finish())) {
            frame.abandon();
            if (pending_break())
                return;
            fail_to_write(path, frame.why());
        }
    }
    capture.frames_shown++;
}

static int16_t capture_key_waiting()
{
    return capture.frames_shown >= capture.chosen.capture_frames && !capture.key_taken ? -1 : 0;
}

static uint16_t capture_read_key()
{
    capture.key_taken = true;
    return escape_keystroke;
}

// A GIF or a WebP is kept only when it holds every frame asked for, and at
// least one; a run that ends sooner, by a break or a failure, leaves none.
static void capture_close()
{
    bool recorded_all = capture.frames_shown > 0 && capture.frames_shown >= capture.chosen.capture_frames;
    bool loop_kept = true;
    std::string why;
    if (capture.loop_file) {
        loop_kept = recorded_all && (capture.gif ? capture.gif->finish() : capture.webp && capture.webp->finish()) &&
                   capture.loop_file->finish();
        why = capture.loop_file->why();
        capture.gif.reset();
        capture.webp.reset();
        capture.loop_file->abandon();
    }
    sigaction(SIGXFSZ, &capture.file_size_action, nullptr);
    std::string output = capture.chosen.capture_output;
    capture = capture_state{};
    if (recorded_all && !loop_kept && !pending_break())
        fail_to_write(output, why);
}

const display capture_display = {capture_open, capture_present, capture_key_waiting, capture_read_key, capture_close};
