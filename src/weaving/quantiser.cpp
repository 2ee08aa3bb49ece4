#include "quantiser.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

static const int most_rounds = 64;

static double axis(const oklab& c, int which)
{
    return which == 0 ? c.lightness : which == 1 ? c.a : c.b;
}

// Needs at least one member, as none would divide 0 by 0.
static oklab mean_of(const std::vector<oklab>& samples, const std::vector<int>& members)
{
    oklab sum = {0, 0, 0};
    for (int i : members) {
        sum.lightness += samples[i].lightness;
        sum.a += samples[i].a;
        sum.b += samples[i].b;
    }
    double n = (double)members.size();
    return {sum.lightness / n, sum.a / n, sum.b / n};
}

// The squared spread of a box along its widest axis, and that axis.
static double spread(const std::vector<oklab>& samples, const std::vector<int>& members, int& widest)
{
    oklab centre = mean_of(samples, members);
    double best = 0;
    widest = 0;
    for (int which = 0; which < 3; which++) {
        double sum = 0;
        for (int i : members) {
            double d = axis(samples[i], which) - axis(centre, which);
            sum += d * d;
        }
        // The sum is not divided by the number of samples, so a crowded box outweighs a sparse
        // one: 100 samples 0.1 from the centre give 1.0, but 4 samples 0.4 from it give 0.64.
        if (sum > best) {
            best = sum;
            widest = which;
        }
    }
    return best;
}

namespace {

struct keyed_sample {
    double key;  // along the axis the box is cut on
    int sample;
};

// The key's bits in an order that sorts as the key does, -0 before 0.
uint64_t ordered_bits(double key)
{
    uint64_t bits;
    memcpy(&bits, &key, sizeof bits);
    return bits >> 63 ? ~bits : bits | (uint64_t)1 << 63;
}

// The box's samples, each with its value along `which` beside it, sorted by
// that value as std::sort sorts them: where no two values are equal the
// order is the one order there is, reached by a radix sort in a few passes;
// where two are, std::sort gives its own order of them.
void sort_keyed(const std::vector<oklab>& samples, const std::vector<int>& box, int which,
                std::vector<keyed_sample>& keyed, std::vector<keyed_sample>& spare)
{
    auto fill = [&] {
        keyed.resize(box.size());
        for (size_t k = 0; k < box.size(); k++)
            keyed[k] = {axis(samples[box[k]], which), box[k]};
    };
    fill();
    const int digit_bits = 11, digits = 1 << digit_bits;
    spare.resize(keyed.size());
    size_t start[digits];
    for (int shift = 0; shift < 64; shift += digit_bits) {
        std::fill(start, start + digits, 0);
        for (const keyed_sample& k : keyed)
            start[ordered_bits(k.key) >> shift & (digits - 1)]++;
        if (std::find(start, start + digits, keyed.size()) != start + digits)
            continue;
        size_t at = 0;
        for (size_t& first : start) {
            size_t count = first;
            first = at;
            at += count;
        }
        for (const keyed_sample& k : keyed)
            spare[start[ordered_bits(k.key) >> shift & (digits - 1)]++] = k;
        keyed.swap(spare);
    }
    for (size_t k = 1; k < keyed.size(); k++)
        if (keyed[k - 1].key == keyed[k].key) {
            fill();
            std::sort(keyed.begin(), keyed.end(),
                      [](const keyed_sample& one, const keyed_sample& other) { return one.key < other.key; });
            return;
        }
}

}  // namespace

// Splits the box of the largest spread at its median along its widest axis,
// until there are `count` boxes or none has two different colours.
static std::vector<oklab> median_cut(const std::vector<oklab>& samples, int count)
{
    std::vector<std::vector<int>> boxes(1);
    std::vector<keyed_sample> keyed, spare;
    for (int i = 0; i < (int)samples.size(); i++)
        boxes[0].push_back(i);
    while ((int)boxes.size() < count) {
        int chosen = -1, chosen_axis = 0;
        double largest = 0;
        for (int b = 0; b < (int)boxes.size(); b++) {
            int widest;
            double s = spread(samples, boxes[b], widest);
            if (s > largest) {
                largest = s;
                chosen = b;
                chosen_axis = widest;
            }
        }
        if (chosen < 0)
            break;
        std::vector<int>& box = boxes[chosen];
        // Sorted with each sample's value beside it, in the order the
        // samples' own comparison gives.
        sort_keyed(samples, box, chosen_axis, keyed, spare);
        for (size_t k = 0; k < box.size(); k++)
            box[k] = keyed[k].sample;
        // The cut falls between two different values, never inside a run of one.
        size_t cut = box.size() / 2;
        double at = axis(samples[box[cut]], chosen_axis);
        while (cut > 0 && axis(samples[box[cut - 1]], chosen_axis) == at)
            cut--;
        if (cut == 0)
            while (cut < box.size() && axis(samples[box[cut]], chosen_axis) == at)
                cut++;
        std::vector<int> upper(box.begin() + cut, box.end());
        box.resize(cut);
        boxes.push_back(upper);
    }
    std::vector<oklab> centres;
    for (const std::vector<int>& box : boxes)
        centres.push_back(mean_of(samples, box));
    return centres;
}

