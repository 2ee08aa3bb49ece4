// A WebP file, still or animated, read chunk by chunk to its declared end:
// the first frame's bitstream is handed to libwebp's incremental decoder as
// it is read, decoded at no more than the fold's size; a colour profile is
// kept, and the other chunks skipped.
#include <string.h>

#include <algorithm>
#include <vector>

#include <webp/decode.h>

#include "reading/picture_input.h"

namespace {

const char* const ends_early = "it cannot be decoded (the file ends early)";

// Takes the low `count` bytes of `value`, lowest first: 479 written in 3 bytes becomes df 01 00.
// Higher bytes are dropped, so the caller picks a count that holds the value.
void put_little_endian(std::vector<uint8_t>& into, uint32_t value, int count)
{
    for (int i = 0; i < count; i++)
        into.push_back((uint8_t)(value >> (8 * i)));
}

// The size written is that of the contents without padding; a caller whose contents have an odd
// length adds the pad byte itself.
void put_chunk_header(std::vector<uint8_t>& into, const char* name, uint32_t size)
{
    into.insert(into.end(), name, name + 4);
    put_little_endian(into, size, 4);
}

// A canvas width of 0 means that no VP8X chunk has given a canvas; image() then takes the
// bitstream's own size.
struct frame_place {
    long canvas_width = 0, canvas_height = 0;
    long left = 0, top = 0, width = 0, height = 0;  // of the frame, on the canvas
    bool placed = false;                              // by an animation frame
};

// Reads one picture, front to back. read() walks the chunks, and those before the bitstream leave
// their findings in place_, profile_ and alpha_, which image() uses once it meets the first
// bitstream.
class webp_reader {
public:
    explicit webp_reader(picture_input& in) : in_(in) {}

    bool read(cloth& woven, std::string& why)
    {
        uint8_t riff[12];
        if (!in_.read_all(riff, 12)) {
            why = ends_early;
            return false;
        }
        // The RIFF size leaves out the 8 bytes of tag and size before it. The sum is made in 64
        // bits, as a declared size near 4 GB would wrap in 32.
        uint64_t end = 8 + (uint64_t)little_endian(riff + 4, 4);
        while (in_.offset() + 8 <= end) {
            uint8_t chunk[8];
            if (!in_.read_all(chunk, 8)) {
                why = ends_early;
                return false;
            }
            uint32_t size = little_endian(chunk + 4, 4);
            // Chunks are padded to an even length: a size of 5 takes up 6 bytes. The bound below
            // tests the size alone, so a last chunk without its pad byte still passes it.
            uint64_t padded = (uint64_t)size + (size & 1);
            const char* name = (const char*)chunk;
            if (in_.offset() + size > end) {
                why = "it cannot be decoded (a chunk reaches past the end the file declares)";
                return false;
            }
            // The first bitstream settles the result, so the frames and chunks after it are not
            // read. A profile or alpha counts only where it comes earlier.
            if (memcmp(name, "VP8 ", 4) == 0 || memcmp(name, "VP8L", 4) == 0)
                return image(name, size, woven, why);
            bool read_well;
            if (memcmp(name, "VP8X", 4) == 0 && size >= 10)
                read_well = extended(padded, why);
            else if (memcmp(name, "ANMF", 4) == 0 && size >= 16)
                read_well = animation_frame(why);  // its frame's chunks follow
            else if (memcmp(name, "ICCP", 4) == 0 && size <= most_profile_bytes)
                read_well = hold(profile_, size, padded, why);
            else if (memcmp(name, "ALPH", 4) == 0 && size <= most_decoder_bytes)
                read_well = hold(alpha_, size, padded, why);
            else
                read_well = skip(padded, why);
            if (!read_well)
                return false;
        }
        why = "it has no pixels";
        return false;
    }

private:
    bool skip(uint64_t count, std::string& why)
    {
        if (in_.skip(count))
            return true;
        why = ends_early;
        return false;
    }

    // Grown as its bytes come, so that a size the file does not hold costs
    // only what it does hold.
    bool hold(std::string& into, uint32_t size, uint64_t padded, std::string& why)
    {
        // A repeated chunk replaces the one held before it instead of adding to it.
        into.clear();
        char block[65536];
        while (into.size() < size) {
            size_t part = std::min(sizeof block, (size_t)size - into.size());
            if (!in_.read_all(block, part)) {
                why = ends_early;
                return false;
            }
            into.append(block, part);
        }
        return skip(padded - size, why);
    }

