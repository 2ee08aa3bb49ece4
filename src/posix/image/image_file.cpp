#include "image/image_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <lcms2.h>
#include <webp/demux.h>
#include <zlib.h>

#include "host/quiet_stderr.h"

namespace {

// Larger embedded colour profiles are left unread.
const size_t most_profile_bytes = 4 << 20;

long big_endian(const uint8_t* at, int count)
{
    long value = 0;
    for (int i = 0; i < count; i++)
        value = value << 8 | at[i];
    return value;
}

long little_endian(const uint8_t* at, int count)
{
    long value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | at[i];
    return value;
}

// SDL2_image has no way to ask a picture's size without decoding it, and
// reads no colour profile, so both are read from the fields that each format
// keeps before its pixels; the formats read here are the ones taken.
class header_reader {
public:
    explicit header_reader(FILE* file) : file_(file) {}

    long width = 0, height = 0;
    bool animated_webp = false;
    std::string profile;  // an ICC profile, where the picture carries one

    bool read()
    {
        uint8_t h[30] = {};
        if (!bytes(0, h, 12))
            return false;
        if (memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && bytes(0, h, 24) && memcmp(h + 12, "IHDR", 4) == 0) {
            width = big_endian(h + 16, 4);
            height = big_endian(h + 20, 4);
            png_profile();
            return true;
        }
        if (memcmp(h, "GIF87a", 6) == 0 || memcmp(h, "GIF89a", 6) == 0) {
            width = little_endian(h + 6, 2);
            height = little_endian(h + 8, 2);
            return true;
        }
        if (memcmp(h, "BM", 2) == 0 && bytes(0, h, 26)) {
            bool old_header = little_endian(h + 14, 4) == 12;
            width = old_header ? little_endian(h + 18, 2) : (int32_t)little_endian(h + 18, 4);
            height = old_header ? little_endian(h + 20, 2) : (int32_t)little_endian(h + 22, 4);
            height = height < 0 ? -height : height;  // rows from the top
            return width >= 0;
        }
        if (memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, "WEBP", 4) == 0 && bytes(0, h, 30))
            return webp(h);
        if (h[0] == 0xff && h[1] == 0xd8)
            return jpeg();
        return false;
    }

private:
    bool bytes(long offset, uint8_t* into, size_t count)
    {
        return fseek(file_, offset, SEEK_SET) == 0 && fread(into, 1, count, file_) == count;
    }

    std::string text(long offset, long count)
    {
        std::string read(count > 0 && (size_t)count <= most_profile_bytes ? count : 0, '\0');
        return bytes(offset, (uint8_t*)&read[0], read.size()) ? read : std::string();
    }

    // The iCCP chunk, before the first of the pixels: a name, a compression
    // method and the profile deflated.
    void png_profile()
    {
        uint8_t chunk[8];
        for (long at = 8; bytes(at, chunk, 8) && memcmp(chunk + 4, "IDAT", 4) != 0;) {
            long length = big_endian(chunk, 4);
            if (memcmp(chunk + 4, "iCCP", 4) == 0) {
                std::string data = text(at + 8, length);
                size_t name_end = data.find('\0');
                if (name_end != std::string::npos && name_end + 2 < data.size())
                    profile = inflated(data.substr(name_end + 2));
                return;
            }
            at += 12 + length;
        }
    }

    static std::string inflated(const std::string& deflated)
    {
        z_stream stream = {};
        if (inflateInit(&stream) != Z_OK)
            return "";
        std::string out(most_profile_bytes, '\0');
        stream.next_in = (Bytef*)deflated.data();
        stream.avail_in = (uInt)deflated.size();
        stream.next_out = (Bytef*)&out[0];
        stream.avail_out = (uInt)out.size();
        bool whole = inflate(&stream, Z_FINISH) == Z_STREAM_END;
        out.resize(whole ? stream.total_out : 0);
        inflateEnd(&stream);
        return out;
    }

    // The VP8X header of an extended file says whether it is animated; its
    // ICCP chunk follows it.
    bool webp(const uint8_t* h)
    {
        if (memcmp(h + 12, "VP8 ", 4) == 0) {
            width = little_endian(h + 26, 2) & 0x3fff;
            height = little_endian(h + 28, 2) & 0x3fff;
        } else if (memcmp(h + 12, "VP8L", 4) == 0) {
            long bits = little_endian(h + 21, 4);
            width = (bits & 0x3fff) + 1;
            height = (bits >> 14 & 0x3fff) + 1;
        } else if (memcmp(h + 12, "VP8X", 4) == 0) {
            const uint8_t animation_flag = 0x02;
            width = little_endian(h + 24, 3) + 1;
            height = little_endian(h + 27, 3) + 1;
            animated_webp = (h[20] & animation_flag) != 0;
            uint8_t chunk[8];
            if (bytes(30, chunk, 8) && memcmp(chunk, "ICCP", 4) == 0)
                profile = text(38, little_endian(chunk + 4, 4));
        } else {
            return false;
        }
        return true;
    }

