/*
 * Opens a picture, tells its format from its first bytes and hands it to that format's reader, and
 * holds what the readers share. picture_input reads the head ahead and gives it out again, so a
 * reader starts at byte 0 even on a pipe. Sizes are checked by size_taken, and rows go to
 * picture_rows, which converts them to sRGB where a usable profile calls for it and passes them to
 * the fold.
 */
#include "reading/image_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "reading/picture_input.h"

picture_input::picture_input(FILE* file, const std::string& name) : name(name), file_(file)
{
    // offset_ stays 0 here, so read() still starts with these bytes. A file shorter than the head
    // just gives a smaller head_size.
    head_size = fread(head, 1, sizeof head, file_);
}

size_t picture_input::read(void* into, size_t count)
{
    size_t from_head = 0;
    // With a full 64-byte head, 10 bytes asked at offset 60 come as 4 from the head and 6 from the
    // file.
    if (offset_ < head_size) {
        from_head = count < head_size - offset_ ? count : head_size - offset_;
        memcpy(into, head + offset_, from_head);
    }
    size_t got = from_head + (count > from_head ? fread((uint8_t*)into + from_head, 1, count - from_head, file_) : 0);
    offset_ += got;
    return got;
}

// Reads and discards instead of seeking, which works on a pipe and keeps offset_ right. False when
// the file ends first.
bool picture_input::skip(uint64_t count)
{
    uint8_t block[16384];
    while (count > 0) {
        size_t part = count < sizeof block ? (size_t)count : sizeof block;
        if (!read_all(block, part))
            return false;
        count -= part;
    }
    return true;
}

bool size_taken(long width, long height, std::string& why)
{
    if (width <= 0 || height <= 0) {
        why = "it has no pixels";
        return false;
    }
    long most = most_picture_pixels;
    // Each side is tested first, so the product is of two numbers of at most 50000000 and fits a
    // 64-bit long.
    if (width > most || height > most || width * height > most) {
        why = "it has " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
              std::to_string(most_picture_pixels) + " taken";
        return false;
    }
    if (width > most_picture_width) {
        why = "it is " + std::to_string(width) + " pixels wide, more than the " + std::to_string(most_picture_width) +
              " taken";
        return false;
    }
    return true;
}

bool decoder_bytes_taken(uint64_t bytes, const char* what, long width, long height, std::string& why)
{
    if (bytes <= most_decoder_bytes)
        return true;
    // The megabytes are rounded up, so that one byte over 96 MB reads as 97 MB, not 96.
    why = std::string("it is ") + what + " of " + std::to_string(width) + " x " + std::to_string(height) +
          " pixels, which takes " + std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB to decode, more than the " +
          std::to_string(most_decoder_bytes >> 20) + " MB taken";
    return false;
}

// The cloth takes colours as sRGB; a picture with a profile of its own means
// others, which Little CMS works out. A profile it cannot read, or one not of
// RGB, leaves the colours as they are, as browsers do.
picture_rows::picture_rows(long width, long height, const std::string& profile) : fold_((int)width, (int)height)
{
    if (profile.empty())
        return;
    cmsHPROFILE picture = cmsOpenProfileFromMem(profile.data(), (cmsUInt32Number)profile.size());
    if (picture && cmsGetColorSpace(picture) == cmsSigRgbData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // The transform outlives both profiles, which can be closed once it is made. Where it
        // cannot be made, to_srgb_ stays null and add() leaves the colours alone.
        to_srgb_ = cmsCreateTransform(picture, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
        cmsCloseProfile(srgb);
    }
    if (picture)
        cmsCloseProfile(picture);
}

picture_rows::~picture_rows()
{
    if (to_srgb_)
        cmsDeleteTransform(to_srgb_);
}

void picture_rows::add(long y, uint8_t* rgba, long count, long first, long step)
{
    if (to_srgb_)
        cmsDoTransform(to_srgb_, rgba, rgba, (cmsUInt32Number)count);
    fold_.add((int)y, rgba, (int)count, (int)first, (int)step);
}

uint32_t little_endian(const uint8_t* at, int count)
{
    // Starts from the last byte, the most significant: 0x34 0x12 gives 0x1234. More than 4 bytes
    // would push the top ones out.
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | at[i];
    return value;
}

uint32_t big_endian(const uint8_t* at, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; i++)
        value = value << 8 | at[i];
    return value;
}

namespace {

// An SVG file opens with its markup, perhaps after a byte-order mark and
// white space.
bool looks_like_markup(const picture_input& in)
{
    size_t at = in.head_size >= 3 && memcmp(in.head, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
    while (at < in.head_size && strchr(" \t\r\n", in.head[at]))
        at++;
    return at < in.head_size && in.head[at] == '<';
}

bool cloth_from_open_file(FILE* file, const char* path, cloth& woven, std::string& why)
{
    // Zeroed so that after a failed fstat the file counts as neither a folder nor a regular file.
    struct stat info = {};
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        why = "it is a folder";
        return false;
    }
    picture_input in(file, path);
    const uint8_t* h = in.head;
    bool made;
    // Tested before the empty head, as a failed read can leave one too and would then be reported
    // as an empty file.
    if (in.failed()) {
        why = strerror(errno);
        return false;
    } else if (in.head_size == 0) {
        why = S_ISREG(info.st_mode) ? "the file is empty" : "nothing came from it";
        return false;
    } else if (looks_like_markup(in)) {
        made = cloth_from_svg(in, woven, why);
    } else if (in.head_size >= 8 && memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) {
        made = cloth_from_png(in, woven, why);
    } else if (in.head_size >= 3 && h[0] == 0xff && h[1] == 0xd8 && h[2] == 0xff) {
        made = cloth_from_jpeg(in, woven, why);
    } else if (in.head_size >= 6 && (memcmp(h, "GIF87a", 6) == 0 || memcmp(h, "GIF89a", 6) == 0)) {
        made = cloth_from_gif(in, woven, why);
    } else if (in.head_size >= 2 && memcmp(h, "BM", 2) == 0) {
        made = cloth_from_bmp(in, woven, why);
    } else if (in.head_size >= 12 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WEBP", 4) == 0) {
        made = cloth_from_webp(in, woven, why);
    } else {
        why = "it is not a PNG, JPEG, GIF, BMP, WebP or SVG picture";
        return false;
    }
    // A read error replaces the decoder's reason, since to a decoder it looks like a file that
    // ended early.
    if (!made && in.failed())
        why = strerror(errno);
    return made;
}

}  // namespace

bool cloth_from_stream(FILE* file, const char* name, cloth& woven, std::string& why)
{
    return cloth_from_open_file(file, name, woven, why);
}

bool cloth_from_file(const char* path, cloth& woven, std::string& why)
{
    // Standard input is used as it is and left open; only a file opened below is closed here.
    if (strcmp(path, "-") == 0)
        return cloth_from_open_file(stdin, path, woven, why);
    FILE* file = fopen(path, "rb");
    if (!file) {
        why = strerror(errno);
        return false;
    }
    bool made = cloth_from_open_file(file, path, woven, why);
    fclose(file);
    return made;
}
