// The flag image, held for the run, and the four colour ramps of the palette.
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

    for (const colour_ramp& ramp : palette_ramps)
        for (uint8_t k = 0; k < ramp_levels; k++)
            set_dac_entry((uint8_t)(ramp.first_index + k), (uint8_t)(k * ramp.red), (uint8_t)(k * ramp.green),
                          (uint8_t)(k * ramp.blue));
}
