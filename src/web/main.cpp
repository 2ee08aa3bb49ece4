// The program in a browser tab. The page calls main once for each run, so
// every run starts on a machine just switched on, with the flag the reader
// chose last. The flag is made into a cloth by the page's second module
// (making.cpp), fetched only when one is asked for; this one only weaves it.
#include <emscripten.h>

#include "chosen_flag.h"
#include "flag.h"
#include "machine.h"
#include "weaving.h"

namespace {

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

int main()
{
    switch_on_machine();
    weave_chosen(chosen);
    return flag_main();
}
