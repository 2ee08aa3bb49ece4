// What every format's reader shares: the open file read once from its start,
// the check of a picture's size against what is taken, and the rows handed
// on to the fold, in sRGB.
#ifndef FLAG_POSIX_READING_PICTURE_INPUT_H
#define FLAG_POSIX_READING_PICTURE_INPUT_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include <lcms2.h>

#include "weaving.h"

// Larger embedded colour profiles are left unread.
const size_t most_profile_bytes = 4 << 20;

// What a format's library may hold besides the rows it hands over: the
// lossless WebP decoder, for one, keeps the whole picture.
const uint64_t most_decoder_bytes = 96 << 20;

// The file from its first byte, in order, never twice: the first bytes are
// read ahead to tell the format, then handed out again before the rest.
class picture_input {
public:
    picture_input(FILE* file, const std::string& name);

    std::string name;  // as the user gave it
    uint8_t head[64];
    size_t head_size;

    size_t read(void* into, size_t count);
    bool read_all(void* into, size_t count) { return read(into, count) == count; }
    bool skip(uint64_t count);
    uint64_t offset() const { return offset_; }
    bool failed() const { return ferror(file_) != 0; }

private:
    FILE* file_;
    uint64_t offset_ = 0;
};

// Within the pixels and the width taken; otherwise false with the reason.
bool size_taken(long width, long height, std::string& why);

// Within what a decoder may hold; otherwise false with the reason, which
// names the picture as `what` ("a progressive JPEG").
bool decoder_bytes_taken(uint64_t bytes, const char* what, long width, long height, std::string& why);

// Rows of 8-bit RGBA, converted from the picture's colour profile to sRGB
// where it has one, folded as they come.
class picture_rows {
public:
    picture_rows(long width, long height, const std::string& profile);
    ~picture_rows();
    picture_rows(const picture_rows&) = delete;
    picture_rows& operator=(const picture_rows&) = delete;

    // `rgba` is converted in place.
    void add(long y, uint8_t* rgba, long count, long first = 0, long step = 1);
    bool weave_into(cloth& woven, std::string& why) const { return fold_.weave_into(woven, why); }

private:
    picture_fold fold_;
    cmsHTRANSFORM to_srgb_ = nullptr;
};

// Each format from its first byte; false, with a few words in `why`, where
// the picture cannot be used.
bool cloth_from_png(picture_input& in, cloth& woven, std::string& why);
bool cloth_from_jpeg(picture_input& in, cloth& woven, std::string& why);
bool cloth_from_gif(picture_input& in, cloth& woven, std::string& why);
bool cloth_from_bmp(picture_input& in, cloth& woven, std::string& why);
bool cloth_from_webp(picture_input& in, cloth& woven, std::string& why);
bool cloth_from_svg(picture_input& in, cloth& woven, std::string& why);

// Little-endian and big-endian fields.
uint32_t little_endian(const uint8_t* at, int count);
uint32_t big_endian(const uint8_t* at, int count);

#endif
