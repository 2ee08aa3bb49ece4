// The machine under the core in a browser tab. Video memory goes to the page's
// canvas through the colour registers (or, in the module built with
// own_colours.cpp, a point's own colour) once per display refresh, keystrokes
// come from the page, and every wait yields to the browser instead of
// blocking it.
#include <emscripten.h>
#include <string.h>

#include "flag.h"
#include "machine.h"
#include "platform.h"
#include "shown_colour.h"

namespace {

// The BIOS keyboard buffer holds 15 keystrokes.
const int keystroke_capacity = 15;

struct machine_state {
    uint8_t video_memory[frame_size];
    uint32_t colour_of_index[256];  // RGBA bytes in memory order, as a canvas takes them
    uint32_t shown_pixels[frame_size];
    uint16_t keystrokes[keystroke_capacity];
    int first_keystroke, keystroke_count;
};

machine_state machine;

}  // namespace

// The page's display and keyboard (page.js).
EM_ASYNC_JS(void, wait_for_refresh, (), { await Module.display.nextRefresh(); });
EM_JS(void, show_pixels, (const uint32_t* pixels), { Module.display.show(pixels); });
EM_JS(void, clear_screen, (), { Module.display.clear(); });
EM_ASYNC_JS(void, wait_for_keystroke, (), { await Module.display.nextKeystroke(); });

void switch_on_machine()
{
    memset(&machine, 0, sizeof machine);
    point_map = nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE void type_keystroke(uint16_t keystroke)
{
    if (machine.keystroke_count == keystroke_capacity)
        return;
    machine.keystrokes[(machine.first_keystroke + machine.keystroke_count) % keystroke_capacity] = keystroke;
    machine.keystroke_count++;
}

// Either mode starts as a black screen: the graphics mode with its colour
// registers black until the ramps are loaded, text mode empty until the page
// writes its line there once the run has returned.
void set_video_mode(uint16_t)
{
    memset(machine.video_memory, 0, sizeof machine.video_memory);
    memset(machine.colour_of_index, 0, sizeof machine.colour_of_index);
    clear_screen();
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    machine.colour_of_index[index] = 0xFF000000u | (uint32_t)intensity_to_8bit(blue & 63) << 16 |
                                     intensity_to_8bit(green & 63) << 8 | intensity_to_8bit(red & 63);
}

void copy_to_video_memory(frame_pointer picture)
{
    memcpy(machine.video_memory, picture, sizeof machine.video_memory);
    wait_for_refresh();
    for (int i = 0; i < frame_size; i++)
        machine.shown_pixels[i] = shown_colour(i, machine.video_memory, machine.colour_of_index);
    show_pixels(machine.shown_pixels);
}

int16_t key_waiting()
{
    return machine.keystroke_count > 0 ? -1 : 0;
}

uint16_t read_key()
{
    while (machine.keystroke_count == 0)
        wait_for_keystroke();
    uint16_t keystroke = machine.keystrokes[machine.first_keystroke];
    machine.first_keystroke = (machine.first_keystroke + 1) % keystroke_capacity;
    machine.keystroke_count--;
    return keystroke;
}
