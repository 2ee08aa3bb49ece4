#include "recording.h"

#include <string.h>

#include <memory>

#include "flag.h"
#include "frame/capture_defaults.h"
#include "frame/gif_encoder.h"
#include "frame/webp_encoder.h"
#include "platform.h"

namespace {

const uint16_t escape_keystroke = 0x011B;

struct recording_state {
    uint8_t video_memory[frame_size];
    colour_table dac;
    long frames_wanted, frames_shown;
    bool key_taken, failed, clear_background;
    std::unique_ptr<gif_encoder> gif;
    std::unique_ptr<webp_encoder> webp;
    std::vector<uint32_t> argb;  // a frame for the WebP
};

recording_state recording;

bool append(void* context, const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t>& loop = *(std::vector<uint8_t>*)context;
    loop.insert(loop.end(), bytes, bytes + count);
    return true;
}

}  // namespace

bool record_loop(std::vector<uint8_t>& loop, loop_format format, bool clear_background)
{
    // `flag --output=loop.gif` or `loop.webp` as it is.
    recording.frames_wanted = default_capture_frames;
    recording.clear_background = clear_background;
    const byte_sink sink = {append, &loop};
    if (format == loop_format::gif)
        recording.gif.reset(new gif_encoder(sink, default_capture_width, default_capture_height, default_frame_delay,
                                            clear_background));
    else {
        recording.webp.reset(new webp_encoder(sink, default_capture_width, default_capture_height,
                                              default_frame_delay));
        recording.argb.resize(frame_size);
    }
    flag_main();
    bool whole = !recording.failed && recording.frames_shown >= recording.frames_wanted &&
                 (recording.gif ? recording.gif->finish() : recording.webp->finish());
    // The colours' version goes on from run to run, so that no lookup made
    // from one run's colours is taken for the next's.
    uint32_t version = recording.dac.version;
    recording = recording_state{};
    recording.dac.version = version;
    return whole;
}

void set_video_mode(uint16_t)
{
    memset(recording.video_memory, 0, sizeof recording.video_memory);
    memset(recording.dac.entries, 0, sizeof recording.dac.entries);
    recording.dac.version++;
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    recording.dac.entries[index] = rest_colour{(uint8_t)(red & 63), (uint8_t)(green & 63), (uint8_t)(blue & 63)};
    recording.dac.version++;
}

void copy_to_video_memory(frame_pointer picture)
{
    memcpy(recording.video_memory, picture, sizeof recording.video_memory);
    if (!recording.failed && recording.gif && !recording.gif->add_frame(recording.video_memory, recording.dac))
        recording.failed = true;
    if (!recording.failed && recording.webp) {
        loop_frame_in_argb(recording.video_memory, recording.dac, recording.clear_background, recording.argb.data());
        recording.failed = !recording.webp->add_frame(recording.argb.data());
    }
    recording.frames_shown++;
}

int16_t key_waiting()
{
    return recording.frames_shown >= recording.frames_wanted && !recording.key_taken ? -1 : 0;
}

uint16_t read_key()
{
    recording.key_taken = true;
    return escape_keystroke;
}
