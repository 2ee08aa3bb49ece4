/*
 * Picks the few Oklab colours that weave_into gives to the ramps when a picture has more than
 * four. The means of median_cut's boxes are the first centres; quantise then regroups the samples
 * by nearest and moves the centres to their groups' means, round after round. Boxes and groups
 * hold indices into the samples, which stay in place. The order of the centres counts: weave_into
 * takes the index from nearest as the ramp.
 */
#include "quantiser.h"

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

// Splits the box of the largest spread at its median along its widest axis,
// until there are `count` boxes or none has two different colours.
static std::vector<oklab> median_cut(const std::vector<oklab>& samples, int count)
{
    std::vector<std::vector<int>> boxes(1);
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
        std::sort(box.begin(), box.end(), [&](int one, int other) {
            return axis(samples[one], chosen_axis) < axis(samples[other], chosen_axis);
        });
        // The cut falls between two different values, never inside a run of one.
        size_t cut = box.size() / 2;
        double at = axis(samples[box[cut]], chosen_axis);
        while (cut > 0 && axis(samples[box[cut - 1]], chosen_axis) == at)
            cut--;
        // The lowest value reaches the middle, so the cut goes to the end of its run instead: 1,
        // 1, 1, 2 starts at 2, steps back to 0 and ends at 3.
        if (cut == 0)
            while (cut < box.size() && axis(samples[box[cut]], chosen_axis) == at)
                cut++;
        // The upper part is copied before the resize drops it, and pushed last, as growing `boxes`
        // may leave `box` dangling.
        std::vector<int> upper(box.begin() + cut, box.end());
        box.resize(cut);
        boxes.push_back(upper);
    }
    std::vector<oklab> centres;
    for (const std::vector<int>& box : boxes)
        centres.push_back(mean_of(samples, box));
    return centres;
}

int nearest(const std::vector<oklab>& centres, const oklab& colour)
{
    int best = 0;
    for (int c = 1; c < (int)centres.size(); c++)
        if (distance_squared(colour, centres[c]) < distance_squared(colour, centres[best]))
            best = c;
    return best;
}

std::vector<oklab> quantise(const std::vector<oklab>& samples, int count)
{
    std::vector<oklab> centres = median_cut(samples, count);
    // No centre has index -1, so the first round counts every sample as moved.
    std::vector<int> group(samples.size(), -1);
    for (int round = 0; round < most_rounds; round++) {
        bool moved = false;
        for (size_t i = 0; i < samples.size(); i++) {
            int to = nearest(centres, samples[i]);
            moved = moved || to != group[i];
            group[i] = to;
        }
        if (!moved)
            break;
        std::vector<std::vector<int>> members(centres.size());
        for (size_t i = 0; i < samples.size(); i++)
            members[group[i]].push_back((int)i);
        // A centre that lost all its samples stays where it was, which keeps the indices in
        // `group` valid.
        for (size_t c = 0; c < centres.size(); c++)
            if (!members[c].empty())
                centres[c] = mean_of(samples, members[c]);
    }
    return centres;
}
