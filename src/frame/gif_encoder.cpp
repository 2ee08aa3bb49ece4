#include "frame/gif_encoder.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>

#include <gif_lib.h>

struct gif_encoder::frame_image {
    rectangle area;
    int transparent;  // the index that leaves the pixel as it was, or NO_TRANSPARENT_COLOR
    int disposal;
    const std::vector<uint8_t>* pixels;
    const ColorMapObject* local_colours;  // null for the global table
};

namespace {

bool same_colour(const GifColorType& a, const GifColorType& b)
{
    return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

int count_bytes(GifFileType* gif, const GifByteType*, int count)
{
    *(size_t*)gif->UserData += count;
    return count;
}

}  // namespace

// Each colour the frame shows once, then the palette's other colours while
// there is room, so that later frames find theirs here. The table is the
// smallest power of two that holds what is shown and the spare entries, as
// every entry more than that would make the codes longer.
void gif_encoder::gif_table::choose(const rest_colour* palette, const bool* shown, int spare)
{
    GifColorType colours[256];
    colours_in_8bit(palette, colours);
    int count = 0;
    auto add = [&](int index) {
        for (int at = 0; at < count; at++)
            if (same_colour(entries[at], colours[index]))
                return;
        entries[count++] = colours[index];
    };
    for (int index = 0; index < 256; index++)
        if (shown[index])
            add(index);
    int bits = 1;
    while (bits < 8 && 1 << bits < count + spare)
        bits++;
    map = {1 << bits, bits, false, entries};
    // Nearest the indices shown first: a palette's neighbours are often the
    // next shades of the same colour.
    int distance[256];
    for (int index = 0; index < 256; index++) {
        distance[index] = 256;
        for (int other = 0; other < 256; other++)
            if (shown[other])
                distance[index] = std::min(distance[index], std::abs(index - other));
    }
    for (int away = 1; away < 256 && count < map.ColorCount; away++)
        for (int index = 0; index < 256 && count < map.ColorCount; index++)
            if (distance[index] == away)
                add(index);
    for (int at = count; at < map.ColorCount; at++)
        entries[at] = {0, 0, 0};
}

// Whether the table holds every colour the frame shows; if so `entry_of`
// gives each shown index its entry.
bool gif_encoder::gif_table::holds(const rest_colour* palette, const bool* shown, uint8_t* entry_of) const
{
    GifColorType colours[256];
    colours_in_8bit(palette, colours);
    for (int index = 0; index < 256; index++) {
        if (!shown[index])
            continue;
        int at = 0;
        while (at < map.ColorCount && !same_colour(entries[at], colours[index]))
            at++;
        if (at == map.ColorCount)
            return false;
        entry_of[index] = (uint8_t)at;
    }
    return true;
}

gif_encoder::gif_encoder(const byte_sink& sink, int width, int height, int delay, bool clear_background)
    : sink_(sink), width_(width), height_(height), delay_(delay), clear_background_(clear_background),
      sampling_(sample_nearest(width, height)), shown_(width * height), next_(width * height),
      drawn_(clear_background ? width * height : 0)
{
}

gif_encoder::~gif_encoder()
{
    if (gif_) {
        failed_ = true;  // frees giflib's state without writing the end of a file given up
        EGifCloseFile(gif_, nullptr);
    }
}

int gif_encoder::write_out(GifFileType* gif, const GifByteType* bytes, int count)
{
    gif_encoder& encoder = *(gif_encoder*)gif->UserData;
    if (!encoder.failed_ && !encoder.sink_.write(encoder.sink_.context, bytes, count))
        encoder.failed_ = true;
    return encoder.failed_ ? 0 : count;
}

// The screen, the global table, and the loop.
bool gif_encoder::begin_file()
{
    int error;
    gif_ = EGifOpen(this, write_out, &error);
    if (!gif_)
        return false;
    EGifSetGifVersion(gif_, true);
    static const GifByteType loop_forever[3] = {1, 0, 0};  // sub-block 1: repeat count 0
    return EGifPutScreenDesc(gif_, width_, height_, 8, 0, &global_.map) == GIF_OK &&
           EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever) == GIF_OK &&
           EGifPutExtensionTrailer(gif_) == GIF_OK;
}

