// A BMP file read a row at a time: the uncompressed forms of 1 to 32 bits a
// pixel and the run-length encoded ones of 4 and 8 bits, whose skipped
// pixels stay transparent and are never visited.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "reading/picture_input.h"

namespace {

const char* const ends_early = "it cannot be decoded (the file ends early)";

const uint32_t uncompressed = 0, rle8 = 1, rle4 = 2, bit_fields = 3, alpha_bit_fields = 6;

// One colour channel of a pixel value: `shift` is the number of zero bits below the mask and
// `most` the largest value it can hold. A mask of 0x7c00 gives a shift of 10 and a most of 31.
struct channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t most = 0;

    channel() = default;
    explicit channel(uint32_t m) : mask(m)
    {
        while (m && !(m & 1)) {
            m >>= 1;
            shift++;
        }
        most = m;
    }
    // Scales the channel to 0..255, rounding to the nearest: 16 of 31 becomes (4080 + 15) / 31 =
    // 132. A channel with no mask gives 255, which makes pixels opaque where the file has no alpha
    // mask.
    uint8_t of(uint32_t value) const
    {
        uint32_t stored = (value & mask) >> shift;
        return most == 255 ? (uint8_t)stored : most ? (uint8_t)((stored * 255 + most / 2) / most) : 255;
    }
};

// What the headers say, brought to one form for old and new files: `height` has lost its sign,
// which `top_down` keeps.
struct bmp_layout {
    long width, height;
    bool top_down;
    int bits;
    uint32_t compression;
    channel red, green, blue, alpha;
    std::vector<uint8_t> palette;  // RGBA a colour
};

// Builds each row in one buffer and passes it on under its place in the picture. The layout is
// held by reference, so it must outlive the reader.
class bmp_reader {
public:
    bmp_reader(picture_input& in, const bmp_layout& layout)
        : in_(in), layout_(layout), rows_(layout.width, layout.height, ""), rgba_((size_t)layout.width * 4)
    {
    }

    // The cloth is woven only once the pixel data has been read without an error; a file that
    // breaks off leaves `woven` alone.
    bool read(cloth& woven, std::string& why)
    {
        bool read_well = layout_.compression == rle8 || layout_.compression == rle4 ? runs(why) : rows(why);
        return read_well && rows_.weave_into(woven, why);
    }

private:
    // Run-length data may run past the end of a row, so pixels beyond the width are dropped here.
    // An index beyond a short palette gives opaque black.
    void put_index(long x, unsigned index)
    {
        if (x >= layout_.width)
            return;
        static const uint8_t black[4] = {0, 0, 0, 255};
        memcpy(&rgba_[x * 4], index * 4 < layout_.palette.size() ? &layout_.palette[index * 4] : black, 4);
        touched_ = true;
    }

    // Rows are counted in file order, and a bottom-up file starts with the lowest: of 200 rows,
    // row 0 goes to 199. A row with no pixel set is not passed on, and the buffer is cleared so
    // that nothing carries over into the next.
    void hand_over(long row)
    {
        if (touched_ && row < layout_.height)
            rows_.add(layout_.top_down ? row : layout_.height - 1 - row, rgba_.data(), layout_.width);
        if (touched_)
            std::fill(rgba_.begin(), rgba_.end(), 0);
        touched_ = false;
    }

    bool rows(std::string& why)
    {
        // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, so
        // (120 + 31) / 32 * 4 = 16 bytes.
        size_t stride = ((size_t)layout_.width * layout_.bits + 31) / 32 * 4;
        std::vector<uint8_t> stored(stride);
        int bytes = layout_.bits / 8;
        for (long row = 0; row < layout_.height; row++) {
            if (!in_.read_all(stored.data(), stride)) {
                why = ends_early;
                return false;
            }
            for (long x = 0; x < layout_.width; x++) {
                if (layout_.bits < 16) {
                    int per_byte = 8 / layout_.bits;
                    // The leftmost pixel is in the highest bits: at 4 bits, x = 0 shifts by 4 and
                    // x = 1 by 0.
                    unsigned index = stored[x / per_byte] >> (8 - layout_.bits * (x % per_byte + 1)) &
                                     ((1u << layout_.bits) - 1);
                    put_index(x, index);
                    continue;
                }
                uint32_t value = little_endian(&stored[x * bytes], bytes);
                uint8_t* pixel = &rgba_[x * 4];
                pixel[0] = layout_.red.of(value), pixel[1] = layout_.green.of(value);
                pixel[2] = layout_.blue.of(value), pixel[3] = layout_.alpha.of(value);
                touched_ = true;
            }
            hand_over(row);
        }
        return true;
    }

