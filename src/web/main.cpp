// The program in a browser tab. The page calls main once for each run, so
// every run starts on a machine just switched on, with the flag the reader
// chose last.
#include <emscripten.h>

#include <string>

#include "weaving.h"
#include "flag.h"
#include "machine.h"

namespace {

struct chosen_flag {
    bool chosen;
    cloth woven;
};

chosen_flag chosen;
cloth candidate;
std::string refusal;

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

int main()
{
    switch_on_machine();
    if (chosen.chosen)
        weave(chosen.woven);
    return flag_main();
}
