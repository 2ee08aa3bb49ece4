/*
 * Turns captured terminal output back into pixels that a test can compare. The sixel decoder moves
 * one cursor through the bytes and draws as it goes, while the kitty decoder joins the decoded
 * payloads of all chunks and reads the result as one PNG. Both report trouble in `problem`, which
 * has to be looked at before the pixels, since an early return leaves the image partly filled.
 * split_frames works apart from them and cuts a longer stream into pieces.
 */
#include "terminal_images.h"

#include <png.h>

#include <algorithm>

#include "png_file.h"

sixel_image decode_sixel(const std::string& text)
{
    sixel_image image;
    size_t start = text.find("\x1bP");
    // Without ESC P, `start` is npos, and both `q` and `end` become npos too, so the one test
    // below covers every missing part.
    size_t q = start == std::string::npos ? start : text.find('q', start);
    size_t end = text.find("\x1b\\", start);
    if (q == std::string::npos || end == std::string::npos) {
        image.problem = "no whole DCS q ... ST";
        return image;
    }
    // Rows grow as they are drawn: the size is known only at the end.
    std::vector<std::vector<int>> drawn;
    int x = 0, band = 0, colour = 0;
    size_t i = q + 1;
    // Reads digits at the cursor and stops at the first other byte. No digits give 0, so an
    // omitted parameter counts as zero.
    auto number = [&]() {
        int value = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9')
            value = value * 10 + (text[i++] - '0');
        return value;
    };
    // Draws one column of six pixels `count` times, the lowest bit on top: bit 3 in band 2 is row
    // 15. `x` moves on even where no bit is set, so '?' skips a column without making any row
    // longer.
    auto draw = [&](int sixel, int count) {
        for (int n = 0; n < count; n++, x++)
            for (int bit = 0; bit < 6; bit++)
                if (sixel >> bit & 1) {
                    size_t y = (size_t)band * 6 + bit;
                    if (drawn.size() <= y)
                        drawn.resize(y + 1);
                    // A row is only as long as its rightmost pixel; columns jumped over are filled
                    // with -1, for not drawn.
                    if (drawn[y].size() <= (size_t)x)
                        drawn[y].resize((size_t)x + 1, -1);
                    drawn[y][x] = colour;
                }
    };
    while (i < end) {
        char c = text[i];
        if (c == '"') {
            i++;
            // The first two numbers are the pixel's aspect ratio, the last two the size:
            // "1;1;80;48" declares 80 by 48.
            int values[4] = {};
            for (int n = 0; n < 4; n++) {
                values[n] = number();
                if (i < end && text[i] == ';')
                    i++;
            }
            image.declared_width = values[2];
            image.declared_height = values[3];
        } else if (c == '#') {
            i++;
            colour = number();
            // "#5" only selects register 5; "#5;2;100;0;0" defines it as full red and selects it
            // as well.
            if (i < end && text[i] == ';') {
                i++;
                int system = number(), values[3] = {};
                for (int n = 0; n < 3; n++) {
                    if (i < end && text[i] == ';')
                        i++;
                    values[n] = number();
                }
                // Decoding goes on after this, so the caller gets the pixels along with the
                // problem.
                if (system != 2)
                    image.problem = "a colour not given in RGB";
                image.colours[colour] = {values[0], values[1], values[2]};
            }
        } else if (c == '!') {
            i++;
            // "!12~" draws a full column 12 times. The repeated character is consumed here, or the
            // main loop would draw it once more.
            int count = number();
            if (i < end && text[i] >= '?' && text[i] <= '~')
                draw(text[i++] - '?', count);
        } else if (c >= '?' && c <= '~') {
            draw(c - '?', 1);
            i++;
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be drawn into it;
            // '-' moves six rows down instead.
            x = 0;
            i++;
        } else if (c == '-') {
            x = 0;
            band++;
            i++;
        } else {
            image.problem = std::string("unexpected byte ") + std::to_string((unsigned char)c);
            return image;
        }
    }
    // The height ends at the lowest pixel drawn, not at a whole band: if that is bit 3 of band 1,
    // it is 10.
    image.height = (int)drawn.size();
    for (const auto& row : drawn)
        image.width = std::max(image.width, (int)row.size());
    image.pixels.assign((size_t)image.width * image.height, -1);
    for (size_t y = 0; y < drawn.size(); y++)
        std::copy(drawn[y].begin(), drawn[y].end(), image.pixels.begin() + (ptrdiff_t)(y * image.width));
    return image;
}

