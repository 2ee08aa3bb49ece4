// Draws the waving flag for one phase into the frame buffer.
#include <math.h>
#include <string.h>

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
//
// A darkening is a whole part and a fraction of 49 bits, and the level is
// the two whole parts and the rest level, plus 1 where the two fractions
// reach 2^49 together, that is where the column's fraction is at least the
// row's complement, 2^49 less the row's fraction. Their top 8 bits decide
// that unless they are equal: so a point's colour is the high byte of a
// 16-bit sum, the column's key (whole part x 256 + its top 8 bits) and the
// run's (first index, rest level and the row's whole part, x 256, + 255 less
// the complement's top 8 bits), and for the row, the few columns whose top 8
// bits equal the complement's and whose fractions reach it have 256 added to
// their keys. Every term is exact. Each key rides in the high half of a
// 32-bit entry whose low half is where the point lies in the frame, so that
// one sum gives both: a point surely on the frame lies below 64,000, and its
// low half never carries into the key.
static const int16_t fraction_bits = 49;
static const double fixed_one = 562949953421312.0;  // 2^49
static const int64_t fraction_one = (int64_t)1 << fraction_bits;
static const int16_t top_shift = fraction_bits - 8;
static const uint32_t carry = (uint32_t)1 << 24;

static int64_t darkening(double wave)
{
    double scaled = -wave * fixed_one;  // exact: a power of two
    int64_t whole = (int64_t)scaled;
    return (double)whole > scaled ? whole - 1 : whole;
}

static int64_t fraction(int64_t darkening)
{
    return darkening & (fraction_one - 1);
}

// A key in an entry's high half: the whole part of a darkening and 8 bits.
static uint32_t key(int64_t darkening, int16_t low_byte)
{
    return ((uint32_t)(darkening >> fraction_bits) << 24) + ((uint32_t)low_byte << 16);
}

// What depends only on the phase and the column is formed once per block of
// columns: the wave, the offset that moves the column down, its darkening,
// and its entry: its key, and where its point of row 0 lies in the frame.
// The columns are listed by the top 8 bits of their fractions. The cloth is
// one block wide.
static const int16_t column_block = cloth_width;
static const uint8_t no_column = 0xff;
static double column_wave[column_block];
static int16_t column_offset[column_block];
static int64_t column_darkening[column_block];
static uint32_t column_entry[column_block];
static uint8_t first_with_top[256];
static uint8_t next_with_top[column_block];
static int16_t lowest_offset, highest_offset;
static int16_t formed_count;

static void form_column_block(int16_t phase, int16_t first, int16_t count)
{
    lowest_offset = 32767;
    highest_offset = -32768;
    formed_count = count;
    memset(first_with_top, no_column, sizeof first_with_top);
    for (int16_t c = 0; c < count; c++) {
        double w = wave((int16_t)(phase + angle_step * (first + c)));
        double shift = w / wave_to_shift + flag_top;
        int16_t offset = (int16_t)shift;
        int64_t d = darkening(w);
        int16_t top = (int16_t)(fraction(d) >> top_shift);
        column_wave[c] = w;
        column_offset[c] = offset;
        column_darkening[c] = d;
        column_entry[c] = key(d, top) + (uint16_t)(offset * frame_width + c);
        next_with_top[c] = first_with_top[top];
        first_with_top[top] = (uint8_t)c;
        lowest_offset = offset < lowest_offset ? offset : lowest_offset;
        highest_offset = offset > highest_offset ? offset : highest_offset;
    }
}

// The complement of a row's fraction, and its top 8 bits: 255 stands for
// 256 (a whole darkening), which no column's fraction reaches.
static int64_t complement(int64_t row_darkening)
{
    return fraction_one - fraction(row_darkening);
}

static int16_t top_of(int64_t complement)
{
    int16_t top = (int16_t)(complement >> top_shift);
    return top > 255 ? 255 : top;
}

// Adds 256 to the keys of the columns that carry for a row although their
// top 8 bits only equal its complement's, until the row is drawn.
static uint8_t carried[column_block];
static int16_t carried_count;

static void carry_equal_tops(int64_t row_complement)
{
    carried_count = 0;
    for (uint8_t c = first_with_top[top_of(row_complement)]; c != no_column; c = next_with_top[c])
        if (fraction(column_darkening[c]) >= row_complement) {
            column_entry[c] += carry;
            carried[carried_count++] = c;
        }
}

static void take_back_carries()
{
    for (int16_t k = 0; k < carried_count; k++)
        column_entry[carried[k]] -= carry;
}

// What depends only on the row, within one block of columns.
struct row_of_block {
    int16_t i;
    int16_t x;              // of the block's first column
    uint32_t key;           // less the ramp's first index
    uint16_t start;         // in the frame, less the columns' own starts
    int16_t inside_first;   // the columns whose points surely lie on the
    int16_t inside_end;     // frame, stored without put_pixel's test
    uint16_t point;         // the cloth point of the block's first column,
    int16_t point_step;     // and the step to the next: 0 past the cloth
};

