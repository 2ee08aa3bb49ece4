// What the page and the entry point see of the machine behind the seam.
#ifndef FLAG_WEB_MACHINE_H
#define FLAG_WEB_MACHINE_H

#include <stdint.h>

#include "weaving.h"

// As after power-on: video memory and colour registers black, no keystroke
// waiting.
void switch_on_machine();

// Before the run: a cloth of many colours shows each point in its own colour,
// shaded to the level its palette index holds, where the module is built to
// (own_colours.cpp); any other, the palette's.
void show_point_colours(const cloth& woven);

// Called by the page for each key or tap that makes a keystroke (scan code in
// the high byte, character in the low byte). As in the PC's keyboard buffer,
// a keystroke that finds the buffer full is lost.
extern "C" void type_keystroke(uint16_t keystroke);

#endif