// Whether the pixel at `at` shows another colour than the picture shown. The
// colours are compared, not the indices, as a frame's palette may differ from
// the last one's.
bool gif_encoder::changed(int at) const
{
    return colour_now_[next_[at]] != colour_shown_[shown_[at]];
}

// Whether the frame leaves the pixel clear: where the background is clear,
// the background's pixels, else those that show what was there before.
bool gif_encoder::left_clear(int at) const
{
    return clear_background_ ? drawn_[at] == background_index : !changed(at);
}

// The smallest rectangle holding every pixel that the frame does not leave
// clear; empty where it leaves all.
gif_encoder::rectangle gif_encoder::changed_rectangle() const
{
    int left = width_, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; y++) {
        const int row = y * width_;
        int first = 0;
        while (first < width_ && left_clear(row + first))
            first++;
        if (first == width_)
            continue;
        int last = width_ - 1;
        while (left_clear(row + last))
            last--;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? rectangle{0, 0, 0, 0} : rectangle{left, top, right - left + 1, bottom - top + 1};
}

// An entry of the frame's table that no pixel in `area` but those left clear
// shows, to stand for "clear"; NO_TRANSPARENT_COLOR where they show every one.
int gif_encoder::unused_entry(const rectangle& area, int entries) const
{
    bool used[256] = {};
    for (int y = area.top; y < area.top + area.height; y++)
        for (int x = area.left; x < area.left + area.width; x++) {
            int at = y * width_ + x;
            if (!left_clear(at))
                used[entry_of_[next_[at]]] = true;
        }
    for (int entry = 0; entry < entries; entry++)
        if (!used[entry])
            return entry;
    return NO_TRANSPARENT_COLOR;
}

// Where every entry is shown, the one shown least in `area` is given up, its
// pixels taking the nearest other colour, to stand for a clear background:
// a full table of a picture's own colours leaves none spare.
int gif_encoder::freed_entry(const rectangle& area, const ColorMapObject& map)
{
    long uses[256] = {};
    for (int y = area.top; y < area.top + area.height; y++)
        for (int x = area.left; x < area.left + area.width; x++) {
            int at = y * width_ + x;
            if (!left_clear(at))
                uses[entry_of_[next_[at]]]++;
        }
    const int freed = (int)(std::min_element(uses, uses + map.ColorCount) - uses);
    auto distance = [&](int entry) {
        const GifColorType &a = map.Colors[entry], &b = map.Colors[freed];
        return (a.Red - b.Red) * (a.Red - b.Red) + (a.Green - b.Green) * (a.Green - b.Green) +
               (a.Blue - b.Blue) * (a.Blue - b.Blue);
    };
    int nearest = freed == 0 ? 1 : 0;
    for (int entry = 0; entry < map.ColorCount; entry++)
        if (entry != freed && distance(entry) < distance(nearest))
            nearest = entry;
    for (uint8_t& entry : entry_of_)
        if (entry == freed)
            entry = (uint8_t)nearest;
    return freed;
}

void gif_encoder::cut(const rectangle& area, int transparent, std::vector<uint8_t>& pixels) const
{
    pixels.resize(area.width * area.height);
    uint8_t* out = pixels.data();
    for (int y = area.top; y < area.top + area.height; y++)
        for (int x = area.left; x < area.left + area.width; x++) {
            int at = y * width_ + x;
            *out++ = transparent != NO_TRANSPARENT_COLOR && left_clear(at) ? transparent : entry_of_[next_[at]];
        }
}

bool gif_encoder::put_image(GifFileType* gif, const frame_image& image) const
{
    GraphicsControlBlock control = {image.disposal, false, delay_, image.transparent};
    GifByteType control_bytes[4];
    EGifGCBToExtension(&control, control_bytes);
    const rectangle& area = image.area;
    // giflib drops the last frame's own table without freeing it when a
    // frame comes without one.
    if (!image.local_colours && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control_bytes, control_bytes) == GIF_OK &&
           EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, image.local_colours) ==
               GIF_OK &&
           EGifPutLine(gif, const_cast<GifPixelType*>(image.pixels->data()), area.width * area.height) == GIF_OK;
}