    // Pairs of bytes: a run of one index (or two alternating, at 4 bits), or
    // after a zero the end of a row, of the picture, a jump, or indices as
    // they are, padded to a pair. The file may end once every row is given.
    bool runs(std::string& why)
    {
        bool four = layout_.compression == rle4;
        long x = 0, row = 0;
        uint8_t pair[2];
        while (row < layout_.height) {
            if (!in_.read_all(pair, 2))
                return ends_early_at(why);
            if (pair[0] > 0) {
                for (int i = 0; i < pair[0]; i++)
                    put_index(x++, four ? (i % 2 ? pair[1] & 15 : pair[1] >> 4) : pair[1]);
                continue;
            }
            // Both codes finish the current row; 1 also ends the picture, whatever rows are left.
            if (pair[1] == 0 || pair[1] == 1) {
                hand_over(row++);
                x = 0;
                if (pair[1] == 1)
                    break;
            } else if (pair[1] == 2) {
                uint8_t jump[2];
                if (!in_.read_all(jump, 2))
                    return ends_early_at(why);
                // A jump moves right and on by rows, and x is kept across them. The row being left
                // must be handed over before `row` changes; a jump within the row keeps filling
                // the same buffer.
                x += jump[0];
                if (jump[1] > 0) {
                    hand_over(row);
                    row += jump[1];
                }
            } else {
                int count = pair[1];
                // Five indices at 4 bits take 3 bytes, and 4 are read with the padding. The
                // largest count, 255 at 8 bits, reads 256, just what `indices` holds.
                size_t stored = four ? (count + 1) / 2 : count;
                uint8_t indices[256];
                if (!in_.read_all(indices, (stored + 1) / 2 * 2))
                    return ends_early_at(why);
                for (int i = 0; i < count; i++)
                    put_index(x++, four ? (i % 2 ? indices[i / 2] & 15 : indices[i / 2] >> 4) : indices[i]);
            }
        }
        hand_over(row);
        return true;
    }

    static bool ends_early_at(std::string& why)
    {
        why = ends_early;
        return false;
    }

    picture_input& in_;
    const bmp_layout& layout_;
    picture_rows rows_;
    std::vector<uint8_t> rgba_;
    bool touched_ = false;
};

}  // namespace

