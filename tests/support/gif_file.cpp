/*
 * Decodes a GIF through giflib and replays it on one screen, keeping a copy of the whole screen
 * after each frame. The two entry points, for a named file and for bytes in memory, differ in how
 * they open it and meet in read_opened, which reads, composites and closes. The screen, its state
 * before the last frame, and that frame's control block and area carry over from one frame to the
 * next.
 */
#include "gif_file.h"

#include <string.h>

#include <algorithm>

#include <gif_lib.h>

namespace {

std::vector<uint32_t> colours_of(const ColorMapObject* map)
{
    std::vector<uint32_t> colours;
    if (map)
        for (int i = 0; i < map->ColorCount; i++)
            colours.push_back((uint32_t)map->Colors[i].Red << 16 | map->Colors[i].Green << 8 | map->Colors[i].Blue);
    return colours;
}

int loop_count_of(const SavedImage& first)
{
    // The name block and the data block after it are tested as a pair, hence the stop one short.
    // Data bytes 1, 5, 0 give 5 | 0 << 8 = 5.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; i++) {
        const ExtensionBlock& block = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
            return data.Bytes[1] | data.Bytes[2] << 8;
    }
    return -1;
}

bool composite(GifFileType* file, shown_gif& gif, std::string& error)
{
    gif.width = file->SWidth;
    gif.height = file->SHeight;
    gif.global_colours = colours_of(file->SColorMap);
    if (file->ImageCount > 0)
        gif.loop_count = loop_count_of(file->SavedImages[0]);

    std::vector<uint32_t> screen(gif.width * gif.height, nothing_shown), before_last = screen;
    GraphicsControlBlock last_control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    GifImageDesc last_area = {};
    for (int n = 0; n < file->ImageCount; n++) {
        const SavedImage& image = file->SavedImages[n];
        const GifImageDesc& area = image.ImageDesc;
        // What the last frame asked to be done with it once shown.
        if (last_control.DisposalMode == DISPOSE_BACKGROUND)
            for (int y = last_area.Top; y < last_area.Top + last_area.Height; y++)
                for (int x = last_area.Left; x < last_area.Left + last_area.Width; x++)
                    screen[y * gif.width + x] = nothing_shown;
        else if (last_control.DisposalMode == DISPOSE_PREVIOUS)
            screen = before_last;
        // Taken after the last frame's disposal and before this one is drawn, so that
        // DISPOSE_PREVIOUS brings back what lay under this frame.
        before_last = screen;

        // What a frame without a graphics control extension gets: no disposal, no delay, no
        // transparent index.
        GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(file, n, &control);
        std::vector<uint32_t> colours = colours_of(area.ColorMap ? area.ColorMap : file->SColorMap);
        // Checked before drawing, which keeps the writes below inside the screen, and also the
        // clearing of this same area in the next round.
        if (area.Left < 0 || area.Top < 0 || area.Left + area.Width > gif.width ||
            area.Top + area.Height > gif.height || colours.empty()) {
            error = "frame " + std::to_string(n + 1) + " lies outside the screen or has no colours";
            return false;
        }
        for (int y = 0; y < area.Height; y++)
            for (int x = 0; x < area.Width; x++) {
                int index = image.RasterBits[y * area.Width + x];
                // NO_TRANSPARENT_COLOR is -1, which no byte index equals, so a frame without
                // transparency draws all its pixels.
                if (index != control.TransparentColor)
                    screen[(area.Top + y) * gif.width + area.Left + x] =
                        index < (int)colours.size() ? colours[index] : nothing_shown;
            }

        shown_gif_frame shown;
        shown.delay = control.DelayTime;
        shown.local_colours = area.ColorMap != nullptr;
        shown.transparency = control.TransparentColor != NO_TRANSPARENT_COLOR;
        shown.left = area.Left;
        shown.top = area.Top;
        shown.width = area.Width;
        shown.height = area.Height;
        shown.rgb = screen;
        gif.frames.push_back(shown);
        last_control = control;
        last_area = area;
    }
    return true;
}

bool read_opened(GifFileType* file, int open_error, shown_gif& gif, std::string& error)
{
    if (!file) {
        error = std::string("cannot open the GIF: ") + GifErrorString(open_error);
        return false;
    }
    bool read = DGifSlurp(file) == GIF_OK;
    if (!read)
        error = std::string("not a readable GIF: ") + GifErrorString(file->Error);
    // Skipped after a failed read, which keeps that error message; the file is closed either way.
    read = read && composite(file, gif, error);
    int close_error;
    DGifCloseFile(file, &close_error);
    return read;
}

struct byte_reader {
    const std::string& bytes;
    size_t at;
};

// The read callback giflib calls, with the reader found through UserData. Asked for 255 bytes with
// 10 left it gives 10, then 0, so `at` does not pass the end.
int read_bytes(GifFileType* file, GifByteType* into, int count)
{
    byte_reader& reader = *(byte_reader*)file->UserData;
    size_t taken = std::min((size_t)count, reader.bytes.size() - reader.at);
    memcpy(into, reader.bytes.data() + reader.at, taken);
    reader.at += taken;
    return (int)taken;
}

}  // namespace

bool read_shown_gif(const std::string& path, shown_gif& gif, std::string& error)
{
    int open_error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &open_error);
    return read_opened(file, open_error, gif, error);
}

bool read_shown_gif_bytes(const std::string& bytes, shown_gif& gif, std::string& error)
{
    // giflib holds a pointer to this local, which is sound because read_opened closes the file
    // before returning.
    byte_reader reader = {bytes, 0};
    int open_error = 0;
    GifFileType* file = DGifOpen(&reader, read_bytes, &open_error);
    return read_opened(file, open_error, gif, error);
}
