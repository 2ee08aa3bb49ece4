#include "window/window_scaler.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "layout/picture_layout.h"
#include "frame/point_colours.h"
#include "window/argb_picture.h"

// Where one screen pixel of an axis takes its colour: a source pixel and the
// weight, in 128ths, of the source pixel after it.
struct sample {
    uint16_t source;
    uint8_t weight;
};

struct blended_column {
    int x, source;  // blends source and source + 1
};

// The picture columns that show one source column alone.
struct column_run {
    int start, length;
};

// All that the scaler holds between frames, worked out anew by each layout.
static struct scaler_state {
    int screen_width, screen_height;
    picture_layout layout;
    std::vector<sample> row_samples;              // per picture row
    std::vector<column_run> column_runs;          // per source column
    std::vector<blended_column> blended_columns;  // the other picture columns, left to right
    // The scaled picture is never narrower than the screen's, so at most one
    // blended column falls between two source columns: per source column and
    // channel, the weight of the next source column in the column after it, or 0.
    std::vector<uint8_t> next_column_weights;
    int whole_factor;  // screen columns per source column, where all are alike
    int run_length;    // the length of every run, where all are alike
    // The picture columns that each source column shows in: first_column_of[c]
    // up to end_column_of[c].
    std::vector<int> first_column_of, end_column_of;
    bool repaint_pending;

    // What the screen shows, as palette indices and in ARGB, and the
    // version of the colours it was drawn with.
    uint8_t shown_picture[frame_size];
    uint32_t shown_argb[frame_size];
    uint16_t shown_points[frame_size];  // where the points' own colours show
    uint32_t drawn_colours_version;

    // One row of the whole-multiple picture blended between two source rows:
    // each channel in 128ths, as the 8 bits it rounds down to and the 128ths
    // left over.
    uint32_t rounded_row[frame_width];
    uint8_t leftover_row[frame_width * 4];
    // Per source column, the blended column after it in that row.
    uint32_t next_column_blends[frame_width];
} scaler;

// Both passes of the scaling they replace step in 16.16 fixed point. The
// whole-factor pass takes the source pixel under each scaled pixel's centre.
// The smooth pass puts each screen pixel's centre on the scaled picture and
// blends the two scaled pixels either side of it, the weights cut to 128ths,
// holding the first and the last pixel where the centre falls beyond them.
// Following the same steps keeps the picture the same to the pixel.
static std::vector<sample> sample_axis(int source_size, int scaled_size, int screen_size)
{
    std::vector<sample> samples(std::max(screen_size, 0));
    if (screen_size <= 0)
        return samples;
    const int64_t one = 1 << 16;
    const int64_t nearest_step = ((int64_t)source_size << 16) / scaled_size;
    auto source_of = [&](int64_t scaled) { return (uint16_t)((nearest_step / 2 + scaled * nearest_step) >> 16); };
    const int64_t step = ((int64_t)scaled_size << 16) / screen_size;
    int64_t centre = ((step * (one / 2) + one / 2) >> 16) - one / 2;
    for (sample& s : samples) {
        int64_t scaled = centre >> 16;
        int weight = (int)(centre >> 9 & 127);
        if (centre < 0 || scaled > scaled_size - 2) {
            scaled = centre < 0 ? 0 : scaled_size - 1;
            weight = 0;
        }
        s.source = source_of(scaled);
        s.weight = (uint8_t)(weight && source_of(scaled + 1) != s.source ? weight : 0);
        centre += step;
    }
    return samples;
}

void lay_out_window_pixels(int width, int height)
{
    scaler = scaler_state{};
    scaler.screen_width = width;
    scaler.screen_height = height;
    const picture_layout& layout = scaler.layout = lay_out_picture(width, height);
    const std::vector<sample> column_samples = sample_axis(frame_width, layout.scaled_width, layout.width);
    scaler.row_samples = sample_axis(frame_height, layout.scaled_height, layout.height);
    scaler.column_runs.assign(frame_width, {0, 0});
    scaler.next_column_weights.assign(frame_width * 4, 0);
    scaler.first_column_of.assign(frame_width, scaler.layout.width);
    scaler.end_column_of.assign(frame_width, 0);
    for (int x = 0; x < scaler.layout.width; x++) {
        const sample& s = column_samples[x];
        if (s.weight) {
            scaler.blended_columns.push_back({x, s.source});
            std::fill_n(&scaler.next_column_weights[s.source * 4], 4, s.weight);
        } else if (scaler.column_runs[s.source].length++ == 0) {
            scaler.column_runs[s.source].start = x;
        }
        for (int c = s.source; c <= s.source + (s.weight ? 1 : 0); c++) {
            scaler.first_column_of[c] = std::min(scaler.first_column_of[c], x);
            scaler.end_column_of[c] = std::max(scaler.end_column_of[c], x + 1);
        }
    }
    scaler.whole_factor = scaler.layout.width == scaler.layout.scaled_width ? scaler.layout.width / frame_width : 0;
    scaler.run_length = scaler.column_runs[0].length;
    for (const column_run& run : scaler.column_runs)
        if (run.length != scaler.run_length)
            scaler.run_length = 0;
    scaler.repaint_pending = true;
}

