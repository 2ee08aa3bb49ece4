/*
 * Turns RGBA pictures held in memory into files of many formats, and builds unusual files for
 * decoders to meet. write_picture chooses a writer by format, and the palette forms of PNG, GIF
 * and BMP first go through index_colours. PNG, GIF, JPEG and WebP are encoded by their libraries,
 * while BMP is put together byte by byte with put_le. The functions after the animated writers
 * make files with chosen headers, markers, chunks or repeated parts, some by cutting open what an
 * ordinary writer made and inserting bytes. No state is kept between calls.
 */
#include "picture_files.h"

#include <stdio.h>
#include <unistd.h>
#include <string.h>

#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "process.h"

namespace {

// The picture's colours, transparent pixels as one more entry, and the
// index of each pixel; at most 255 colours.
struct indexed {
    std::vector<uint8_t> colours;  // red, green, blue
    int transparent = -1;
    std::vector<uint8_t> pixels;
};

// Looks each pixel up among the colours found so far and appends it if new, so entries stand in
// order of first appearance. Alpha counts only as zero or not. A clear pixel, a black one and a
// red one get indices 0, 1 and 2: clear is stored as black but kept apart from it.
indexed index_colours(const rgba_picture& picture)
{
    indexed result;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            const uint8_t* p = picture.at(x, y);
            int found = -1;
            if (p[3] == 0) {
                if (result.transparent < 0) {
                    result.transparent = (int)result.colours.size() / 3;
                    result.colours.insert(result.colours.end(), {0, 0, 0});
                }
                found = result.transparent;
            }
            // Runs only while nothing is found, so a clear pixel skips it. The transparent entry
            // is passed over, or opaque black would match it and vanish.
            for (size_t i = 0; found < 0 && i < result.colours.size(); i += 3)
                if ((int)i / 3 != result.transparent && memcmp(&result.colours[i], p, 3) == 0)
                    found = (int)i / 3;
            if (found < 0) {
                found = (int)result.colours.size() / 3;
                result.colours.insert(result.colours.end(), p, p + 3);
            }
            // Index 255 still fits the byte; 256 would wrap to 0 in the cast below.
            if (found > 255)
                throw std::runtime_error("too many colours for an indexed picture");
            result.pixels.push_back((uint8_t)found);
        }
    return result;
}