    // The caller has checked that the chunk has at least 10 bytes, without which padded - 10 would
    // wrap.
    bool extended(uint64_t padded, std::string& why)
    {
        uint8_t x[10];
        if (!in_.read_all(x, 10) || !in_.skip(padded - 10)) {
            why = ends_early;
            return false;
        }
        // Both sides are stored less one in 3 bytes, so a stored 639 is 640 pixels, and a canvas
        // read here is at least 1 wide.
        place_.canvas_width = (long)little_endian(x + 4, 3) + 1;
        place_.canvas_height = (long)little_endian(x + 7, 3) + 1;
        return size_taken(place_.canvas_width, place_.canvas_height, why);
    }

    // Reads just the fixed 16 bytes of the chunk, leaving the input at the chunks nested in it,
    // which read()'s loop then takes like those of a still file.
    bool animation_frame(std::string& why)
    {
        uint8_t f[16];
        if (!in_.read_all(f, 16)) {
            why = ends_early;
            return false;
        }
        // Offsets are stored halved: a stored 5 puts the frame 10 pixels in.
        place_.left = 2 * (long)little_endian(f, 3);
        place_.top = 2 * (long)little_endian(f + 3, 3);
        place_.width = (long)little_endian(f + 6, 3) + 1;
        place_.height = (long)little_endian(f + 9, 3) + 1;
        place_.placed = true;
        // Alpha held from before this frame is not its own.
        alpha_.clear();
        return size_taken(place_.width, place_.height, why);
    }

    // The frame's size from the first bytes of its bitstream.
    static bool frame_size(bool lossless, const uint8_t* start, long& width, long& height)
    {
        if (lossless) {
            // After the signature byte come 14 bits of width less one, then 14 of height less one.
            // For 640 x 480 the low 28 bits are 479 << 14 | 639.
            uint32_t bits = little_endian(start + 1, 4);
            width = (long)(bits & 0x3fff) + 1;
            height = (long)(bits >> 14 & 0x3fff) + 1;
            return start[0] == 0x2f;
        }
        // A lossy key frame has a 3-byte tag and a 3-byte start code before its sizes. The top two
        // bits of each size are a scaling hint, masked off here.
        width = (long)(little_endian(start + 6, 2) & 0x3fff);
        height = (long)(little_endian(start + 8, 2) & 0x3fff);
        return memcmp(start + 3, "\x9d\x01\x2a", 3) == 0;
    }