// The points of columns first..end-1 of one row, all of one ramp. Those that
// surely lie on the frame are stored straight; the others meet put_pixel's
// test. Recorded, each point also goes into the point map.
template <bool recorded>
static void draw_run(const row_of_block& row, int16_t first, int16_t end, uint8_t first_index)
{
    uint32_t run_key = row.key + ((uint32_t)first_index << 24);
    auto point = [&](int16_t c) { return (uint16_t)(row.point + c * row.point_step); };
    auto put_tested = [&](int16_t c) {
        uint8_t colour = (uint8_t)((run_key + (column_entry[c] & 0xffff0000u)) >> 24);
        int16_t x = (int16_t)(row.x + c), y = (int16_t)(row.i + column_offset[c]);
        put_pixel(x, y, colour);
        if constexpr (recorded)
            record_pixel(x, y, point(c));
    };
    uint32_t run_entry = run_key + row.start;
    int16_t straight_first = first > row.inside_first ? first : row.inside_first;
    int16_t straight_end = end < row.inside_end ? end : row.inside_end;
    if (straight_first > straight_end)
        straight_first = straight_end = end;
    for (int16_t c = first; c < straight_first; c++)
        put_tested(c);
    // Eight points a turn of the loop: on a 386 its own count and test cost
    // about what one point does, and unrolled further FLAG.COM passes 4 KB.
    const uint32_t* entry_end = column_entry + straight_end;
#pragma GCC unroll 8
    for (const uint32_t* entry = column_entry + straight_first; entry < entry_end; entry++) {
        uint32_t sum = run_entry + *entry;
        put_point((uint16_t)sum, (uint8_t)(sum >> 24));
        if constexpr (recorded)
            record_point((uint16_t)sum, point((int16_t)(entry - column_entry)));
    }
    for (int16_t c = straight_end; c < end; c++)
        put_tested(c);
}

// The end of the run of one ramp that starts at column c of a block of
// `count` columns; a row read with a step of 0 is all one ramp.
static int16_t run_end(const uint8_t* run_ends, int16_t step, int16_t c, int16_t count)
{
    if (step == 0)
        return count;
    return run_ends[c] < count ? run_ends[c] : count;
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
template <bool recorded>
static void draw_frame(int16_t phase)
{
    int16_t formed_first = -1;
    for (int16_t i = 0; i < flag_height; i++) {
        // Row i and column i have the same angle, so the same wave.
        bool formed_here = formed_first == 0 && i < formed_count;
        double row_wave = formed_here ? column_wave[i] : wave((int16_t)(phase + angle_step * i));
        int64_t row_darkening = formed_here ? column_darkening[i] : darkening(row_wave);
        double row_shift = row_wave / wave_to_shift + flag_left;
        int16_t row_offset = (int16_t)row_shift;
        int16_t cloth_row = i < cloth_height ? i : (int16_t)(cloth_height - 1);
        const uint8_t* row_ramps = cloth_ramps + cloth_row * cloth_row_step;
        const uint8_t* row_run_ends = cloth_column_step ? cloth_run_ends + cloth_row * cloth_width : 0;

        int16_t first = 0;
        for (int16_t remaining = flag_width; remaining > 0; remaining = (int16_t)(remaining - column_block)) {
            int16_t count = remaining < column_block ? remaining : column_block;
            if (formed_first != first) {
                form_column_block(phase, first, count);
                formed_first = first;
            }
            int32_t x = (int32_t)first + row_offset;
            bool rows_inside = i + lowest_offset >= 0 && i + highest_offset <= frame_height - 1;
            int16_t inside_first = rows_inside ? clamped(-x, 0, count) : count;
            int16_t inside_end = rows_inside ? clamped(frame_width - 1 - x, inside_first, count) : count;
            int64_t row_complement = complement(row_darkening);
            uint32_t row_key = key(row_darkening, (int16_t)(255 - top_of(row_complement))) + ((uint32_t)rest_level << 24);
            row_of_block row = {i,
                                (int16_t)x,
                                row_key,
                                (uint16_t)(i * frame_width + x),
                                inside_first,
                                inside_end,
                                (uint16_t)(cloth_row * cloth_width + (first == 0 ? 0 : cloth_width - 1)),
                                (int16_t)(first == 0 ? 1 : 0)};
            carry_equal_tops(row_complement);

            // Columns past the cloth take its last.
            const uint8_t* ramps = first == 0 ? row_ramps : row_ramps + (cloth_width - 1) * cloth_column_step;
            int16_t step = first == 0 ? cloth_column_step : 0;
            for (int16_t c = 0; c < count;) {
                uint8_t first_index = ramps[c * step];
                int16_t end = run_end(row_run_ends, step, c, count);
                if (first_index != no_point)
                    draw_run<recorded>(row, c, end, first_index);
                c = end;
            }
            take_back_carries();
            first = (int16_t)(first + count);
        }
    }
}

// The point map's test once a frame, never at a point. A program that never
// sets point_map, as FLAG.COM, has it folded to null by link-time
// optimisation, and the recording frame left out with the test.
void draw_flag(int16_t phase)
{
    if (point_map)
        draw_frame<true>(phase);
    else
        draw_frame<false>(phase);
}
