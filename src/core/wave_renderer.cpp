// Draws the waving flag for one phase into the frame buffer.
#include <math.h>

#include "flag.h"

int16_t flag_width = 200;
int16_t flag_height = 120;

static const int16_t angle_step = 5;
// Not pi/180: this slightly smaller factor keeps the darkest and brightest
// points inside their ramps, and angles are never reduced modulo 360.
static const double deg_to_rad = 0.017453292;
static const float wave_amplitude = 12.0f;
static const float wave_to_shift = 2.0f;
static const float flag_left = 60.0f;
static const float flag_top = 40.0f;

static double wave(int16_t angle)
{
    return cos(angle * deg_to_rad) * wave_amplitude;
}

// A column's wave depends only on the phase and the column, so it is formed
// once per block of columns rather than once per point. The cloth is one
// block wide.
static const int16_t column_block = cloth_width;
static double column_wave[column_block];
static int16_t column_offset[column_block];
static int32_t point_level[column_block];

static void form_column_block(int16_t phase, int16_t first, int16_t count)
{
    for (int16_t c = 0; c < count; c++) {
        double w = wave((int16_t)(phase + angle_step * (first + c)));
        double shift = w / wave_to_shift + flag_top;
        column_wave[c] = w;
        column_offset[c] = (int16_t)shift;
    }
}

// Both shifts lie between 34 and 66, and the sum of a grid index and a shift
// is exact, so trunc(index + shift) equals index + trunc(shift); the low 16
// bits are what reach put_pixel.
void draw_flag(int16_t phase)
{
    int16_t formed_first = -1, formed_count = 0;
    for (int16_t i = 0; i < flag_height; i++) {
        // Row i and column i have the same angle, so the same wave.
        bool formed_here = formed_first == 0 && i < formed_count;
        double row_wave = formed_here ? column_wave[i] : wave((int16_t)(phase + angle_step * i));
        double row_shift = row_wave / wave_to_shift + flag_left;
        int16_t row_offset = (int16_t)row_shift;
        double row_level = rest_level - row_wave;
        const uint8_t* row_ramps = cloth_ramps + (i < cloth_height ? i : cloth_height - 1) * cloth_row_step;

        int16_t first = 0;
        for (int16_t remaining = flag_width; remaining > 0; remaining = (int16_t)(remaining - column_block)) {
            int16_t count = remaining < column_block ? remaining : column_block;
            if (formed_first != first) {
                form_column_block(phase, first, count);
                formed_first = first;
                formed_count = count;
            }
            // The levels stay within 24 of the rest level, so a 32-bit
            // truncation keeps the same low 16 bits, and vectorises. A ramp's
            // first index is a whole number, so adding it after the truncation
            // gives the same colour as before.
            for (int16_t c = 0; c < count; c++)
                point_level[c] = (int32_t)(row_level - column_wave[c]);
            // Columns past the cloth take its last.
            const uint8_t* ramps = first == 0 ? row_ramps : row_ramps + (cloth_width - 1) * cloth_column_step;
            int16_t ramp_step = first == 0 ? cloth_column_step : 0;
            for (int16_t c = 0; c < count; c++) {
                uint8_t ramp = ramps[c * ramp_step];
                if (ramp != no_point)
                    put_pixel((int16_t)(first + c + row_offset), (int16_t)(i + column_offset[c]),
                              (int16_t)(ramp * ramp_levels + point_level[c]));
            }
            first = (int16_t)(first + count);
        }
    }
}