void write_png(const std::string& path, const rgba_picture& picture, picture_format format, const std::string& profile)
{
    FILE* file = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!file || setjmp(png_jmpbuf(png)))
        throw std::runtime_error("cannot write " + path);
    png_init_io(png, file);
    std::vector<std::vector<uint8_t>> rows(picture.height);
    if (format == picture_format::png_palette) {
        indexed colours = index_colours(picture);
        int count = (int)colours.colours.size() / 3;
        png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, (png_const_colorp)colours.colours.data(), count);
        // One alpha for each palette entry, 255 but for the transparent one. The chunk is left out
        // where the picture has no clear pixel.
        std::vector<uint8_t> alpha(count, 255);
        if (colours.transparent >= 0) {
            alpha[colours.transparent] = 0;
            png_set_tRNS(png, info, alpha.data(), count, nullptr);
        }
        for (int y = 0; y < picture.height; y++)
            rows[y].assign(colours.pixels.begin() + (size_t)y * picture.width,
                           colours.pixels.begin() + (size_t)(y + 1) * picture.width);
    } else {
        // The 16-bit form has no alpha channel, so a clear pixel is written there as its bare
        // colour.
        bool deep = format == picture_format::png_16bit;
        png_set_IHDR(png, info, picture.width, picture.height, deep ? 16 : 8,
                     deep ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                     format == picture_format::png_interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        for (int y = 0; y < picture.height; y++)
            for (int x = 0; x < picture.width; x++)
                for (int c = 0; c < (deep ? 3 : 4); c++) {
                    uint8_t v = picture.at(x, y)[c];
                    rows[y].push_back(v);
                    if (deep)
                        rows[y].push_back(v);  // v x 257, high byte first
                }
    }
    if (!profile.empty())
        png_set_iCCP(png, info, "picture", PNG_COMPRESSION_TYPE_BASE, (png_const_bytep)profile.data(),
                     (png_uint_32)profile.size());
    // libpng is given pointers into `rows`, not the rows themselves, so `rows` must not be resized
    // from here until png_write_png is done.
    std::vector<png_bytep> row_pointers;
    for (std::vector<uint8_t>& row : rows)
        row_pointers.push_back(row.data());
    png_set_rows(png, info, row_pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
}

// An interlaced frame's rows go every eighth from the first, every eighth
// from the fifth, every fourth from the third, then the odd ones.
void put_gif_frame(GifFileType* gif, const indexed& colours, int width, int height, bool interlaced)
{
    // Nothing is cleared after a frame, so the next one's transparent pixels show this one
    // through. The delay is 10 hundredths, 100 ms, and `transparent` at -1 is giflib's own value
    // for no transparent colour.
    GraphicsControlBlock control = {DISPOSE_DO_NOT, false, 10, colours.transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // A graphics control extension applies to the image after it, so it has to go out before the
    // image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    // At a height of 10 the interlaced passes write rows 0 and 8, then 4, then 2 and 6, then 1, 3,
    // 5, 7 and 9. Otherwise a single pass takes them in order.
    for (int pass = 0; pass < (interlaced ? 4 : 1); pass++)
        for (int y = interlaced ? starts[pass] : 0; y < height; y += interlaced ? steps[pass] : 1)
            EGifPutLine(gif, (GifPixelType*)&colours.pixels[(size_t)y * width], width);
}

// Each frame's colours come first in one shared table of 256.
void write_gif(const std::string& path, const std::vector<rgba_picture>& frames, bool interlaced = false)
{
    // The frames are indexed before the file is opened, so a frame of too many colours throws
    // without touching the path.
    std::vector<indexed> indexed_frames;
    std::vector<GifColorType> table(256, GifColorType{0, 0, 0});
    for (const rgba_picture& frame : frames)
        indexed_frames.push_back(index_colours(frame));
    int error;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        throw std::runtime_error("cannot write " + path);
    // One table for all: the frames' colours one after another.
    size_t next = 0;
    // Moves each frame's indices up by the entries already taken. If the first frame has 3
    // colours, the second's index 0 becomes 3 and its transparent index 1 becomes 4. A colour in
    // both frames takes two entries, and at() throws once the sum passes 256.
    for (indexed& frame : indexed_frames) {
        size_t first = next;
        for (size_t i = 0; i < frame.colours.size(); i += 3, next++)
            table.at(next) = GifColorType{frame.colours[i], frame.colours[i + 1], frame.colours[i + 2]};
        for (uint8_t& p : frame.pixels)
            p = (uint8_t)(p + first);
        if (frame.transparent >= 0)
            frame.transparent += (int)first;
    }
    ColorMapObject* map = GifMakeMapObject(256, table.data());
    // Asks for the 89a version, which the control extensions need; it must come before the screen
    // descriptor, as the signature is written along with that.
    EGifSetGifVersion(gif, true);
    // The first frame's size serves for the screen and for each frame, so the frames must all
    // share it.
    EGifPutScreenDesc(gif, frames[0].width, frames[0].height, 8, 0, map);
    for (const indexed& frame : indexed_frames)
        put_gif_frame(gif, frame, frames[0].width, frames[0].height, interlaced);
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
}

// Appends the lowest byte first: 0x1234 in 2 bytes gives 34 12. Bytes of the value beyond `bytes`
// are dropped.
void put_le(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += (char)(value >> (8 * i) & 0xff);
}

// A row's palette indices as runs of one index at most 255 long, each run
// of two alternating indices at 4 bits; then the row's end.
std::string run_length_row(const uint8_t* indices, int width, bool four)
{
    std::string out;
    // The count is a single byte, so longer runs are split: 300 pixels of index 7 give 255, 7, 45,
    // 7 and then the row's end 0, 0. At 4 bits the index fills both halves of its byte, 7 becoming
    // 0x77.
    for (int x = 0; x < width;) {
        int run = 1;
        while (x + run < width && run < 255 && indices[x + run] == indices[x])
            run++;
        out += (char)run;
        out += (char)(four ? indices[x] << 4 | indices[x] : indices[x]);
        x += run;
    }
    return out + std::string("\0\0", 2);
}

// 24-bit rows from the bottom; 32-bit with an alpha mask in a V4 header; 8
// and 4 bits of a palette, the 8-bit rows from the top; RLE8 and RLE4.
void write_bmp(const std::string& path, const rgba_picture& picture, picture_format format)
{
    bool alpha = format == picture_format::bmp_alpha;
    bool with_palette = !alpha && format != picture_format::bmp;
    bool four = format == picture_format::bmp_palette_4 || format == picture_format::bmp_rle4;
    bool runs = format == picture_format::bmp_rle8 || format == picture_format::bmp_rle4;
    bool top_down = format == picture_format::bmp_palette_8;
    int bits = alpha ? 32 : with_palette ? (four ? 4 : 8) : 24;
    // The palette has no alpha, so clear pixels come out black. The 4-bit forms need a picture of
    // at most 16 entries, clear included, since an index has to fit half a byte.
    indexed colours = with_palette ? index_colours(picture) : indexed{};
    int palette_size = (int)colours.colours.size() / 3;
    uint32_t header = alpha ? 108 : 40;
    // The file header's 14 bytes, the picture header and 4 bytes a palette entry: with 3 colours
    // 14 + 40 + 12 = 66.
    uint32_t pixels_at = 14 + header + palette_size * 4;

    std::string pixels;
    // Rows are padded to whole 4-byte words. Five pixels at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words or 16 bytes; at 4 bits they take one word.
    int row_bytes = (picture.width * bits + 31) / 32 * 4;
    for (int r = 0; r < picture.height; r++) {
        int y = top_down ? r : picture.height - 1 - r;
        const uint8_t* row_indices = with_palette ? &colours.pixels[(size_t)y * picture.width] : nullptr;
        if (runs) {
            pixels += run_length_row(row_indices, picture.width, four);
            continue;
        }
        std::string row(row_bytes, '\0');
        for (int x = 0; x < picture.width; x++) {
            const uint8_t* p = picture.at(x, y);
            // The left pixel goes in the high half: indices 1 and 2 make 0x12. OR works because
            // the row starts as zeros.
            if (with_palette && four)
                row[x / 2] = (char)(row[x / 2] | row_indices[x] << (x % 2 ? 0 : 4));
            else if (with_palette)
                row[x] = (char)row_indices[x];
            else
                for (int c = 0; c < bits / 8; c++)
                    row[x * bits / 8 + c] = (char)(c < 3 ? p[2 - c] : p[3]);  // blue, green, red, alpha
        }
        pixels += row;
    }
    // The end-of-picture code, following the last row's own end code.
    if (runs)
        pixels += std::string("\0\1", 2);

    std::string out = "BM";
    put_le(out, pixels_at + (uint32_t)pixels.size(), 4);
    put_le(out, 0, 4);
    put_le(out, pixels_at, 4);
    put_le(out, header, 4);
    put_le(out, picture.width, 4);
    // A negative height tells the reader that the rows start at the top; -12 goes out as its two's
    // complement, F4 FF FF FF.
    put_le(out, top_down ? -picture.height : picture.height, 4);
    put_le(out, 1, 2);
    put_le(out, bits, 2);
    put_le(out, alpha ? 3 : runs ? (four ? 2 : 1) : 0, 4);  // bit fields, RLE4, RLE8 or none
    put_le(out, (uint32_t)pixels.size(), 4);
    put_le(out, 0, 4);  // the pixels a metre, across and down
    put_le(out, 0, 4);
    put_le(out, palette_size, 4);
    put_le(out, 0, 4);
    // The 40 bytes already written and the four masks make 56, and zeros fill the header up to its
    // 108.
    if (alpha) {
        for (uint32_t mask : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
            put_le(out, mask, 4);
        out.append(108 - 56, '\0');  // the colour space and its end points
    }
    for (int i = 0; i < palette_size; i++)
        out += {(char)colours.colours[i * 3 + 2], (char)colours.colours[i * 3 + 1], (char)colours.colours[i * 3], '\0'};
    write_file(path, out + pixels);
}

// Baseline at quality 95, or in the encoder's own progressive scans. In
// inverted CMYK each channel is the light left: red, green, blue and a full
// fourth.
std::string jpeg_bytes(const rgba_picture& picture, bool progressive, const std::string& profile, bool cmyk = false)
{
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    // The standard handler prints the message and exits the process on a fatal error, so nothing
    // below checks for failure.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows; pointer and size are final
    // after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = picture.width;
    jpeg.image_height = picture.height;
    jpeg.input_components = cmyk ? 4 : 3;
    jpeg.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first, and the quality and the
    // progressive scans are set afterwards, or this call would overwrite them.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 95, true);
    if (progressive)
        jpeg_simple_progression(&jpeg);
    jpeg_start_compress(&jpeg, true);
    // The profile's markers have to go between the start of compression and the first scanline.
    if (!profile.empty())
        jpeg_write_icc_profile(&jpeg, (const JOCTET*)profile.data(), (unsigned)profile.size());
    int components = cmyk ? 4 : 3;
    // Filled with 255 once; the copy below writes three bytes a pixel, so the fourth CMYK channel
    // stays full throughout. Alpha is not carried over.
    std::vector<uint8_t> row(picture.width * components, 255);
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++)
            memcpy(&row[x * components], picture.at(x, y), 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::string file((const char*)buffer, size);
    free(buffer);
    return file;
}

void write_webp(const std::string& path, const rgba_picture& picture, const std::string& profile)
{
    uint8_t* encoded = nullptr;
    size_t size = WebPEncodeLosslessRGBA(picture.pixels.data(), picture.width, picture.height, picture.width * 4,
                                         &encoded);
    if (!size)
        throw std::runtime_error("cannot encode " + path);
    std::string file((const char*)encoded, size);
    WebPFree(encoded);
    // A plain still has no place for a profile, so the mux takes the encoded file apart, adds the
    // ICCP chunk and assembles a new file. The copy flags of 1 give the mux data of its own.
    if (!profile.empty()) {
        WebPData image = {(const uint8_t*)file.data(), file.size()};
        WebPData icc = {(const uint8_t*)profile.data(), profile.size()};
        WebPMux* mux = WebPMuxCreate(&image, 1);
        WebPData assembled;
        WebPDataInit(&assembled);
        if (!mux || WebPMuxSetChunk(mux, "ICCP", &icc, 1) != WEBP_MUX_OK ||
            WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
            throw std::runtime_error("cannot add a profile to " + path);
        file.assign((const char*)assembled.bytes, assembled.size);
        WebPDataClear(&assembled);
        WebPMuxDelete(mux);
    }
    write_file(path, file);
}

}  // namespace

// `profile` reaches the PNG, JPEG and WebP writers; for GIF and BMP it is ignored. An empty one
// adds no profile.
void write_picture(const std::string& path, const rgba_picture& picture, picture_format format,
                   const std::string& profile)
{
    switch (format) {
    case picture_format::png:
    case picture_format::png_interlaced:
    case picture_format::png_16bit:
    case picture_format::png_palette:
        write_png(path, picture, format, profile);
        break;
    case picture_format::gif:
    case picture_format::gif_interlaced:
        write_gif(path, {picture}, format == picture_format::gif_interlaced);
        break;
    case picture_format::bmp:
    case picture_format::bmp_alpha:
    case picture_format::bmp_palette_8:
    case picture_format::bmp_palette_4:
    case picture_format::bmp_rle8:
    case picture_format::bmp_rle4:
        write_bmp(path, picture, format);
        break;
    case picture_format::jpeg:
        write_file(path, jpeg_bytes(picture, false, profile));
        break;
    case picture_format::jpeg_cmyk:
        write_file(path, jpeg_bytes(picture, false, profile, true));
        break;
    case picture_format::webp:
        write_webp(path, picture, profile);
        break;
    }
}

void write_animated_gif(const std::string& path, const std::vector<rgba_picture>& frames)
{
    write_gif(path, frames);
}

void write_animated_webp(const std::string& path, const std::vector<rgba_picture>& frames)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const rgba_picture& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Chosen before the import, so that the pixels are stored as ARGB, the form lossless
        // encoding works from, and not converted to YUV.
        picture.use_argb = 1;
        picture.width = frame.width;
        picture.height = frame.height;
        WebPPictureImportRGBA(&picture, frame.pixels.data(), frame.width * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // Each timestamp is a frame's start, so this closing call without a picture gives the last
    // frame its length. Two frames start at 0 and 100, and 200 ends the second.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder, &data))
        throw std::runtime_error("cannot encode " + path);
    write_file(path, std::string((const char*)data.bytes, data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
}

std::string png_header_only(int width, int height)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!memory || setjmp(png_jmpbuf(png)))
        throw std::runtime_error("cannot make a PNG header");
    png_init_io(png, memory);
    // libpng's default limit is a million pixels each way, and a larger header would be refused
    // without this.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Writes what comes before the pixels; with no image data or end chunk after it, the file
    // stops there.
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    // The stream sets `buffer` and `size` when flushed or closed, so they are read after this, and
    // the buffer is then freed here.
    fclose(memory);
    std::string header(buffer, size);
    free(buffer);
    return header;
}

// A table of 0 entries stands for a plain gamma of 1.0; otherwise the curve is a straight ramp of
// that many points. One entry is not allowed, as the step divides by table_entries - 1.
std::string linear_light_profile(int table_entries)
{
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // A curve each, so that each is written.
    cmsToneCurve* curves[3];
    for (cmsToneCurve*& curve : curves) {
        std::vector<cmsUInt16Number> table(table_entries);
        // Rounded to the nearest: three entries give 0, 32768 and 65535. The product is taken in
        // 64 bits because it passes an int's range from i = 32769.
        for (int i = 0; i < table_entries; i++)
            table[i] = (cmsUInt16Number)((i * 65535LL + (table_entries - 1) / 2) / (table_entries - 1));
        curve = table_entries ? cmsBuildTabulatedToneCurve16(nullptr, table_entries, table.data())
                              : cmsBuildGamma(nullptr, 1.0);
    }
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, gives the size to allocate for the second.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, &bytes[0], &size);
    cmsCloseProfile(profile);
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return bytes;
}

// Writes the screen and frame sizes as given, without comparing them, each in 16 bits. Without
// pixels the frame's data is just the end code.
std::string gif_of_one_frame(int screen_width, int screen_height, int frame_width, int frame_height,
                             bool with_pixels)
{
    std::string out = "GIF89a";
    put_le(out, screen_width, 2);
    put_le(out, screen_height, 2);
    out += std::string("\x80\0\0", 3);  // a global table of two colours
    out += std::string("\xff\0\0\xff\xff\xff", 6);  // red, white
    out += ',';
    put_le(out, 0, 4);
    put_le(out, frame_width, 2);
    put_le(out, frame_height, 2);
    out += '\0';
    out += '\2';  // LZW codes of 3 bits, from 2 bits a pixel
    // A clear code before every two pixels keeps the codes at 3 bits: clear
    // is 4, the end 5, and index 0 is red.
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    // Packs 3-bit codes from the low end and moves out full bytes. Two pixels are codes 4, 0, 0,
    // 5: nine bits give the byte 04 with one zero bit left, and the end code makes the rest 0A,
    // written after the loop.
    auto code = [&](uint32_t value) {
        bits |= value << count;
        count += 3;
        while (count >= 8) {
            data += (char)(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    long pixels = with_pixels ? (long)frame_width * frame_height : 0;
    for (long p = 0; p < pixels; p++) {
        if (p % 2 == 0)
            code(4);
        code(0);
    }
    code(5);
    if (count > 0)
        data += (char)(bits & 0xff);
    // A block's length is one byte, so 600 bytes go out as blocks of 255, 255 and 90; the zero
    // length after the loop ends them.
    for (size_t at = 0; at < data.size(); at += 255) {
        std::string block = data.substr(at, 255);
        out += (char)block.size();
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

// A picture one pixel wide and `height` rows tall whose data holds one row before the end code, so
// the file is 68 bytes at any height. The pixels start at 14 + 40 + 2 x 4 = 62.
std::string thin_bmp(int height)
{
    std::string out = "BM";
    std::string runs("\1\0\0\0\0\1", 6);  // one pixel of index 0, the row's end, the picture's end
    put_le(out, 62 + (uint32_t)runs.size(), 4);
    put_le(out, 0, 4);
    put_le(out, 62, 4);
    put_le(out, 40, 4);
    put_le(out, 1, 4);
    put_le(out, height, 4);
    put_le(out, 1, 2);
    put_le(out, 8, 2);
    put_le(out, 1, 4);  // RLE8
    put_le(out, (uint32_t)runs.size(), 4);
    put_le(out, 0, 4);  // the pixels a metre, across and down
    put_le(out, 0, 4);
    put_le(out, 2, 4);  // two colours
    put_le(out, 0, 4);
    out += std::string("\0\0\xff\0\xff\xff\xff\0", 8);  // red, white, as blue, green, red
    return out + runs;
}

// `times` counts the scan already there: 3 adds two copies, and 1 or less leaves the file as it
// was. Searching for the marker from the back works because JPEG follows an FF inside scan data
// with a 00.
std::string jpeg_of_repeated_scans(const rgba_picture& picture, int times)
{
    std::string file = jpeg_bytes(picture, true, "");
    // The last scan runs from the last start-of-scan marker to the end marker.
    size_t last = file.rfind("\xff\xda"), end = file.size() - 2;
    std::string scan = file.substr(last, end - last);
    std::string repeated;
    for (int i = 1; i < times; i++)
        repeated += scan;
    return file.substr(0, end) + repeated + file.substr(end);
}

void write_png_with_text(const std::string& path, const rgba_picture& picture, uint32_t text_bytes)
{
    write_png(path, picture, picture_format::png, "");
    std::string png = read_file(path);
    // The 8 signature bytes and the header chunk: 4 of length, 4 of type, 13 of data and 4 of
    // checksum.
    const size_t after_header = 8 + 25;
    std::string chunk;
    // PNG lengths go high byte first, unlike put_le: 65536 is 00 01 00 00.
    for (int i = 3; i >= 0; i--)
        chunk += (char)(text_bytes >> (8 * i) & 0xff);
    chunk += "zTXt";
    // The seek leaves a gap of `text_bytes` that reads back as zeros, so a huge chunk costs no
    // writing. Four zero bytes fill the checksum's place, and the rest of the picture follows.
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(png.data(), 1, after_header, file) != after_header ||
        fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size() || fseeko(file, text_bytes, SEEK_CUR) != 0 ||
        fwrite("\0\0\0\0", 1, 4, file) != 4 ||
        fwrite(png.data() + after_header, 1, png.size() - after_header, file) != png.size() - after_header)
        throw std::runtime_error("cannot write " + path);
    fclose(file);
}

// The text grows only when the entity is expanded: 1000 bytes used 500 times become 500,000
// characters from 1,500 characters of references. It sits in `desc`, which is not drawn, so the
// picture stays a red rectangle.
std::string svg_of_flat_entity(size_t entity_bytes, int uses)
{
    std::string uses_of_it;
    for (int i = 0; i < uses; i++)
        uses_of_it += "&e;";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY e \"" + std::string(entity_bytes, 'x') +
           "\">]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"12\"><desc>" + uses_of_it +
           "</desc><rect width=\"20\" height=\"12\" fill=\"red\"/></svg>\n";
}

// Each group adds 4 bytes and one element but draws nothing, so the picture is the same red
// rectangle at any count.
std::string svg_of_empty_groups(int groups)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"12\">"
                      "<rect width=\"20\" height=\"12\" fill=\"red\"/>";
    for (int i = 0; i < groups; i++)
        svg += "<g/>";
    return svg + "</svg>";
}

std::string jpeg_after_app2_markers(const rgba_picture& picture, int count, size_t bytes, bool profile_parts)
{
    std::string file = jpeg_bytes(picture, false, "");
    std::string markers;
    for (int i = 0; i < count; i++) {
        // Parts are numbered 1 to 255 and then from 1 again, each naming a total of 255. This
        // heading takes 14 bytes, so `bytes` must be at least 14 with profile parts.
        std::string content = profile_parts ? std::string("ICC_PROFILE\0", 12) + (char)(i % 255 + 1) + (char)255 : "";
        content += std::string(bytes - content.size(), 'm');
        markers += "\xff\xe2";
        // The length counts its own two bytes, high byte first: 100 bytes of content give 102, 00
        // 66. Sixteen bits limit `bytes` to 65533.
        markers += (char)((content.size() + 2) >> 8);
        markers += (char)((content.size() + 2) & 0xff);
        markers += content;
    }
    // The markers go right after the two-byte start-of-image marker.
    return file.substr(0, 2) + markers + file.substr(2);
}

// Puts an extended header in front of a still's chunks, whatever size the still itself has. The
// still must be a plain file without such a header of its own, since its chunks are copied
// unchanged.
std::string webp_on_canvas(const std::string& still, int canvas_width, int canvas_height)
{
    std::string extended = "VP8X";
    put_le(extended, 10, 4);
    put_le(extended, 0, 4);
    // Sizes are stored less one in 3 bytes, so 20 is written as 19 and the range is 1 to 16777216.
    put_le(extended, (uint32_t)canvas_width - 1, 3);
    put_le(extended, (uint32_t)canvas_height - 1, 3);
    std::string file = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: a still of 100 bytes gives 100 - 8 + 18 =
    // 110. The still's 12-byte RIFF heading is replaced below.
    put_le(file, (uint32_t)(still.size() - 8 + extended.size()), 4);
    return file + "WEBP" + extended + still.substr(12);
}
