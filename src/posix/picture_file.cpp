/*
 * Loads a picture file and weaves it into a cloth, or gives a reason that completes the caller's
 * message. The header is read first, so the format, the size and WebP animation are known before
 * anything is decoded. Still pictures then go through SDL2_image and animated WebP through
 * libwebp. Both end as rows of RGBA bytes handed to the same weaving function, and each decoder's
 * memory is released after that call.
 */
#include "picture_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>
#include <webp/demux.h>

#include <vector>

namespace {

// SDL2_image has no way to ask a picture's size without decoding it, so the
// size is read from the fields that each format keeps at its start; the
// formats read here are the ones taken.
class header_reader {
public:
    explicit header_reader(FILE* file) : file_(file) {}

    // Set as a side effect of `size`, so it means something only after that call.
    bool animated_webp = false;

    // Seeks from the start each time, so reads may come in any order; a short read counts as
    // failure.
    bool bytes(long offset, uint8_t* into, size_t count)
    {
        return fseek(file_, offset, SEEK_SET) == 0 && fread(into, 1, count, file_) == count;
    }

    bool size(long& width, long& height)
    {
        // Twelve bytes tell the formats apart; longer headers are read again from the start once
        // the format is known, so a tiny GIF is not turned away for being shorter than a WebP
        // header.
        uint8_t h[30] = {};
        if (!bytes(0, h, 12))
            return false;
        if (memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && bytes(0, h, 24) && memcmp(h + 12, "IHDR", 4) == 0) {
            width = big_endian(h + 16, 4);
            height = big_endian(h + 20, 4);
            return true;
        }
        if (memcmp(h, "GIF87a", 6) == 0 || memcmp(h, "GIF89a", 6) == 0) {
            width = little_endian(h + 6, 2);
            height = little_endian(h + 8, 2);
            return true;
        }
        if (memcmp(h, "BM", 2) == 0 && bytes(0, h, 26)) {
            // The 12-byte header stores 16-bit sizes, the later ones signed 32-bit. The cast
            // brings the sign back, as `little_endian` yields a positive value where long has 64
            // bits.
            bool old_header = little_endian(h + 14, 4) == 12;
            width = old_header ? little_endian(h + 18, 2) : (int32_t)little_endian(h + 18, 4);
            height = old_header ? little_endian(h + 20, 2) : (int32_t)little_endian(h + 22, 4);
            height = height < 0 ? -height : height;  // rows from the top
            // Only the height may be negative in a BMP; a negative width makes the header
            // unreadable.
            return width >= 0;
        }
        if (memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WEBP", 4) == 0 && bytes(0, h, 30))
            return webp_size(h, width, height);
        if (h[0] == 0xff && h[1] == 0xd8)
            return jpeg_size(width, height);
        return false;
    }

private:
    // The first byte weighs most: 04 00 gives 1024, where `little_endian` would give 4.
    static long big_endian(const uint8_t* at, int count)
    {
        long value = 0;
        for (int i = 0; i < count; i++)
            value = value << 8 | at[i];
        return value;
    }

    static long little_endian(const uint8_t* at, int count)
    {
        long value = 0;
        for (int i = count - 1; i >= 0; i--)
            value = value << 8 | at[i];
        return value;
    }

    // The three chunk types keep the size in different places. The lossy one stores it directly in
    // 14 bits, with scaling bits above that the mask removes. The other two store one less than
    // the size, so 999 means 1000 pixels.
    bool webp_size(const uint8_t* h, long& width, long& height)
    {
        if (memcmp(h + 12, "VP8 ", 4) == 0) {
            width = little_endian(h + 26, 2) & 0x3fff;
            height = little_endian(h + 28, 2) & 0x3fff;
        } else if (memcmp(h + 12, "VP8L", 4) == 0) {
            // Both sizes are packed into one 32-bit value, the width in the low 14 bits and the
            // height in the next 14.
            long bits = little_endian(h + 21, 4);
            width = (bits & 0x3fff) + 1;
            height = (bits >> 14 & 0x3fff) + 1;
        } else if (memcmp(h + 12, "VP8X", 4) == 0) {
            width = little_endian(h + 24, 3) + 1;
            height = little_endian(h + 27, 3) + 1;
            animated_webp = (h[20] & animation_flag) != 0;
        } else {
            return false;
        }
        return true;
    }

    static const uint8_t animation_flag = 0x02;

    // The markers up to the first frame header, which holds the size.
    bool jpeg_size(long& width, long& height)
    {
        // Past the two-byte start marker that `size` has already matched.
        long at = 2;
        uint8_t m[9];
        while (bytes(at, m, 4) && m[0] == 0xff) {
            uint8_t marker = m[1];
            // Extra 0xff bytes may pad the space before a marker, so this moves one byte and looks
            // again.
            if (marker == 0xff) {
                at++;
                continue;
            }
            // The three codes left out lie in the same range but hold tables or are reserved, so
            // their bytes are no picture size.
            bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame) {
                if (!bytes(at, m, 9))
                    return false;
                // JPEG stores the height before the width.
                height = big_endian(m + 5, 2);
                width = big_endian(m + 7, 2);
                return true;
            }
            bool standalone = marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
            // A segment's length counts its own two bytes but not the marker's: a length of 16
            // moves on by 18. Standalone markers have no length to read.
            at += standalone ? 2 : 2 + big_endian(m + 2, 2);
        }
        return false;
    }

