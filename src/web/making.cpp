// The page's second module, fetched only when the reader asks for a flag of
// their own or for the GIF: a picture or stripes made into the cloth, and the
// loop of the flag chosen recorded as the command line records it, through
// the same GIF encoder and giflib.
#include <emscripten.h>

#include <string>
#include <vector>

#include "chosen_flag.h"
#include "flag.h"
#include "recording.h"
#include "weaving.h"

namespace {

chosen_flag chosen;
cloth candidate;
std::string refusal;
std::vector<uint8_t> recorded;

// Null where the candidate is now the flag; otherwise the few words of why not.
const char* choose_candidate(bool made, const std::string& why)
{
    if (!made) {
        refusal = why;
        return refusal.c_str();
    }
    chosen = {true, candidate};
    return nullptr;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* choose_picture(const uint8_t* rgba, int width, int height)
{
    std::string why;
    bool made = cloth_from_pixels(rgba, width, height, candidate, why);
    return choose_candidate(made, why);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* choose_stripes(const char* colours)
{
    std::string why;
    bool made = cloth_from_stripes(colours, candidate, why);
    return choose_candidate(made, why);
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

// The loop as `flag --output=loop.gif` writes it, of the flag chosen here or
// of the usual one; its size, 0 where memory ran out. recorded_gif() has the bytes.
extern "C" EMSCRIPTEN_KEEPALIVE size_t record_gif()
{
    weave_chosen(chosen);
    recorded.clear();
    if (!record_loop(recorded))
        recorded.clear();
    return recorded.size();
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* recorded_gif()
{
    return recorded.data();
}