    bool image(const char* name, uint32_t size, cloth& woven, std::string& why)
    {
        bool lossless = name[3] == 'L';
        uint8_t start[10];
        if (size < 10 || !in_.read_all(start, 10)) {
            why = ends_early;
            return false;
        }
        long width, height;
        if (!frame_size(lossless, start, width, height)) {
            why = "it cannot be decoded (a broken WebP bitstream)";
            return false;
        }
        // A still picture lies at 0, 0 in its bitstream's size, so the comparison with place_
        // below can fail only for an animation frame, or where a VP8X canvas is too small.
        if (!place_.placed) {
            place_.width = width, place_.height = height;
            if (place_.canvas_width == 0)
                place_.canvas_width = width, place_.canvas_height = height;
        }
        if (!size_taken(width, height, why) || !size_taken(place_.canvas_width, place_.canvas_height, why))
            return false;
        if (place_.left + place_.width > place_.canvas_width || place_.top + place_.height > place_.canvas_height ||
            width != place_.width || height != place_.height) {
            why = "it cannot be decoded (a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels at " + std::to_string(place_.left) + ", " + std::to_string(place_.top) +
                  " does not fit its canvas of " + std::to_string(place_.canvas_width) + " x " +
                  std::to_string(place_.canvas_height) + ")";
            return false;
        }
        // The lossless decoder holds the whole picture, and the lossy one
        // its alpha plane.
        uint64_t held = (uint64_t)width * height * (lossless ? 4 : alpha_.empty() ? 0 : 1);
        if (!decoder_bytes_taken(held, lossless ? "a lossless WebP picture" : "a WebP picture with transparency", width,
                                 height, why))
            return false;

        // The canvas at most the fold's size, and the frame in proportion.
        long columns = std::min(place_.canvas_width, (long)picture_fold::most_columns);
        long rows = std::min(place_.canvas_height, (long)picture_fold::most_rows);
        // Rounds down, so the scaled offset and width together stay within the scaled canvas: from
        // 640 to 320, an offset of 101 becomes 50 and a width of 539 becomes 269, ending at 319.
        // The minimum of 1 below also fits, as an offset inside the canvas scales to less than
        // `to`.
        auto scaled = [](long value, long to, long from) { return (long)((int64_t)value * to / from); };
        long left = scaled(place_.left, columns, place_.canvas_width);
        long top = scaled(place_.top, rows, place_.canvas_height);
        long scaled_width = std::max(1L, scaled(width, columns, place_.canvas_width));
        long scaled_height = std::max(1L, scaled(height, rows, place_.canvas_height));

        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        if (scaled_width != width || scaled_height != height) {
            config.options.use_scaling = 1;
            config.options.scaled_width = (int)scaled_width;
            config.options.scaled_height = (int)scaled_height;
        }
        std::vector<uint8_t> rgba((size_t)scaled_width * scaled_height * 4);
        config.output.colorspace = MODE_RGBA;
        // libwebp writes straight into `rgba`, which must keep its size and outlive the decoder;
        // freeing the output buffer below leaves the pixels in place.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = rgba.data();
        config.output.u.RGBA.stride = (int)scaled_width * 4;
        config.output.u.RGBA.size = rgba.size();
        WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
        // Suspended is libwebp's word for wanting more data, so it serves as the starting state;
        // without a decoder both appends are passed over.
        VP8StatusCode status = decoder ? VP8_STATUS_SUSPENDED : VP8_STATUS_OUT_OF_MEMORY;

        // A file of this frame alone: its alpha, then its bitstream as it is read.
        std::vector<uint8_t> lead;
        uint32_t padded = size + (size & 1);
        uint32_t alpha_padded = (uint32_t)(alpha_.size() + (alpha_.size() & 1));
        bool extended = !alpha_.empty();
        // Counts "WEBP", the 18 bytes of a whole VP8X chunk, and the alpha and bitstream chunks
        // with headers and padding. An alpha of 333 bytes and a bitstream of 1001 give 4 + 18 + 8
        // + 334 + 8 + 1002 = 1374.
        put_chunk_header(lead, "RIFF", 4 + (extended ? 18 + 8 + alpha_padded : 0) + 8 + padded);
        lead.insert(lead.end(), {'W', 'E', 'B', 'P'});
        if (extended) {
            put_chunk_header(lead, "VP8X", 10);
            put_little_endian(lead, 0x10, 4);  // alpha
            // The canvas of this made-up file is the frame itself; its place on the real canvas is
            // applied when the rows are folded.
            put_little_endian(lead, (uint32_t)width - 1, 3);
            put_little_endian(lead, (uint32_t)height - 1, 3);
            put_chunk_header(lead, "ALPH", (uint32_t)alpha_.size());
            lead.insert(lead.end(), alpha_.begin(), alpha_.end());
            lead.resize(lead.size() + (alpha_.size() & 1));
        }
        put_chunk_header(lead, name, size);
        // These ten bytes have already been taken from the input to learn the frame's size, so
        // they are put back in front of the rest.
        lead.insert(lead.end(), start, start + 10);
        if (status == VP8_STATUS_SUSPENDED)
            status = WebPIAppend(decoder, lead.data(), lead.size());
        uint8_t block[65536];
        // WebPIAppend copies what it is given, so `block` can be reused. The loop stops at the
        // first status other than suspended, whether the picture is finished or broken.
        for (uint32_t left_to_read = size - 10; status == VP8_STATUS_SUSPENDED && left_to_read > 0;) {
            size_t got = in_.read(block, std::min((size_t)left_to_read, sizeof block));
            if (got == 0)
                break;
            left_to_read -= (uint32_t)got;
            status = WebPIAppend(decoder, block, got);
        }
        WebPIDelete(decoder);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) {
            // Still suspended here means that the bytes ran out before the picture was complete.
            why = status == VP8_STATUS_SUSPENDED ? ends_early : "it cannot be decoded (a broken WebP bitstream)";
            return false;
        }
        // The fold is sized by the scaled canvas, not the frame, so a frame smaller than its
        // canvas keeps its offset.
        picture_rows folded(columns, rows, profile_);
        for (long y = 0; y < scaled_height; y++)
            folded.add(top + y, &rgba[(size_t)y * scaled_width * 4], scaled_width, left);
        return folded.weave_into(woven, why);
    }

    picture_input& in_;
    frame_place place_;
    std::string profile_, alpha_;
};

}  // namespace

// The input must stand at the file's first byte, as the reader begins with the RIFF header and
// compares offsets with the declared end.
bool cloth_from_webp(picture_input& in, cloth& woven, std::string& why)
{
    return webp_reader(in).read(woven, why);
}
