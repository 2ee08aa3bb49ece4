// What the platform layer hands a display, and what a display gives back.
#ifndef FLAG_POSIX_DISPLAY_H
#define FLAG_POSIX_DISPLAY_H

#include <stdint.h>

#include <string>

#include "platform.h"
#include "settings.h"

struct dac_colour {
    uint8_t red, green, blue;  // 0-63 each
};

// The 256 colour registers. `version` grows whenever an entry is written, so a
// display can rebuild what it derives from them only when they change.
struct colour_table {
    dac_colour entries[256];
    uint32_t version;
};

// 0-63 intensity to 0-255, rounded to nearest.
inline uint8_t intensity_to_8bit(uint8_t intensity)
{
    return (uint8_t)((intensity * 255 + 31) / 63);
}

// A display's own form of each palette index's colour, worked out again only
// when the colour table has changed.
struct colour_lookup {
    uint32_t of_index[256];
    uint32_t version;
    bool known;
};

// `convert` takes 8-bit red, green and blue.
void refresh_colour_lookup(colour_lookup& lookup, const colour_table& colours,
                           uint32_t (*convert)(uint8_t red, uint8_t green, uint8_t blue));

extern uint8_t video_memory[frame_size];
extern colour_table dac;

// The settings the displays are handed; read once, before the first mode switch.
void use_settings(const settings& chosen);

struct display {
    // Takes over the screen. On failure, says why in `reason` (a few words
    // that follow "cannot open a window: " or the like) and changes nothing.
    bool (*open)(const settings& chosen, std::string& reason);
    // Shows the picture (video_memory) through the colour table.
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
