// What the platform layer hands a display, and what a display gives back.
#ifndef FLAG_POSIX_DISPLAY_H
#define FLAG_POSIX_DISPLAY_H

#include <stdint.h>

#include <string>

#include "frame/colours.h"
#include "platform.h"
#include "settings.h"

// The settings the displays are handed; read once, before the first mode switch.
void use_settings(const settings& chosen);

struct display {
    // Takes over the screen. On failure, says why in `reason` (a few words
    // that follow "cannot open a window: " or the like) and changes nothing.
    bool (*open)(const settings& chosen, std::string& reason);
    // Shows the picture (video memory) through the colour table.
    void (*present)(const uint8_t* picture, const colour_table& colours);
    int16_t (*key_waiting)();
    uint16_t (*read_key)();
    // Gives the screen back as it was.
    void (*close)();
};

extern const display capture_display;
extern const display window_display;
extern const display screensaver_display;
extern const display terminal_display;

#endif
