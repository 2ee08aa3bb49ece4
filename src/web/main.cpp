// The program in a browser tab. The page calls main once for each run, so
// every run starts on a machine just switched on, with the flag the reader
// chose last. The flag is made into a cloth by the page's second module
// (making.cpp), fetched only when one is asked for; this one only weaves it.
#include <emscripten.h>

#include "flag.h"
#include "machine.h"
#include "weaving.h"

namespace {

struct chosen_flag {
    bool chosen;
    cloth woven;
    bool background_chosen;
    rest_colour background;
};

chosen_flag chosen;

}  // namespace

// The page copies the cloth here from the second module's memory, then
// chooses it.
extern "C" EMSCRIPTEN_KEEPALIVE cloth* cloth_to_choose()
{
    return &chosen.woven;
}

extern "C" EMSCRIPTEN_KEEPALIVE void choose_cloth()
{
    chosen.chosen = true;
}

// The surround asked for, in place of the flag's own, from the next run on;
// a clear one is shown black.
extern "C" EMSCRIPTEN_KEEPALIVE void choose_background(uint8_t red, uint8_t green, uint8_t blue)
{
    chosen.background_chosen = true;
    chosen.background = {red, green, blue};
}

int main()
{
    switch_on_machine();
    if (chosen.chosen) {
        weave(chosen.woven);
        show_point_colours(chosen.woven);
    }
    if (chosen.background_chosen)
        cloth_background = chosen.background;
    return flag_main();
}