    // The markers up to the first frame header, which holds the size; a
    // profile comes before it in APP2 segments, numbered from 1.
    bool jpeg()
    {
        static const char icc_tag[] = "ICC_PROFILE";
        std::map<int, std::string> profile_parts;
        long at = 2;
        uint8_t m[18];
        while (bytes(at, m, 4) && m[0] == 0xff) {
            uint8_t marker = m[1];
            if (marker == 0xff) {
                at++;
                continue;
            }
            bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame) {
                if (!bytes(at, m, 9))
                    return false;
                height = big_endian(m + 5, 2);
                width = big_endian(m + 7, 2);
                for (const auto& part : profile_parts)
                    profile += part.second;
                return true;
            }
            long length = big_endian(m + 2, 2);
            if (marker == 0xe2 && length > 16 && bytes(at, m, 18) && memcmp(m + 4, icc_tag, sizeof icc_tag) == 0)
                profile_parts[m[16]] = text(at + 18, length - 16);
            bool standalone = marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8);
            at += standalone ? 2 : 2 + length;
        }
        return false;
    }

    FILE* file_;
};

// The cloth takes colours as sRGB; a picture with a profile of its own means
// others, which Little CMS works out. A profile it cannot read, or one not of
// RGB, leaves the colours as they are, as browsers do.
void convert_to_srgb(const std::string& profile, uint8_t* rgba, size_t pixels)
{
    if (profile.empty())
        return;
    cmsHPROFILE picture = cmsOpenProfileFromMem(profile.data(), (cmsUInt32Number)profile.size());
    if (picture && cmsGetColorSpace(picture) == cmsSigRgbData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            cmsCreateTransform(picture, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
        if (transform) {
            cmsDoTransform(transform, rgba, rgba, (cmsUInt32Number)pixels);
            cmsDeleteTransform(transform);
        }
        cmsCloseProfile(srgb);
    }
    if (picture)
        cmsCloseProfile(picture);
}

bool cloth_from_rgba(uint8_t* rgba, int width, int height, const std::string& profile, cloth& woven,
                     std::string& why)
{
    convert_to_srgb(profile, rgba, (size_t)width * height);
    return cloth_from_pixels(rgba, width, height, woven, why);
}

// SDL2_image takes only still WebP pictures; libwebp, which it decodes them
// with, gives an animated one's first frame.
bool cloth_from_first_webp_frame(const char* path, const std::string& profile, cloth& woven, std::string& why)
{
    FILE* file = fopen(path, "rb");
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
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
    bool decoded =
        decoder && WebPAnimDecoderGetInfo(decoder, &info) && WebPAnimDecoderGetNext(decoder, &frame, &timestamp);
    bool woven_well =
        decoded && cloth_from_rgba(frame, (int)info.canvas_width, (int)info.canvas_height, profile, woven, why);
    if (!decoded)
        why = "it cannot be decoded (a broken animated WebP picture)";
    WebPAnimDecoderDelete(decoder);
    return woven_well;
}

SDL_Surface* decode(const char* path, std::string& why)
{
    SDL_Surface* rgba = nullptr;
    {
        quiet_stderr quiet;  // libpng's errors, before SDL2_image takes them up
        SDL_Surface* decoded = IMG_Load(path);
        if (decoded) {
            rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(decoded);
        }
    }
    if (!rgba)
        why = std::string("it cannot be decoded (") + IMG_GetError() + ")";
    return rgba;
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
    bool folder = fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
    header_reader header(file);
    bool known = !folder && header.read();
    bool empty = !folder && fseek(file, 0, SEEK_END) == 0 && ftell(file) == 0;
    fclose(file);
    if (folder || empty || !known) {
        why = folder  ? "it is a folder"
              : empty ? "the file is empty"
                      : "it is not a PNG, JPEG, GIF, BMP or WebP picture";
        return false;
    }
    if (header.width == 0 || header.height == 0) {
        why = "it has no pixels";
        return false;
    }
    long most = most_picture_pixels;
    if (header.width > most || header.height > most || header.width * header.height > most) {
        why = "it has " + std::to_string(header.width) + " x " + std::to_string(header.height) +
              " pixels, more than the " + std::to_string(most_picture_pixels) + " taken";
        return false;
    }

    if (header.animated_webp)
        return cloth_from_first_webp_frame(path, header.profile, woven, why);
    SDL_Surface* rgba = decode(path, why);
    if (!rgba)
        return false;
    // Rows of 4-byte pixels need no padding: SDL's pitch is the row's width.
    bool woven_well = cloth_from_rgba((uint8_t*)rgba->pixels, rgba->w, rgba->h, header.profile, woven, why);
    SDL_FreeSurface(rgba);
    return woven_well;
}