int kitty_image::key(const std::string& name) const
{
    auto found = keys.find(name);
    // Only an absent key gives -1; std::stoi throws on a value that does not begin with a number.
    return found == keys.end() ? -1 : std::stoi(found->second);
}

// Packs each four characters into 24 bits and takes up to three bytes from them, one fewer per
// '='. "TWE=" makes 0x4D6100 with one padding character, which gives "Ma".
static bool base64_decode(const std::string& text, std::string& bytes)
{
    auto value_of = [](char c) {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    if (text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int padding = 0;
        for (int n = 0; n < 4; n++) {
            char c = text[i + n];
            int v = c == '=' ? (padding++, 0) : value_of(c);
            if (v < 0)
                return false;
            group = group << 6 | (uint32_t)v;
        }
        bytes += (char)(group >> 16);
        if (padding < 2)
            bytes += (char)(group >> 8 & 0xFF);
        if (padding < 1)
            bytes += (char)(group & 0xFF);
    }
    return true;
}

kitty_image decode_kitty(const std::string& text)
{
    kitty_image image;
    std::string compressed;
    bool first = true, last_seen = false;
    for (size_t at = text.find("\x1b_G"); at != std::string::npos; at = text.find("\x1b_G", at + 1)) {
        size_t semicolon = text.find(';', at), end = text.find("\x1b\\", at);
        if (semicolon == std::string::npos || end == std::string::npos || semicolon > end) {
            image.problem = "a chunk without its payload or its end";
            return image;
        }
        std::map<std::string, std::string> keys;
        std::string control = text.substr(at + 3, semicolon - at - 3);
        for (size_t from = 0; from < control.size();) {
            size_t comma = control.find(',', from);
            std::string pair = control.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            size_t equals = pair.find('=');
            keys[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
            from = comma == std::string::npos ? control.size() : comma + 1;
        }
        // Later chunks carry little more than `m`, so the keys that describe the image are kept
        // from the first.
        if (first)
            image.keys = keys;
        first = false;
        // The protocol's limit applies to the base64 text, before decoding.
        if (end - semicolon - 1 > 4096) {
            image.problem = "a chunk of more than 4096 bytes";
            return image;
        }
        std::string payload;
        if (!base64_decode(text.substr(semicolon + 1, end - semicolon - 1), payload)) {
            image.problem = "a chunk that is not base64";
            return image;
        }
        compressed += payload;
        // A chunk without `m` does not count as the last, even when it is the only one.
        if (keys["m"] == "0") {
            last_seen = true;
            break;
        }
    }
    if (!last_seen) {
        image.problem = "no last chunk (m=0)";
        return image;
    }
    indexed_png png;
    std::string error;
    // f=100 is the protocol's code for PNG. The loops below rely on the depth and colour type
    // checked here: one byte per pixel for a palette, three for RGB.
    if (image.key("f") != 100 || !read_indexed_png_bytes(compressed, png, error) || png.bit_depth != 8 ||
        (png.colour_type != PNG_COLOR_TYPE_PALETTE && png.colour_type != PNG_COLOR_TYPE_RGB)) {
        image.problem = "not a PNG of 8-bit palette indices or 24-bit pixels";
        return image;
    }
    image.width = (int)png.width;
    image.height = (int)png.height;
    image.pixels.resize((size_t)png.width * png.height);
    if (png.colour_type == PNG_COLOR_TYPE_RGB) {
        for (size_t p = 0; p < image.pixels.size(); p++)
            image.pixels[p] =
                (uint32_t)png.pixels[3 * p] << 16 | (uint32_t)png.pixels[3 * p + 1] << 8 | png.pixels[3 * p + 2];
        return image;
    }
    for (size_t p = 0; p < image.pixels.size(); p++) {
        // A palette of 3 colours allows the indices 0 to 2.
        if (png.pixels[p] >= png.palette.size()) {
            image.problem = "an index beyond the palette";
            return image;
        }
        const std::array<uint8_t, 3>& rgb = png.palette[png.pixels[p]];
        image.pixels[p] = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
    }
    return image;
}

std::vector<std::string> split_frames(const std::string& stream)
{
    const std::string start = "\x1b[?2026h", end = "\x1b[?2026l";
    std::vector<std::string> frames;
    for (size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1)) {
        size_t ends = stream.find(end, at);
        // A frame whose end is missing is dropped, so a stream cut off in mid-frame still gives
        // only whole frames.
        if (ends == std::string::npos)
            break;
        frames.push_back(stream.substr(at, ends + end.size() - at));
    }
    return frames;
}