void repaint_window_pixels()
{
    scaler.repaint_pending = true;
}

static uint32_t* screen_row(uint32_t* screen, int pitch, int y)
{
    return (uint32_t*)((uint8_t*)screen + (size_t)y * pitch);
}

static void paint_black(uint32_t* row, int count)
{
    std::fill(row, row + count, opaque_black);
}

static void paint_surround(uint32_t* screen, int pitch)
{
    const picture_layout& layout = scaler.layout;
    for (int y = 0; y < scaler.screen_height; y++) {
        uint32_t* row = screen_row(screen, pitch, y);
        if (y < layout.y || y >= layout.y + layout.height) {
            paint_black(row, scaler.screen_width);
        } else {
            paint_black(row, layout.x);
            const int right = layout.x + layout.width;
            paint_black(row + right, scaler.screen_width - right);
        }
    }
}

static bool same_words(const void* a, const void* b)
{
    uint64_t a_word, b_word;
    memcpy(&a_word, a, sizeof a_word);
    memcpy(&b_word, b, sizeof b_word);
    return a_word == b_word;
}

// Narrows first..last to the first and the last column where a row of the
// picture differs from the row shown, if it does within them; eight bytes at
// a time up to the first difference.
template <typename pixel>
static bool find_changes(const pixel* now, const pixel* shown, int& first, int& last)
{
    if (memcmp(now + first, shown + first, (size_t)(last - first + 1) * sizeof(pixel)) == 0)
        return false;
    const int word = (int)(8 / sizeof(pixel));
    while (first + word - 1 <= last && same_words(now + first, shown + first))
        first += word;
    while (now[first] == shown[first])
        first++;
    while (last - word + 1 >= first && same_words(now + last - word + 1, shown + last - word + 1))
        last -= word;
    while (now[last] == shown[last])
        last--;
    return true;
}

// Written channel by channel over bytes, in 16-bit arithmetic, so that the
// compiler makes it a few vector instructions for several pixels at once. The
// leftover 128ths are kept only where blended columns need them.
static void blend_rows(const uint8_t* __restrict upper, const uint8_t* __restrict lower, int weight, int first_byte,
                       int end_byte)
{
    const uint16_t upper_weight = (uint16_t)(128 - weight), lower_weight = (uint16_t)weight;
    uint8_t* rounded = (uint8_t*)scaler.rounded_row;
    if (scaler.blended_columns.empty()) {
        for (int i = first_byte; i < end_byte; i++)
            rounded[i] = (uint8_t)((uint16_t)(upper_weight * upper[i] + lower_weight * lower[i]) >> 7);
        return;
    }
    uint8_t* leftover = scaler.leftover_row;
    for (int i = first_byte; i < end_byte; i++) {
        const uint16_t channel = (uint16_t)(upper_weight * upper[i] + lower_weight * lower[i]);
        rounded[i] = (uint8_t)(channel >> 7);
        leftover[i] = (uint8_t)(channel & 127);
    }
}

// Every source column blended with the next, for the blended column between
// them: (128 - weight) x left + weight x right in 128ths of 128ths, rounded
// down. With each side split into its rounded 8 bits and leftover 128ths, the
// sum fits 16 bits: the leftovers' part, rounded down to 128ths, cannot carry
// beyond what the rounded parts give.
static void blend_next_columns(int first_byte, int end_byte)
{
    const uint8_t* rounded = (const uint8_t*)scaler.rounded_row;
    const uint8_t* leftover_row = scaler.leftover_row;
    const uint8_t* next_column_weights = scaler.next_column_weights.data();
    uint8_t* blends = (uint8_t*)scaler.next_column_blends;
    for (int i = first_byte; i < end_byte; i++) {
        const uint16_t right_weight = next_column_weights[i], left_weight = (uint16_t)(128 - right_weight);
        const uint16_t whole = (uint16_t)(left_weight * rounded[i] + right_weight * rounded[i + 4]);
        const uint16_t leftover = (uint16_t)(left_weight * leftover_row[i] + right_weight * leftover_row[i + 4]);
        blends[i] = (uint8_t)((uint16_t)(whole + (leftover >> 7)) >> 7);
    }
}

