// The page's third module, fetched only for "Save WebP": the flag chosen in
// the second module, handed over as its cloth, recorded as `flag
// --output=loop.webp` writes it, through the same WebP encoder and libwebp,
// which the second module leaves out for its size.
#include <emscripten.h>

#include <vector>

#include "chosen_flag.h"
#include "flag.h"
#include "frame/capture_defaults.h"
#include "frame/webp_encoder.h"
#include "recording.h"
#include "weaving.h"

namespace {

chosen_flag handed;
std::vector<uint8_t> recorded;

class webp_recorder : public frame_recorder {
public:
    explicit webp_recorder(bool clear_background)
        : webp_(appending_to(recorded), default_capture_width, default_capture_height, default_frame_delay),
          clear_background_(clear_background), argb_(frame_size)
    {
    }
    bool add_frame(const uint8_t* picture, const colour_table& colours) override
    {
        loop_frame_in_argb(picture, colours, clear_background_, argb_.data());
        return webp_.add_frame(argb_.data());
    }
    bool finish() override { return webp_.finish(); }

private:
    webp_encoder webp_;
    bool clear_background_;
    std::vector<uint32_t> argb_;
};

}  // namespace

// The page copies the chosen cloth here from the second module's memory.
extern "C" EMSCRIPTEN_KEEPALIVE cloth* cloth_to_record()
{
    return &handed.woven;
}

// The loop of the cloth handed over (`woven`) or of the usual flag; its
// size, 0 where memory ran out. recorded_loop() has the bytes.
extern "C" EMSCRIPTEN_KEEPALIVE size_t record_webp(bool woven, bool clear_background)
{
    handed.chosen = woven;
    weave_chosen(handed);
    recorded.clear();
    webp_recorder recorder(clear_background);
    if (!record_loop(recorder))
        recorded.clear();
    return recorded.size();
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* recorded_loop()
{
    return recorded.data();
}
