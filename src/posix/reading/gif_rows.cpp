// The first frame of a GIF file, read a row at a time by giflib, its size
// checked from its own image descriptor: the frame, not the screen, is what
// the decoder allocates by.
#include <algorithm>
#include <vector>

#include <gif_lib.h>

#include "reading/picture_input.h"

namespace {

// giflib's read callback: UserData is the picture_input given to DGifOpen, and a count short of
// the one asked tells giflib that the file ended.
int read_from_input(GifFileType* gif, GifByteType* into, int count)
{
    return (int)((picture_input*)gif->UserData)->read(into, (size_t)count);
}

std::string gif_error(int code)
{
    // GifErrorString gives null for a code it does not know, and a std::string cannot be built
    // from null.
    const char* says = GifErrorString(code);
    return std::string("it cannot be decoded (") + (says ? says : "a broken GIF file") + ")";
}

// The rows of an interlaced frame come every eighth from the first, every
// eighth from the fifth, every fourth from the third, then the odd ones.
long row_of(long read, long height, bool interlaced)
{
    if (!interlaced)
        return read;
    const long starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++) {
        // The rows this pass holds, rounded up, or none where the frame ends before its start.
        // With height 10 the passes hold 2, 1, 2 and 5 rows, so read 4 goes past 2 and 1, leaving
        // 1 in the third pass: row 2 + 1 * 4 = 6.
        long in_pass = starts[pass] < height ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (read < in_pass)
            return starts[pass] + read * steps[pass];
        read -= in_pass;
    }
    return height;
}

// Walks the records up to the first image and returns from there, so later frames stay unread. The
// caller keeps `gif` and closes it on either result.
bool first_frame(GifFileType* gif, cloth& woven, std::string& why)
{
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            why = gif_error(gif->Error);
            return false;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            why = "it has no pixels";
            return false;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                why = gif_error(gif->Error);
                return false;
            }
            while (block) {
                GraphicsControlBlock control;
                if (code == GRAPHICS_EXT_FUNC_CODE && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    why = gif_error(gif->Error);
                    return false;
                }
                // Only an extension's first block can be the graphics control; clearing the code
                // keeps later blocks from being read as one.
                code = 0;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            why = gif_error(gif->Error);
            return false;
        }
        const GifImageDesc& frame = gif->Image;
        // The screen grows to hold a frame that reaches past it.
        long width = std::max((long)gif->SWidth, (long)frame.Left + frame.Width);
        long height = std::max((long)gif->SHeight, (long)frame.Top + frame.Height);
        // The frame is tested by itself because an empty one would pass on the screen's size. The
        // second test covers a screen grown by its frame, as from 10 wide to 13 for a frame 5 wide
        // at 8. Both come before the buffers are sized.
        if (!size_taken(frame.Width, frame.Height, why) || !size_taken(width, height, why))
            return false;
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!map) {
            why = "it cannot be decoded (no colour table)";
            return false;
        }
        picture_rows rows(width, height, "");
        std::vector<GifPixelType> indices(frame.Width);
        std::vector<uint8_t> rgba((size_t)frame.Width * 4);
        for (long read = 0; read < frame.Height; read++) {
            if (DGifGetLine(gif, indices.data(), frame.Width) == GIF_ERROR) {
                why = gif_error(gif->Error);
                return false;
            }
            for (long x = 0; x < frame.Width; x++) {
                int index = indices[x];
                uint8_t* pixel = &rgba[x * 4];
                // An index past the end of the colour table becomes a transparent pixel instead of
                // a read beyond the table.
                bool shown = index != transparent && index < map->ColorCount;
                GifColorType colour = shown ? map->Colors[index] : GifColorType{0, 0, 0};
                pixel[0] = colour.Red, pixel[1] = colour.Green, pixel[2] = colour.Blue, pixel[3] = shown ? 255 : 0;
            }
            // Rows are placed on the screen by the frame's corner; those of an interlaced frame do
            // not arrive from top to bottom.
            rows.add(frame.Top + row_of(read, frame.Height, frame.Interlace), rgba.data(), frame.Width, frame.Left);
        }
        return rows.weave_into(woven, why);
    }
}

}  // namespace

bool cloth_from_gif(picture_input& in, cloth& woven, std::string& why)
{
    // The screen size is in bytes 6 to 9, taken from the head before giflib sees the file. A zero
    // size goes on, since the frame may still give the screen its extent.
    long screen_width = in.head_size >= 10 ? (long)little_endian(in.head + 6, 2) : 0;
    long screen_height = in.head_size >= 10 ? (long)little_endian(in.head + 8, 2) : 0;
    if (screen_width > 0 && screen_height > 0 && !size_taken(screen_width, screen_height, why))
        return false;
    int error = 0;
    GifFileType* gif = DGifOpen(&in, read_from_input, &error);
    if (!gif) {
        why = gif_error(error);
        return false;
    }
    bool made = first_frame(gif, woven, why);
    DGifCloseFile(gif, &error);
    return made;
}