    FILE* file_;
};

// libpng writes its errors to stderr before SDL2_image takes them up; the
// run's one message says what went wrong instead.
class quiet_stderr {
public:
    // Works on the descriptor, not on the `stderr` stream, so it also catches what a library
    // writes. It affects the whole process while the object lives.
    quiet_stderr() : saved_(dup(2))
    {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~quiet_stderr()
    {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }

private:
    int saved_;
};

// The caller frees the returned surface. RGBA32 means bytes in the order red, green, blue, alpha
// on either endianness, which is the layout the weaving call is given.
SDL_Surface* decode(const char* path, std::string& why)
{
    SDL_Surface* rgba = nullptr;
    {
        // The inner block ends this object's life, so stderr is back before the function returns.
        quiet_stderr quiet;
        SDL_Surface* decoded = IMG_Load(path);
        if (decoded) {
            rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(decoded);
        }
    }
    // One test covers both failures, as a failed load and a failed conversion leave their text in
    // the same SDL error.
    if (!rgba)
        why = std::string("it cannot be decoded (") + IMG_GetError() + ")";
    return rgba;
}

// SDL2_image takes only still WebP pictures; libwebp, which it decodes them
// with, gives an animated one's first frame.
bool cloth_from_first_webp_frame(const char* path, cloth& woven, std::string& why)
{
    FILE* file = fopen(path, "rb");
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    // A file that no longer opens leaves `bytes` empty; the decoder then cannot be made, and the
    // failure is reported below.
    for (size_t got; file && (got = fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    if (file)
        fclose(file);
    WebPData data = {bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    uint8_t* frame = nullptr;
    int timestamp;
    bool decoded = decoder && WebPAnimDecoderGetInfo(decoder, &info) && WebPAnimDecoderGetNext(decoder, &frame, &timestamp);
    // The frame belongs to the decoder and covers the whole canvas, so it is woven before the
    // decoder is deleted.
    bool woven_well = decoded && cloth_from_pixels(frame, (int)info.canvas_width, (int)info.canvas_height, woven, why);
    // A failure in weaving keeps the reason that `cloth_from_pixels` was handed `why` to give.
    if (!decoded)
        why = "it cannot be decoded (a broken animated WebP picture)";
    WebPAnimDecoderDelete(decoder);
    return woven_well;
}

}  // namespace

bool cloth_from_file(const char* path, cloth& woven, std::string& why)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        why = strerror(errno);
        return false;
    }
    struct stat info;
    // On Linux a folder opens for reading without error and fails only when read, so it needs its
    // own test to get a fitting message.
    if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        fclose(file);
        why = "it is a folder";
        return false;
    }
    header_reader header(file);
    long width = 0, height = 0;
    bool known = header.size(width, height);
    // An empty file also fails the header test, so it is told apart here and reported first.
    bool empty = fseek(file, 0, SEEK_END) == 0 && ftell(file) == 0;
    fclose(file);
    if (empty) {
        why = "the file is empty";
        return false;
    }
    if (!known) {
        why = "it is not a PNG, JPEG, GIF, BMP or WebP picture";
        return false;
    }
    if (width == 0 || height == 0) {
        why = "it has no pixels";
        return false;
    }
    if (width * height > most_picture_pixels) {
        why = "it has " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
              std::to_string(most_picture_pixels) + " taken";
        return false;
    }

    if (header.animated_webp)
        return cloth_from_first_webp_frame(path, woven, why);
    SDL_Surface* rgba = decode(path, why);
    if (!rgba)
        return false;
    // Rows of 4-byte pixels need no padding: SDL's pitch is the row's width.
    bool woven_well = cloth_from_pixels((const uint8_t*)rgba->pixels, rgba->w, rgba->h, woven, why);
    SDL_FreeSurface(rgba);
    return woven_well;
}
