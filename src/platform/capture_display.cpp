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

static const long max_frames = 1000000;
// The BIOS form of a key: scan code 01h in the high byte, ASCII 1Bh in the low.
static const uint16_t escape_keystroke = 0x011B;

static std::string folder;
static long frame_limit;
static long frames_shown;
static bool key_taken;

static bool parse_frame_count(const char* text, long& count)
{
    // Seven characters are enough for 1000000 and keep the sum below within a 32-bit long; leading
    // zeros count towards them, so "00000012" is refused.
    if (!*text || strlen(text) > 7)
        return false;
    long value = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
    }
    count = value;
    return value <= max_frames;
}

static bool make_folder(const std::string& path)
{
    // For "a/b/c" this makes a, then a/b, then the whole path, where the search finds no further
    // slash. It starts at 1 so that the leading slash of an absolute path never yields an empty
    // part.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // EEXIST is also what a plain file of that name gives, hence the directory check after the
        // loop.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        // stat succeeded and left no error, so the reason capture_open reports is set by hand.
        errno = ENOTDIR;
        return false;
    }
    return access(path.c_str(), W_OK | X_OK) == 0;
}

static bool capture_open(std::string& error)
{
    const char* count = getenv("FLAG_CAPTURE_FRAMES");
    // Stands when the variable is unset. A limit of 0 has the key waiting before any frame is
    // shown.
    frame_limit = 12;
    if (count && !parse_frame_count(count, frame_limit)) {
        error = "FLAG_CAPTURE_FRAMES must be a whole number from 0 to 1000000, not \"" + std::string(count) + "\"";
        return false;
    }
    const char* dir = getenv("FLAG_CAPTURE_DIR");
    folder = dir && *dir ? dir : ".";
    if (!make_folder(folder)) {
        error = "cannot write frames into " + folder + ": " + strerror(errno);
        return false;
    }
    frames_shown = 0;
    key_taken = false;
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
    image.width = video_width;
    image.height = video_height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    return png_image_write_to_stdio(&image, file, 0, picture, video_width, palette) != 0;
}

// The frame is written under a hidden name and renamed into place, so a
// failed write never leaves a partial frame that looks valid.
static void capture_present(const uint8_t* picture, const colour_table& colours)
{
    char name[32];
    // Numbering starts at 1, so the first frame is frame-0001.png; numbers above 9999 simply grow
    // wider.
    snprintf(name, sizeof name, "frame-%04ld.png", frames_shown + 1);
    std::string final_path = folder + "/" + name;
    std::string partial_path = folder + "/." + name + ".partial";

    FILE* file = fopen(partial_path.c_str(), "wb");
    if (!file)
        fail("cannot write " + final_path + ": " + strerror(errno));
    bool written = write_png(file, picture, colours);
    // The flush and the close stand on the left of &&, so both run even after a failed write.
    written = fflush(file) == 0 && written;
    // Taken before fclose, which may change errno.
    int saved_errno = errno;
    written = fclose(file) == 0 && written;
    if (!written || rename(partial_path.c_str(), final_path.c_str()) != 0) {
        // Here only the rename has failed; its errno is kept before remove can replace it.
        if (written)
            saved_errno = errno;
        remove(partial_path.c_str());
        fail("cannot write " + final_path + ": " + strerror(saved_errno ? saved_errno : EIO));
    }
    frames_shown++;
}

static int16_t capture_key_waiting()
{
    // With a limit of 12, the key waits from the twelfth frame on, until capture_read_key takes
    // it.
    return frames_shown >= frame_limit && !key_taken ? -1 : 0;
}

static uint16_t capture_read_key()
{
    key_taken = true;
    return escape_keystroke;
}

static void capture_close()
{
}

const display capture_display = {capture_open, capture_present, capture_key_waiting, capture_read_key, capture_close};
