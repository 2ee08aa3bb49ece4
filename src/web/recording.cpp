#include "recording.h"

#include <string.h>

#include "flag.h"
#include "frame/capture_defaults.h"
#include "platform.h"

namespace {

const uint16_t escape_keystroke = 0x011B;

struct recording_state {
    uint8_t video_memory[frame_size];
    colour_table dac;
    long frames_wanted, frames_shown;
    bool key_taken, failed;
    frame_recorder* recorder;
};

recording_state recording;

bool append(void* context, const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t>& loop = *(std::vector<uint8_t>*)context;
    loop.insert(loop.end(), bytes, bytes + count);
    return true;
}

}  // namespace

byte_sink appending_to(std::vector<uint8_t>& bytes)
{
    return {append, &bytes};
}

bool record_loop(frame_recorder& recorder)
{
    // `flag --output=loop.gif` or `loop.webp` as it is.
    recording.frames_wanted = default_capture_frames;
    recording.recorder = &recorder;
    flag_main();
    // finish() is reached only when every frame was accepted and none is short, so an incomplete
    // loop is never finished.
    bool whole = !recording.failed && recording.frames_shown >= recording.frames_wanted && recorder.finish();
    // The colours' version goes on from run to run, so that no lookup made
    // from one run's colours is taken for the next's.
    uint32_t version = recording.dac.version;
    // Also drops the pointer to the caller's recorder, which need not outlive this call.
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
    // After a failure the recorder gets no more frames, but counting goes on, so that key_waiting
    // still ends the run.
    if (!recording.failed && !recording.recorder->add_frame(recording.video_memory, recording.dac))
        recording.failed = true;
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
