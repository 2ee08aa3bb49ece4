/*
 * Works out frames of the waving flag point by point. reference_points() takes a row wave and a
 * column wave from stored_wave() and turns them into a position and colour for each point that is
 * not a hole. reference_frame() and reference_point_map() then plot these in order, two pixels
 * wide, so that later points cover earlier ones.
 */
#include "reference_flag.h"

#include <math.h>

const int16_t loop_phases[12] = {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330};

static double stored_wave(int16_t angle)
{
    // Angles are in degrees and the wave swings between 12 and -12: 0 gives 12 and 180 about -12.
    // Both products are rounded back to double, and changing where that happens could move a point
    // by a pixel.
    double argument = (double)((long double)angle * 0.017453292);
    return (double)((long double)cos(argument) * 12.0L);
}

reference_cloth reference_bands()
{
    reference_cloth cloth(200 * 120);
    for (int row = 0; row < 120; row++)
        for (int column = 0; column < 200; column++)
            cloth[row * 200 + column] = row < 40 ? 3 : row < 80 ? 2 : 0;
    return cloth;
}

std::vector<flag_point> reference_points(int16_t phase, int16_t width, int16_t height, const reference_cloth& cloth)
{
    std::vector<flag_point> points;
    for (int16_t i = 0; i < height; i++) {
        double row_wave = stored_wave((int16_t)(phase + 5 * i));
        double row_shift = (double)((long double)row_wave / 2.0L + 60.0L);
        for (int16_t j = 0; j < width; j++) {
            // Points past the cloth are held to its edge: row 130 takes its ramp from row 119.
            uint8_t ramp = cloth[(i < 120 ? i : 119) * 200 + (j < 200 ? j : 199)];
            if (ramp == 0xff)
                continue;
            double column_wave = stored_wave((int16_t)(phase + 5 * j));
            double column_shift = (double)((long double)column_wave / 2.0L + 40.0L);
            long double base = 64.0L * ramp + 40.0L;
            // The conversions drop the fraction. At phase 0, row 0, column 0 and ramp 3 both waves
            // are 12, so the colour is 232 - 12 - 12 = 208, y is 0 + 46 and x is 0 + 66.
            int16_t colour = (int16_t)(long long)((base - row_wave) - column_wave);
            int16_t y = (int16_t)(long long)(i + (long double)column_shift);
            int16_t x = (int16_t)(long long)(j + (long double)row_shift);
            points.push_back({x, y, colour});
        }
    }
    return points;
}

// Without holes, the points come row by row, each row column by column.
std::vector<int> reference_point_map(int16_t phase)
{
    std::vector<int> map(64000, -1);
    reference_cloth full(200 * 120, 0);
    std::vector<flag_point> points = reference_points(phase, 200, 120, full);
    for (size_t k = 0; k < points.size(); k++) {
        const flag_point& p = points[k];
        // Each point also fills the pixel to its right, so x stops at 318: from 319 the second
        // pixel would land at the start of the next row.
        if (p.x < 0 || p.x > 318 || p.y < 0 || p.y > 199)
            continue;
        map[p.y * 320 + p.x] = map[p.y * 320 + p.x + 1] = (int)k;
    }
    return map;
}

std::vector<uint8_t> reference_frame(int16_t phase, const reference_cloth& cloth)
{
    std::vector<uint8_t> frame(64000, 0);
    for (const flag_point& p : reference_points(phase, 200, 120, cloth)) {
        if (p.x < 0 || p.x > 318 || p.y < 0 || p.y > 199)
            continue;
        frame[p.y * 320 + p.x] = (uint8_t)p.colour;
        frame[p.y * 320 + p.x + 1] = (uint8_t)p.colour;
    }
    return frame;
}
