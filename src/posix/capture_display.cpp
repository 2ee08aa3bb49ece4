// Records every shown frame, as an indexed-colour PNG each or as one animated
// GIF, for tests and recordings, and presses a key once the wanted number of
// frames has been shown.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "display.h"
#include "failure.h"
#include "gif_encoder.h"
#include "png_encoder.h"

static const uint16_t escape_keystroke = 0x011B;

// A file written under a hidden name beside its final one and renamed into
// place once whole, so a failed write never leaves a partial file that looks
// valid.
struct partial_file {
    std::string final_path, hidden_path;
    FILE* file = nullptr;
    int error = 0;  // errno of the first failed write

    bool start(const std::string& path)
    {
        size_t slash = path.rfind('/');
        size_t name_at = slash == std::string::npos ? 0 : slash + 1;
        final_path = path;
        hidden_path = path.substr(0, name_at) + "." + path.substr(name_at) + ".partial";
        file = fopen(hidden_path.c_str(), "wb");
        error = file ? 0 : errno;
        return file != nullptr;
    }

    byte_sink sink() { return byte_sink{write_to_file, this}; }

    // After the encoder has written it all: true once the file is whole under
    // its final name; false, with `error` set, where it is not there at all.
    bool commit()
    {
        bool written = fflush(file) == 0;
        if (!written)
            error = errno;
        if (fclose(file) != 0 && written) {
            written = false;
            error = errno;
        }
        file = nullptr;
        if (written && rename(hidden_path.c_str(), final_path.c_str()) != 0) {
            written = false;
            error = errno;
        }
        if (!written)
            remove(hidden_path.c_str());
        return written;
    }

    void abandon()
    {
        if (!file)
            return;
        fclose(file);
        file = nullptr;
        remove(hidden_path.c_str());
    }

    [[noreturn]] void fail_to_write() { fail("cannot write " + final_path + ": " + strerror(error ? error : EIO)); }

private:
    static bool write_to_file(void* context, const uint8_t* bytes, size_t count)
    {
        partial_file& self = *(partial_file*)context;
        if (fwrite(bytes, 1, count, self.file) == count)
            return true;
        self.error = errno;
        return false;
    }
};

static struct capture_state {
    settings chosen;
    long frames_shown;
    bool key_taken;
    partial_file gif_file;
    std::unique_ptr<gif_encoder> gif;
    struct sigaction file_size_action;  // as it was before the capture
} capture;

static bool make_folder(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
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
    return access(path.c_str(), W_OK | X_OK) == 0;
}

static std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

static bool capture_open(const settings& chosen, std::string& reason)
{
    bool gif = chosen.format == capture_format::gif;
    if (!make_folder(gif ? folder_of(chosen.capture_output) : chosen.capture_output)) {
        reason = (gif ? "cannot write " : "cannot write frames into ") + chosen.capture_output + ": " +
                 strerror(errno);
        return false;
    }
    if (gif) {
        if (!capture.gif_file.start(chosen.capture_output)) {
            reason = "cannot write " + chosen.capture_output + ": " + strerror(capture.gif_file.error);
            return false;
        }
        capture.gif.reset(new gif_encoder(capture.gif_file.sink(), chosen.gif_width, chosen.gif_height,
                                          chosen.gif_delay));
    }
    capture.chosen = chosen;
    // Past a file-size limit a write is to fail with a message, not end the run.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &capture.file_size_action);
    return true;
}

static void capture_present(const uint8_t* picture, const colour_table& colours)
{
    if (capture.gif) {
        if (!capture.gif->add_frame(picture, colours))
            capture.gif_file.fail_to_write();
    } else {
        char name[32];
        snprintf(name, sizeof name, "/frame-%04ld.png", capture.frames_shown + 1);
        partial_file frame;
        if (!frame.start(capture.chosen.capture_output + name))
            frame.fail_to_write();
        bool written = encode_png(picture, colours, frame.sink());
        if (!written)
            frame.abandon();
        if (!written || !frame.commit())
            frame.fail_to_write();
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

// A GIF is kept only when it holds every frame asked for, and at least one; a
// run that ends sooner, by a break or a failure, leaves none.
static void capture_close()
{
    bool recorded_all = capture.frames_shown > 0 && capture.frames_shown >= capture.chosen.capture_frames;
    bool gif_kept = true;
    if (capture.gif) {
        gif_kept = recorded_all && capture.gif->finish();
        capture.gif.reset();
        if (gif_kept)
            gif_kept = capture.gif_file.commit();
        else
            capture.gif_file.abandon();
    }
    sigaction(SIGXFSZ, &capture.file_size_action, nullptr);
    partial_file gif_file = capture.gif_file;
    capture = capture_state{};
    if (recorded_all && !gif_kept)
        gif_file.fail_to_write();
}

const display capture_display = {capture_open, capture_present, capture_key_waiting, capture_read_key, capture_close};
