// Draws the waving flag for one phase into the frame buffer.
#include <math.h>

#include "flag.h"

int16_t flag_width = 200;
int16_t flag_height = 120;
uint16_t* point_map = 0;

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

// A point's colour is its ramp's first index plus its level,
// trunc(40 - row wave - column wave), and the level is formed in fixed point
// from two darkenings, each a wave negated and counted in units of 2^-49,
// rounded down. A wave so scaled is a double below 2^53, so its floor is
// exact, and the two floors fall short of the scaled sum by less than 2: the
// fixed-point level is the true level unless the sum lies less than 2^-48
// (3.6 x 10^-15) above a whole number. It never does: no sum of two waves
// that is not a whole number lies closer than about 3 x 10^-14 to one, which
// is also why rounding the sum to 64 or 53 bits, as the floating-point form
// does, truncates to the same level; the only whole sums are those of two
// waves of exactly 12, whose darkenings are exact.
static const int16_t fraction_bits = 49;
static const double fixed_one = 562949953421312.0;  // 2^49

static int64_t darkening(double wave)
{
    double scaled = -wave * fixed_one;  // exact: a power of two
    int64_t whole = (int64_t)scaled;
    return (double)whole > scaled ? whole - 1 : whole;
}

// What depends only on the phase and the column is formed once per block of
// columns: the wave, the offset that moves the column down, its darkening and
// where its point of row 0 lies in the frame. The cloth is one block wide.
static const int16_t column_block = cloth_width;
static double column_wave[column_block];
static int16_t column_offset[column_block];
static int64_t column_darkening[column_block];
static uint16_t column_start[column_block];
static int16_t lowest_offset, highest_offset;

static void form_column_block(int16_t phase, int16_t first, int16_t count)
{
    lowest_offset = 32767;
    highest_offset = -32768;
    for (int16_t c = 0; c < count; c++) {
        double w = wave((int16_t)(phase + angle_step * (first + c)));
        double shift = w / wave_to_shift + flag_top;
        int16_t offset = (int16_t)shift;
        column_wave[c] = w;
        column_offset[c] = offset;
        column_darkening[c] = darkening(w);
        column_start[c] = (uint16_t)(offset * frame_width + c);
        lowest_offset = offset < lowest_offset ? offset : lowest_offset;
        highest_offset = offset > highest_offset ? offset : highest_offset;
    }
}

// What depends only on the row, within one block of columns.
struct row_of_block {
    int16_t i;
    int16_t x;              // of the block's first column
    int64_t level;          // rest level and row darkening, in fixed point
    uint16_t start;         // in the frame, less the columns' own starts
    int16_t inside_first;   // the columns whose points surely lie on the
    int16_t inside_end;     // frame, stored without put_pixel's test
};

// The points of columns first..end-1 of one row, all of one ramp. Those that
// surely lie on the frame are stored straight; the others meet put_pixel's
// test.
static void draw_run(const row_of_block& row, int16_t first, int16_t end, uint8_t first_index)
{
    int64_t run_level = row.level + ((int64_t)first_index << fraction_bits);
    auto colour = [&](int16_t c) { return (uint8_t)((run_level + column_darkening[c]) >> fraction_bits); };
    auto put_tested = [&](int16_t c) {
        put_pixel((int16_t)(row.x + c), (int16_t)(row.i + column_offset[c]), colour(c));
    };
    int16_t straight_first = first > row.inside_first ? first : row.inside_first;
    int16_t straight_end = end < row.inside_end ? end : row.inside_end;
    if (straight_first > straight_end)
        straight_first = straight_end = end;
    for (int16_t c = first; c < straight_first; c++)
        put_tested(c);
    // Two points a turn of the loop: on a 386 its own count and test are a
    // fifth of a point's cost, and unrolled further the DOS program grows.
#pragma GCC unroll 2
    for (int16_t c = straight_first; c < straight_end; c++)
        put_point((uint16_t)(row.start + column_start[c]), colour(c));
    for (int16_t c = straight_end; c < end; c++)
        put_tested(c);
}