bool cloth_from_bmp(picture_input& in, cloth& woven, std::string& why)
{
    // The size is checked from the first bytes, before any more are read.
    const uint8_t* head = in.head;
    bool head_has_size = in.head_size >= 26 && little_endian(head + 14, 4) >= 40;
    if (head_has_size && !size_taken((long)(int32_t)little_endian(head + 18, 4),
                                     std::labs((long)(int32_t)little_endian(head + 22, 4)), why))
        return false;
    // Zeroed, so that fields a shorter header does not have read as 0.
    uint8_t h[14 + 124] = {};
    // The 14-byte file header and the 4-byte size of the header after it, which decides how much
    // more to read.
    if (!in.read_all(h, 18)) {
        why = ends_early;
        return false;
    }
    uint32_t header = little_endian(h + 14, 4);
    bool old_header = header == 12;
    if (header != 12 && header < 40) {
        why = "it cannot be decoded (an unknown BMP header)";
        return false;
    }
    // Bytes of a header beyond the first 124 are skipped, so the read stays within `h`. The size
    // field, already read, accounts for the 4 taken off.
    size_t kept = header < 124 ? header : 124;
    if (!in.read_all(h + 18, kept - 4) || !in.skip(header - kept)) {
        why = ends_early;
        return false;
    }
    bmp_layout layout;
    // The 12-byte header keeps its sizes in 16 bits without a sign; in the later ones a negative
    // height means that the top row comes first.
    int32_t height = old_header ? (int32_t)little_endian(h + 20, 2) : (int32_t)little_endian(h + 22, 4);
    layout.width = old_header ? (long)little_endian(h + 18, 2) : (long)(int32_t)little_endian(h + 18, 4);
    layout.top_down = height < 0;
    layout.height = height < 0 ? -(long)height : height;
    layout.bits = (int)little_endian(h + (old_header ? 24 : 28), 2);
    layout.compression = old_header ? uncompressed : little_endian(h + 30, 4);
    // Checked again from the fields just read, as the early check passes over old headers and
    // short heads.
    if (!size_taken(layout.width, layout.height, why))
        return false;

    // Masks after a short header, or within a longer one.
    uint32_t masks[4] = {};
    bool masked = layout.compression == bit_fields || layout.compression == alpha_bit_fields;
    if (masked && header == 40) {
        size_t count = layout.compression == alpha_bit_fields ? 4 : 3;
        uint8_t stored[16];
        if (!in.read_all(stored, count * 4)) {
            why = ends_early;
            return false;
        }
        for (size_t i = 0; i < count; i++)
            masks[i] = little_endian(stored + i * 4, 4);
    } else if (masked) {
        // Offset 54 is where a 40-byte header would end (14 + 40). The alpha mask is taken only
        // from a header of at least 56 bytes, which has room for four masks after those 40.
        for (int i = 0; i < (header >= 56 ? 4 : 3); i++)
            masks[i] = little_endian(h + 54 + i * 4, 4);
    } else if (layout.bits == 16) {
        // Without masks of its own, a 16-bit pixel is 5 bits a channel with the top bit unused.
        masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
    } else if (layout.bits >= 24) {
        masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
    }
    layout.red = channel(masks[0]), layout.green = channel(masks[1]), layout.blue = channel(masks[2]);
    layout.alpha = channel(masks[3]);

    bool indexed = layout.bits == 1 || layout.bits == 2 || layout.bits == 4 || layout.bits == 8;
    // The row readers rely on this check: they divide by the bits a pixel and index the palette
    // without looking at the depth again.
    bool known = (layout.compression == uncompressed && (indexed || layout.bits == 16 || layout.bits == 24 ||
                                                        layout.bits == 32)) ||
                 (masked && (layout.bits == 16 || layout.bits == 32)) ||
                 (layout.compression == rle8 && layout.bits == 8) || (layout.compression == rle4 && layout.bits == 4);
    if (!known) {
        why = "it cannot be decoded (a BMP of " + std::to_string(layout.bits) + " bits a pixel, compression " +
              std::to_string(layout.compression) + ")";
        return false;
    }
    if (indexed) {
        uint32_t used = old_header ? 0 : little_endian(h + 46, 4);
        // A count of 0 or one too large means the full palette: at 4 bits, 20 becomes 16. This
        // also keeps the read within `stored`, which holds 256 entries of 4 bytes.
        uint32_t count = used > 0 && used < (1u << layout.bits) ? used : 1u << layout.bits;
        int entry = old_header ? 3 : 4;
        uint8_t stored[256 * 4];
        if (!in.read_all(stored, count * entry)) {
            why = ends_early;
            return false;
        }
        // Entries are stored blue first; the fourth byte of the longer ones is ignored and every
        // colour is made opaque.
        for (uint32_t i = 0; i < count; i++)
            layout.palette.insert(layout.palette.end(),
                                  {stored[i * entry + 2], stored[i * entry + 1], stored[i * entry], 255});
    }
    uint32_t pixels_at = little_endian(h + 10, 4);
    // The input is only read forwards, so pixels said to start before the current offset are
    // refused; the comparison also keeps the unsigned subtraction from wrapping. Any gap, such as
    // unused palette entries, is skipped.
    if (pixels_at < in.offset() || !in.skip(pixels_at - in.offset())) {
        why = "it cannot be decoded (its pixels are not where its header says)";
        return false;
    }
    return bmp_reader(in, layout).read(woven, why);
}
