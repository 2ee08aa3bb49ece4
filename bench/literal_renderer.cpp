/*
 * Draws the flag through put_pixel, taking one cosine for each row and another for each point, and
 * keeps nothing between calls.
 */
#include "literal_renderer.h"

#include <math.h>

#include "flag.h"

void draw_flag_literal(int16_t phase)
{
    for (int16_t i = 0; i < flag_height; i++) {
        double row_wave = cos((int16_t)(phase + 5 * i) * 0.017453292) * 12.0f;
        double row_shift = row_wave / 2.0f + 60.0f;
        for (int16_t j = 0; j < flag_width; j++) {
            double column_wave = cos((int16_t)(phase + 5 * j) * 0.017453292) * 12.0f;
            double column_shift = column_wave / 2.0f + 40.0f;
            float base = i < 40 ? 232.0f : i < 80 ? 168.0f : 40.0f;
            // At phase 0, row 0 and column 0 both waves are 12, so 232 - 12 - 12 gives 208.
            int16_t colour = (int16_t)(long long)((base - row_wave) - column_wave);
            put_pixel((int16_t)(long long)(j + row_shift), (int16_t)(long long)(i + column_shift), colour);
        }
    }
}
