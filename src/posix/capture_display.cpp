// Writes every shown frame as an indexed-colour PNG, for tests and recordings,
// and presses a key once the wanted number of frames has been shown.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include "display.h"
#include "failure.h"

static const uint16_t escape_keystroke = 0x011B;

static struct capture_state {
    std::string folder;
    long frame_limit;
    long frames_shown;
    bool key_taken;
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

static bool capture_open(const settings& chosen, std::string& reason)
{
    if (!make_folder(chosen.capture_folder)) {
        reason = "cannot write frames into " + chosen.capture_folder + ": " + strerror(errno);
        return false;
    }
    capture = capture_state{chosen.capture_folder, chosen.capture_frames, 0, false};
    return true;
}

static bool write_png(FILE* file, const uint8_t* picture, const colour_table& colours)
{
    png_color palette[256];
    for (int i = 0; i < 256; i++) {
        palette[i].red = intensity_to_8bit(colours.entries[i].red);
        palette[i].green = intensity_to_8bit(colours.entries[i].green);
        palette[i].blue = intensity_to_8bit(colours.entries[i].blue);
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_width;
    image.height = frame_height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    return png_image_write_to_stdio(&image, file, 0, picture, frame_width, palette) != 0;
}

// The frame is written under a hidden name and renamed into place, so a
// failed write never leaves a partial frame that looks valid.
static void capture_present(const uint8_t* picture, const colour_table& colours)
{
    char name[32];
    snprintf(name, sizeof name, "frame-%04ld.png", capture.frames_shown + 1);
    std::string final_path = capture.folder + "/" + name;
    std::string partial_path = capture.folder + "/." + name + ".partial";

    FILE* file = fopen(partial_path.c_str(), "wb");
    if (!file)
        fail("cannot write " + final_path + ": " + strerror(errno));
    bool written = write_png(file, picture, colours);
    written = fflush(file) == 0 && written;
    int saved_errno = errno;
    written = fclose(file) == 0 && written;
    if (!written || rename(partial_path.c_str(), final_path.c_str()) != 0) {
        if (written)
            saved_errno = errno;
        remove(partial_path.c_str());
        fail("cannot write " + final_path + ": " + strerror(saved_errno ? saved_errno : EIO));
    }
    capture.frames_shown++;
}

static int16_t capture_key_waiting()
{
    return capture.frames_shown >= capture.frame_limit && !capture.key_taken ? -1 : 0;
}

static uint16_t capture_read_key()
{
    capture.key_taken = true;
    return escape_keystroke;
}

static void capture_close()
{
    capture = capture_state{};
}

const display capture_display = {capture_open, capture_present, capture_key_waiting, capture_read_key, capture_close};
