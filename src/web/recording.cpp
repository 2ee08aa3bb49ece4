#include "recording.h"

#include <string.h>

#include <memory>

#include "flag.h"
#include "frame/capture_defaults.h"
#include "frame/gif_encoder.h"
#include "frame/loop_frame.h"
#include "platform.h"

namespace {

const uint16_t escape_keystroke = 0x011B;

struct recording_state {
    uint8_t video_memory[frame_size];
    colour_table dac;
    long frames_wanted, frames_shown;
    bool key_taken, failed;
    std::unique_ptr<gif_encoder> gif;
};

recording_state recording;

bool append(void* context, const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t>& gif = *(std::vector<uint8_t>*)context;
    gif.insert(gif.end(), bytes, bytes + count);
    return true;
}

}  // namespace

bool record_loop(std::vector<uint8_t>& gif)
{
    // `flag --output=loop.gif` as it is.
    recording.frames_wanted = default_capture_frames;
    recording.gif.reset(new gif_encoder(byte_sink{append, &gif}, default_capture_width, default_capture_height,
                                        default_frame_delay));
    flag_main();
    bool whole = !recording.failed && recording.frames_shown >= recording.frames_wanted && recording.gif->finish();
    recording = recording_state{};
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
    if (!recording.failed) {
        loop_frame frame = frame_for_loop(recording.video_memory, recording.dac);
        recording.failed = !recording.gif->add_frame(frame.indices, *frame.colours);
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
