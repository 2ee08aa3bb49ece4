// A few colours that stand for many: median cut in Oklab for a start, then
// k-means until no colour changes its group.
#ifndef FLAG_WEAVING_QUANTISER_H
#define FLAG_WEAVING_QUANTISER_H

#include <vector>

#include "colour_space.h"

// At most `count` colours that stand for `samples`; needs at least one sample.
std::vector<oklab> quantise(const std::vector<oklab>& samples, int count);

// The index of the centre nearest to `colour`.
int nearest(const std::vector<oklab>& centres, const oklab& colour);

#endif
