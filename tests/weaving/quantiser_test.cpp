// The quantiser on its own, fed samples no picture need make.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quantiser.h"

namespace {

// Four clouds of colours that overlap, so that samples change groups over
// many rounds while the centres settle. Once settled every centre is the mean
// of the samples nearest it, summed in their order, and no sample is nearer
// another centre: measured here for every sample, as a quantiser that kept a
// sample in its group without measuring it wrongly would leave one astray.
TEST(quantising, the_centres_settle_where_each_is_the_mean_of_the_samples_nearest_it)
{
    std::mt19937 random(42);
    std::normal_distribution<double> spread(0, 0.06);
    const oklab middles[4] = {{0.3, 0.05, -0.05}, {0.45, -0.02, 0.04}, {0.6, 0.08, 0.02}, {0.75, -0.04, -0.06}};
    std::vector<oklab> samples;
    for (int i = 0; i < 24000; i++) {
        const oklab& m = middles[i % 4];
        samples.push_back({m.lightness + spread(random), m.a + spread(random), m.b + spread(random)});
    }
    const std::vector<oklab> centres = quantise(samples, 4);
    ASSERT_EQ(centres.size(), 4u);
    auto apart = [](const oklab& one, const oklab& other) {
        double dl = one.lightness - other.lightness, da = one.a - other.a, db = one.b - other.b;
        return dl * dl + da * da + db * db;
    };
    std::vector<oklab> sums(4, oklab{0, 0, 0});
    std::vector<long> members(4, 0);
    for (const oklab& s : samples) {
        size_t best = 0;
        for (size_t c = 1; c < 4; c++)
            if (apart(s, centres[c]) < apart(s, centres[best]))
                best = c;
        sums[best].lightness += s.lightness;
        sums[best].a += s.a;
        sums[best].b += s.b;
        members[best]++;
    }
    for (size_t c = 0; c < 4; c++) {
        SCOPED_TRACE("centre " + std::to_string(c));
        ASSERT_GT(members[c], 0);
        EXPECT_EQ(centres[c].lightness, sums[c].lightness / members[c]);
        EXPECT_EQ(centres[c].a, sums[c].a / members[c]);
        EXPECT_EQ(centres[c].b, sums[c].b / members[c]);
    }
}

}  // namespace