// Four pixels a store, the last one overlapping the one before.
static void fill_run(uint32_t* row, const column_run& run, uint32_t colour)
{
    if (run.length < 4) {
        std::fill_n(row + run.start, run.length, colour);
        return;
    }
    const uint32_t four[4] = {colour, colour, colour, colour};
    const int last_store = run.start + run.length - 4;
    for (int x = run.start; x < last_store; x += 4)
        memcpy(row + x, four, sizeof four);
    memcpy(row + last_store, four, sizeof four);
}

// Source columns first to last, each as `factor` screen columns. With the
// factor known, the compiler makes vector stores of whole groups of them.
template <int factor>
static void widen(const uint32_t* __restrict colours, int first, int last, uint32_t* __restrict row)
{
    for (int c = first; c <= last; c++)
        for (int i = 0; i < factor; i++)
            row[c * factor + i] = colours[c];
}

// The same for runs of `length` columns wherever they start.
template <int length>
static void fill_runs(const uint32_t* __restrict colours, int first, int last, uint32_t* __restrict row)
{
    const column_run* runs = scaler.column_runs.data();
    for (int c = first; c <= last; c++) {
        uint32_t* run = row + runs[c].start;
        for (int i = 0; i < length; i++)
            run[i] = colours[c];
    }
}

typedef void (*widening)(const uint32_t* colours, int first, int last, uint32_t* row);

template <int... factors>
static constexpr std::array<widening, sizeof...(factors)> widenings(std::integer_sequence<int, factors...>)
{
    return {widen<factors + 1>...};
}

template <int... lengths>
static constexpr std::array<widening, sizeof...(lengths)> run_fillings(std::integer_sequence<int, lengths...>)
{
    return {fill_runs<lengths + 1>...};
}

// The factors and runs of every picture up to 5120 pixels wide.
static constexpr std::array<widening, 16> widen_by = widenings(std::make_integer_sequence<int, 16>());
static constexpr std::array<widening, 16> fill_runs_of = run_fillings(std::make_integer_sequence<int, 16>());

// Columns x_first up to x_end of one picture row: those that source columns
// changed_first to changed_last show in.
static void draw_row(const sample& row_sample, uint32_t* row, int x_first, int x_end, int changed_first,
                     int changed_last)
{
    const uint32_t* upper = scaler.shown_argb + row_sample.source * frame_width;
    const uint32_t* colours = upper;
    // A row of one source row needs no blending, unless some of its columns do.
    if (row_sample.weight || !scaler.blended_columns.empty()) {
        const int blend_first = std::max(changed_first - 1, 0), blend_end = std::min(changed_last + 2, (int)frame_width);
        blend_rows((const uint8_t*)upper, (const uint8_t*)(row_sample.weight ? upper + frame_width : upper),
                   row_sample.weight, blend_first * 4, blend_end * 4);
        colours = scaler.rounded_row;
        if (!scaler.blended_columns.empty())
            blend_next_columns(blend_first * 4, (blend_end - 1) * 4);
    }
    if (scaler.whole_factor >= 1 && scaler.whole_factor <= (int)widen_by.size()) {
        widen_by[scaler.whole_factor - 1](colours, changed_first, changed_last, row);
        return;
    }
    if (scaler.run_length >= 1 && scaler.run_length <= (int)fill_runs_of.size()) {
        fill_runs_of[scaler.run_length - 1](colours, changed_first, changed_last, row);
    } else {
        for (int c = changed_first; c <= changed_last; c++)
            if (scaler.column_runs[c].length)
                fill_run(row, scaler.column_runs[c], colours[c]);
    }
    auto blended = std::lower_bound(scaler.blended_columns.begin(), scaler.blended_columns.end(), x_first,
                                    [](const blended_column& b, int x) { return b.x < x; });
    for (; blended != scaler.blended_columns.end() && blended->x < x_end; ++blended)
        row[blended->x] = scaler.next_column_blends[blended->source];
}