// What `image` would add to the file, from a trial encoding that keeps no byte.
size_t gif_encoder::encoded_size(const frame_image& image) const
{
    size_t count = 0;
    int error;
    GifFileType* trial = EGifOpen(&count, count_bytes, &error);
    if (!trial)
        return SIZE_MAX;
    EGifSetGifVersion(trial, true);
    EGifPutScreenDesc(trial, width_, height_, 8, 0, &global_.map);
    size_t before = count;
    bool encoded = put_image(trial, image);
    size_t added = count - before;
    EGifCloseFile(trial, &error);
    return encoded ? added : SIZE_MAX;
}

bool gif_encoder::add_frame(const uint8_t* picture, const colour_table& colours, const uint8_t* drawn)
{
    if (failed_)
        return false;
    drawn = drawn ? drawn : picture;
    enlarge(sampling_, picture, next_.data());
    if (clear_background_)
        enlarge(sampling_, drawn, drawn_.data());
    // Every source pixel is under some output pixel, as the GIF is never smaller.
    bool shown[256] = {};
    for (int i = 0; i < frame_size; i++)
        if (!clear_background_ || drawn[i] != background_index)
            shown[picture[i]] = true;
    // A clear background needs an entry to stand for it.
    const int spare = clear_background_ ? 1 : 0;
    bool first = !gif_;
    if (first) {
        global_.choose(colours.entries, shown, spare);
        if (!begin_file()) {
            failed_ = true;
            return false;
        }
    }

    for (int index = 0; index < 256; index++) {
        const rest_colour& c = colours.entries[index];
        colour_now_[index] = packed_rgb(c.red, c.green, c.blue);
    }
    const gif_table* table = &global_;
    memset(entry_of_, 0, sizeof entry_of_);  // an index not shown, the background's, takes the first entry
    if (!global_.holds(colours.entries, shown, entry_of_)) {
        local_.choose(colours.entries, shown, spare);
        local_.holds(colours.entries, shown, entry_of_);
        table = &local_;
    }
    const ColorMapObject* local_colours = table == &local_ ? &local_.map : nullptr;
    // The first frame is whole, unless only what is drawn of it shows.
    const bool whole = first && !clear_background_;
    rectangle area = whole ? rectangle{0, 0, width_, height_} : changed_rectangle();
    if (area.width == 0)
        area = {0, 0, 1, 1};  // a frame holds at least one pixel; this one shows what is there
    int unchanged = whole ? NO_TRANSPARENT_COLOR : unused_entry(area, table->map.ColorCount);
    if (clear_background_ && unchanged == NO_TRANSPARENT_COLOR)
        unchanged = freed_entry(area, table->map);
    // A clear background is cleared once shown, so that the next frame starts
    // from a clear screen.
    const int clear = clear_background_ ? unchanged : NO_TRANSPARENT_COLOR;
    cut(area, clear, opaque_);
    frame_image image = {area, clear, clear_background_ ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT, &opaque_,
                         local_colours};
    if (!clear_background_ && unchanged != NO_TRANSPARENT_COLOR) {
        cut(area, unchanged, see_through_);
        frame_image see_through = {area, unchanged, DISPOSE_DO_NOT, &see_through_, local_colours};
        if (encoded_size(see_through) < encoded_size(image))
            image = see_through;
    }
    if (!put_image(gif_, image)) {
        failed_ = true;
        return false;
    }
    shown_.swap(next_);
    memcpy(colour_shown_, colour_now_, sizeof colour_shown_);
    return true;
}

bool gif_encoder::finish()
{
    if (gif_) {
        int error;
        if (EGifCloseFile(gif_, &error) != GIF_OK)
            failed_ = true;
        gif_ = nullptr;
    }
    return !failed_;
}
