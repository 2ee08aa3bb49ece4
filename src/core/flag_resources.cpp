// The flag image, held for the run, and the palette: the background and the
// four ramps that the cloth's colours shade into.
#include <stdio.h>
#include <stdlib.h>

#include "flag.h"

uint16_t image_size = (uint16_t)(flag_width * flag_height + 1024);
uint8_t* image_buffer = 0;

// The BMP file header and information header come before the colour table.
static const long image_offset = 54;

void load_flag(const char* name)
{
    FILE* file = fopen(name, "rb");
    image_buffer = (uint8_t*)malloc(image_size);
    if (file) {
        setvbuf(file, 0, _IONBF, 0);  // read what is asked for and not a block more
        if (image_buffer && fseek(file, image_offset, SEEK_SET) == 0)
            fread(image_buffer, image_size, 1, file);
        fclose(file);
    }

    for (uint8_t ramp = 0; ramp < 4; ramp++)
        for (uint8_t k = 0; k < ramp_levels; k++) {
            uint8_t index = (uint8_t)(ramp * ramp_levels + k);
            rest_colour shown = index == background_index ? cloth_background : shade(cloth_colours[ramp], k);
            set_dac_entry(index, shown.red, shown.green, shown.blue);
        }
}