// The nearest centre, the first of equals, and how far it and the next
// nearest lie from `colour` (squared).
static int nearest_two(const std::vector<oklab>& centres, const oklab& colour, double& nearest_distance,
                       double& next_distance)
{
    int best = 0;
    nearest_distance = distance_squared(colour, centres[0]);
    next_distance = HUGE_VAL;
    for (int c = 1; c < (int)centres.size(); c++) {
        double distance = distance_squared(colour, centres[c]);
        if (distance < nearest_distance) {
            next_distance = nearest_distance;
            best = c;
            nearest_distance = distance;
        } else if (distance < next_distance) {
            next_distance = distance;
        }
    }
    return best;
}

int nearest(const std::vector<oklab>& centres, const oklab& colour)
{
    double nearest_distance, next_distance;
    return nearest_two(centres, colour, nearest_distance, next_distance);
}

static void add_to(oklab& sum, const oklab& colour, double sign)
{
    sum.lightness += sign * colour.lightness;
    sum.a += sign * colour.a;
    sum.b += sign * colour.b;
}

// Each group's centre at the mean of its samples, summed in the samples'
// order as mean_of sums a box; a group of none keeps its centre.
static void centres_at_means(const std::vector<oklab>& samples, const std::vector<int>& group,
                             std::vector<oklab>& centres)
{
    std::vector<oklab> sums(centres.size(), oklab{0, 0, 0});
    std::vector<long> members(centres.size(), 0);
    for (size_t i = 0; i < samples.size(); i++) {
        add_to(sums[group[i]], samples[i], 1);
        members[group[i]]++;
    }
    for (size_t c = 0; c < centres.size(); c++)
        if (members[c]) {
            double n = (double)members[c];
            centres[c] = {sums[c].lightness / n, sums[c].a / n, sums[c].b / n};
        }
}

// Each round keeps, for every sample, a distance no nearer than its centre
// and one no farther than any other centre, both moved by how far the
// centres moved; a sample whose bounds stay well apart keeps its group
// without being measured again. The margin is far wider than any rounding,
// so the groups are those that measuring every sample would give. Between
// rounds the groups' sums follow the samples that moved; the centres handed
// back are summed afresh.
std::vector<oklab> quantise(const std::vector<oklab>& samples, int count)
{
    const double margin = 1e-9;
    std::vector<oklab> centres = median_cut(samples, count);
    std::vector<int> group(samples.size(), -1);
    std::vector<double> farthest_own(samples.size()), nearest_other(samples.size());
    std::vector<double> moved_by(centres.size(), HUGE_VAL);
    std::vector<oklab> sums(centres.size(), oklab{0, 0, 0});
    std::vector<long> members(centres.size(), 0);
    for (int round = 0; round < most_rounds; round++) {
        double most_moved = *std::max_element(moved_by.begin(), moved_by.end());
        bool moved = false;
        for (size_t i = 0; i < samples.size(); i++) {
            int from = group[i];
            if (from >= 0) {
                farthest_own[i] += moved_by[from];
                nearest_other[i] -= most_moved;
                if (farthest_own[i] + margin < nearest_other[i])
                    continue;
            }
            double own, other;
            int to = nearest_two(centres, samples[i], own, other);
            farthest_own[i] = sqrt(own);
            nearest_other[i] = sqrt(other);
            if (to == from)
                continue;
            if (from >= 0) {
                add_to(sums[from], samples[i], -1);
                members[from]--;
            }
            add_to(sums[to], samples[i], 1);
            members[to]++;
            group[i] = to;
            moved = true;
        }
        if (!moved)
            break;
        for (size_t c = 0; c < centres.size(); c++) {
            oklab was = centres[c];
            if (members[c]) {
                double n = (double)members[c];
                centres[c] = {sums[c].lightness / n, sums[c].a / n, sums[c].b / n};
            }
            moved_by[c] = sqrt(distance_squared(was, centres[c]));
        }
    }
    centres_at_means(samples, group, centres);
    return centres;
}
