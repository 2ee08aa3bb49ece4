// The page's second module, fetched only when the reader asks for a flag of
// their own, a surround or a loop: a picture or stripes made into the cloth,
// a colour read as the stripes' are, and the loop of the flag chosen
// recorded as the command line records it, through the same GIF encoder and
// giflib. The WebP is the third module's (webp_making.cpp), handed the cloth
// chosen here.
#include <emscripten.h>

#include <string>
#include <vector>

#include "chosen_flag.h"
#include "flag.h"
#include "frame/capture_defaults.h"
#include "frame/gif_encoder.h"
#include "frame/loop_frame.h"
#include "recording.h"
#include "weaving.h"

namespace {

chosen_flag chosen;
// The surround chosen, woven into every flag chosen after it; shown black
// where it is clear.
struct {
    bool chosen, clear;
    rest_colour colour;
} background;
cloth candidate;
std::string refusal;
std::vector<uint8_t> recorded;

class gif_recorder : public frame_recorder {
public:
    explicit gif_recorder(bool clear_background)
        : gif_(appending_to(recorded), default_capture_width, default_capture_height, default_frame_delay,
               clear_background)
    {
    }
    bool add_frame(const uint8_t* picture, const colour_table& colours) override
    {
        loop_frame frame = frame_for_loop(picture, colours);
        return gif_.add_frame(frame.indices, *frame.colours, picture);
    }
    bool finish() override { return gif_.finish(); }

private:
    gif_encoder gif_;
};

// The usual flag as a cloth, from the core's cloth before anything is woven
// into it, so that it can take a surround of its own.
const cloth& usual_flag()
{
    static cloth usual;
    static bool known = false;
    if (!known) {
        for (int y = 0; y < cloth_height; y++)
            for (int x = 0; x < cloth_width; x++)
                usual.ramps[y * cloth_width + x] =
                    (uint8_t)(cloth_ramps[y * cloth_row_step + x * cloth_column_step] / ramp_levels);
        for (int ramp = 0; ramp < 4; ramp++)
            usual.colours[ramp] = cloth_colours[ramp];
        usual.background = cloth_background;
        known = true;
    }
    return usual;
}

// Null where the candidate, in the surround chosen, is now the flag;
// otherwise the few words of why not.
const char* choose_candidate(bool made, const std::string& why)
{
    if (!made) {
        refusal = why;
        return refusal.c_str();
    }
    if (background.chosen)
        candidate.background = background.colour;
    chosen.chosen = true;
    chosen.woven = candidate;
    return nullptr;
}

}  // namespace

// `stretch`: the picture stretched to the cloth, else at its own width for its height.
extern "C" EMSCRIPTEN_KEEPALIVE const char* choose_picture(const uint8_t* rgba, int width, int height, bool stretch)
{
    std::string why;
    candidate.fit = stretch ? picture_fit::stretch : picture_fit::own_shape;
    bool made = cloth_from_pixels(rgba, width, height, candidate, why);
    return choose_candidate(made, why);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* choose_stripes(const char* colours)
{
    std::string why;
    bool made = cloth_from_stripes(colours, candidate, why);
    return choose_candidate(made, why);
}

// The flag chosen, or the usual one, in a surround of "none" or a colour as
// a stripe takes it, as every flag chosen after it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* choose_background(const char* colour)
{
    rest_colour colour_of_background = {0, 0, 0};
    bool clear = std::string(colour) == "none";
    if (!clear && !colour_of(colour, colour_of_background))
        return choose_candidate(false, "not a colour name known here, rrggbb or none");
    background = {true, clear, colour_of_background};
    candidate = chosen.chosen ? chosen.woven : usual_flag();
    return choose_candidate(true, "");
}

// The flag last chosen, for the first module to weave.
extern "C" EMSCRIPTEN_KEEPALIVE const cloth* chosen_cloth()
{
    return &chosen.woven;
}

extern "C" EMSCRIPTEN_KEEPALIVE size_t cloth_size()
{
    return sizeof(cloth);
}

// Whether it is woven by the first module as built to show its own colours.
extern "C" EMSCRIPTEN_KEEPALIVE bool chosen_many_colours()
{
    return chosen.woven.many_colours;
}

// Whether a flag or a surround was chosen, woven into chosen_cloth(), and
// whether the surround is clear.
extern "C" EMSCRIPTEN_KEEPALIVE bool flag_chosen()
{
    return chosen.chosen;
}

extern "C" EMSCRIPTEN_KEEPALIVE bool background_clear()
{
    return background.clear;
}

// The loop as `flag --output=loop.gif` writes it, of the flag and the
// surround chosen here or the usual ones; its size, 0 where memory ran out.
// recorded_loop() has the bytes.
extern "C" EMSCRIPTEN_KEEPALIVE size_t record_gif()
{
    weave_chosen(chosen);
    recorded.clear();
    gif_recorder recorder(background.clear);
    if (!record_loop(recorder))
        recorded.clear();
    return recorded.size();
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* recorded_loop()
{
    return recorded.data();
}