// A row of points in their own colours: only the columns where a pixel's
// index or point changed can change colour, so only they are coloured, and
// then compared in their colours, as a point's own colour may be its
// neighbour's.
static bool own_colours_changed(const uint8_t* picture, const colour_table& colours, bool whole, int y, int& first,
                                int& last)
{
    const int at = y * frame_width;
    if (!whole) {
        int index_first = 0, index_last = frame_width - 1, point_first = 0, point_last = frame_width - 1;
        const bool indices_moved = find_changes(picture + at, scaler.shown_picture + at, index_first, index_last);
        const bool points_moved = find_changes(point_map + at, scaler.shown_points + at, point_first, point_last);
        if (!indices_moved && !points_moved)
            return false;
        first = frame_width;
        last = -1;
        if (indices_moved) {
            first = index_first;
            last = index_last;
        }
        if (points_moved) {
            first = std::min(first, point_first);
            last = std::max(last, point_last);
        }
    }
    uint32_t own_row[frame_width];
    point_colour_row(picture, colours, y, opaque_black, own_row, first, last + 1);
    memcpy(scaler.shown_picture + at + first, picture + at + first, (size_t)(last - first + 1));
    memcpy(scaler.shown_points + at + first, point_map + at + first, (size_t)(last - first + 1) * 2);
    uint32_t* argb = scaler.shown_argb + at;
    if (!whole && !find_changes(own_row, argb, first, last))
        return false;
    memcpy(argb + first, own_row + first, (size_t)(last - first + 1) * 4);
    return true;
}

screen_area draw_window_pixels(const uint8_t* picture, const colour_table& colours, uint32_t* screen, int pitch)
{
    const picture_layout& layout = scaler.layout;
    const bool colours_changed = colours.version != scaler.drawn_colours_version;
    const uint32_t* argb_colour = argb_of_index(colours);
    scaler.drawn_colours_version = colours.version;

    // Which source rows changed, and every column that changed in any of them.
    bool row_changed[frame_height];
    int first_changed = (int)frame_width, last_changed = -1;
    for (int y = 0; y < frame_height; y++) {
        const uint8_t* now = picture + y * frame_width;
        uint8_t* shown = scaler.shown_picture + y * frame_width;
        uint32_t* argb = scaler.shown_argb + y * frame_width;
        int first = 0, last = frame_width - 1;
        if (point_map) {
            row_changed[y] =
                own_colours_changed(picture, colours, scaler.repaint_pending || colours_changed, y, first, last);
        } else {
            row_changed[y] = scaler.repaint_pending || colours_changed || find_changes(now, shown, first, last);
            if (row_changed[y]) {
                for (int x = first; x <= last; x++)
                    argb[x] = argb_colour[now[x]];
                memcpy(shown + first, now + first, (size_t)(last - first + 1));
            }
        }
        if (!row_changed[y])
            continue;
        first_changed = std::min(first_changed, first);
        last_changed = std::max(last_changed, last);
    }

    screen_area changed = {0, 0, 0, 0};
    if (scaler.repaint_pending) {
        paint_surround(screen, pitch);
        changed = {0, 0, scaler.screen_width, scaler.screen_height};
        scaler.repaint_pending = false;
    }
    int x_first = layout.width, x_end = 0;
    for (int c = first_changed; c <= last_changed; c++) {
        x_first = std::min(x_first, scaler.first_column_of[c]);
        x_end = std::max(x_end, scaler.end_column_of[c]);
    }
    if (x_first >= x_end)
        return changed;

    int y_first = -1, y_last = -1;
    const sample* drawn_above = nullptr;  // the row above, where this frame drew it
    for (int y = 0; y < layout.height; y++) {
        const sample& s = scaler.row_samples[y];
        if (!row_changed[s.source] && !(s.weight && row_changed[s.source + 1])) {
            drawn_above = nullptr;
            continue;
        }
        uint32_t* row = screen_row(screen, pitch, layout.y + y) + layout.x;
        if (drawn_above && drawn_above->source == s.source && drawn_above->weight == s.weight)
            memcpy(row + x_first, screen_row(screen, pitch, layout.y + y - 1) + layout.x + x_first,
                   (size_t)(x_end - x_first) * 4);
        else
            draw_row(s, row, x_first, x_end, first_changed, last_changed);
        drawn_above = &s;
        if (y_first < 0)
            y_first = y;
        y_last = y;
    }
    if (changed.width == 0 && y_first >= 0)
        changed = {layout.x + x_first, layout.y + y_first, x_end - x_first, y_last - y_first + 1};
    return changed;
}
