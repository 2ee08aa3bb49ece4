// What the page and the entry point see of the machine behind the seam.
#ifndef FLAG_WEB_MACHINE_H
#define FLAG_WEB_MACHINE_H

#include <stdint.h>

#include "weaving.h"

// As after power-on: video memory and colour registers black, no keystroke
// waiting.
void switch_on_machine();

// Called by the page for each key or tap that makes a keystroke (scan code in
// the high byte, character in the low byte). As in the PC's keyboard buffer,
// a keystroke that finds the buffer full is lost.
extern "C" void type_keystroke(uint16_t keystroke);

#endif