// The same run's points in the point map, by put_pixel's test.
static void mark_run(const row_of_block& row, int16_t first, int16_t end)
{
    uint16_t row_point = (uint16_t)((row.i < cloth_height ? row.i : cloth_height - 1) * cloth_width);
    for (int16_t c = first; c < end; c++) {
        int16_t x = (int16_t)(row.x + c), y = (int16_t)(row.i + column_offset[c]);
        if ((uint16_t)x > frame_width - 2 || (uint16_t)y > frame_height - 1)
            continue;
        uint16_t offset = (uint16_t)(y * frame_width + x);
        point_map[offset] = point_map[offset + 1] = (uint16_t)(row_point + c);
    }
}

// The length of the run of one ramp that starts at `ramps`; a row read with a
// step of 0 is all one ramp.
static int16_t run_length(const uint8_t* ramps, int16_t step, int16_t most)
{
    if (step == 0)
        return most;
    int16_t length = 1;
    while (length < most && ramps[length * step] == ramps[0])
        length++;
    return length;
}

static int16_t clamped(int32_t value, int16_t low, int16_t high)
{
    return (int16_t)(value < low ? low : value > high ? high : value);
}

// Both shifts lie between 34 and 66, and the sum of a grid index and a shift
// is exact, so trunc(index + shift) equals index + trunc(shift); the low 16
// bits are what reach put_pixel. A row's x rises with the column, so the
// columns whose points lie within the frame's width are one run, and its
// points all lie within the frame's height when its lowest and highest do.
void draw_flag(int16_t phase)
{
    int16_t formed_first = -1, formed_count = 0;
    for (int16_t i = 0; i < flag_height; i++) {
        // Row i and column i have the same angle, so the same wave.
        bool formed_here = formed_first == 0 && i < formed_count;
        double row_wave = formed_here ? column_wave[i] : wave((int16_t)(phase + angle_step * i));
        double row_shift = row_wave / wave_to_shift + flag_left;
        int16_t row_offset = (int16_t)row_shift;
        int64_t row_level = ((int64_t)rest_level << fraction_bits) + darkening(row_wave);
        const uint8_t* row_ramps = cloth_ramps + (i < cloth_height ? i : cloth_height - 1) * cloth_row_step;

        int16_t first = 0;
        for (int16_t remaining = flag_width; remaining > 0; remaining = (int16_t)(remaining - column_block)) {
            int16_t count = remaining < column_block ? remaining : column_block;
            if (formed_first != first) {
                form_column_block(phase, first, count);
                formed_first = first;
                formed_count = count;
            }
            int32_t x = (int32_t)first + row_offset;
            bool rows_inside = i + lowest_offset >= 0 && i + highest_offset <= frame_height - 1;
            int16_t inside_first = rows_inside ? clamped(-x, 0, count) : count;
            int16_t inside_end = rows_inside ? clamped(frame_width - 1 - x, inside_first, count) : count;
            row_of_block row = {i, (int16_t)x, row_level, (uint16_t)(i * frame_width + x), inside_first, inside_end};

            // Columns past the cloth take its last.
            const uint8_t* ramps = first == 0 ? row_ramps : row_ramps + (cloth_width - 1) * cloth_column_step;
            int16_t step = first == 0 ? cloth_column_step : 0;
            for (int16_t c = 0; c < count;) {
                uint8_t first_index = ramps[c * step];
                int16_t end = (int16_t)(c + run_length(ramps + c * step, step, (int16_t)(count - c)));
                if (first_index != no_point) {
                    draw_run(row, c, end, first_index);
                    if (point_map)
                        mark_run(row, c, end);
                }
                c = end;
            }
            first = (int16_t)(first + count);
        }
    }
}
