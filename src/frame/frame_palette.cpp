#include "frame/frame_palette.h"

#include <math.h>

#include <algorithm>
#include <vector>

namespace {

// Colours counted 5 bits a channel: 32768 boxes of 8 x 8 x 8 8-bit colours.
const int bin_bits = 5, bins = 1 << (3 * bin_bits);
const int lloyd_rounds = 3;

int bin_of(uint32_t rgb)
{
    return (int)((rgb >> 19 & 31) << 10 | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31));
}

int channel_of_bin(int bin, int channel)
{
    return bin >> (5 * (2 - channel)) & 31;
}

struct colour_count {
    long pixels;
    long sum[3];  // of the 8-bit channels
};

// A box of bins, `first` to `end` in `order`.
struct box {
    int first, end;
    long pixels;
    int widest, range;
};

struct mean {
    double channel[3];
    long pixels;
};

struct bin_colour {
    double channel[3];  // the mean of its pixels
};

}  // namespace

// Boxes split at the pixel median of their widest channel, the box of the
// most pixels times range first, until there are 256.
static void median_cut(const std::vector<colour_count>& counts, std::vector<int>& order, std::vector<box>& boxes)
{
    auto measure = [&](box& b) {
        int low[3] = {31, 31, 31}, high[3] = {0, 0, 0};
        b.pixels = 0;
        for (int k = b.first; k < b.end; k++) {
            b.pixels += counts[order[k]].pixels;
            for (int c = 0; c < 3; c++) {
                low[c] = std::min(low[c], channel_of_bin(order[k], c));
                high[c] = std::max(high[c], channel_of_bin(order[k], c));
            }
        }
        b.widest = 0;
        for (int c = 1; c < 3; c++)
            if (high[c] - low[c] > high[b.widest] - low[b.widest])
                b.widest = c;
        b.range = high[b.widest] - low[b.widest];
    };
    boxes.assign(1, box{0, (int)order.size(), 0, 0, 0});
    measure(boxes[0]);
    while (boxes.size() < 256) {
        auto worth = [](const box& b) { return b.range == 0 ? 0.0 : (double)b.pixels * b.range; };
        auto split = std::max_element(boxes.begin(), boxes.end(),
                                      [&](const box& a, const box& b) { return worth(a) < worth(b); });
        if (worth(*split) == 0)
            break;
        box& b = *split;
        // Bins of one value of the channel keep their order, so that every
        // C++ library cuts the same boxes and the page's palette is the
        // command line's.
        std::stable_sort(order.begin() + b.first, order.begin() + b.end,
                         [&](int x, int y) { return channel_of_bin(x, b.widest) < channel_of_bin(y, b.widest); });
        long half = 0;
        int at = b.first;
        while (at < b.end - 2 && (half += counts[order[at]].pixels) * 2 < b.pixels)
            at++;
        box upper = {at + 1, b.end, 0, 0, 0};
        b.end = at + 1;
        measure(b);
        measure(upper);
        boxes.push_back(upper);
    }
}

// Each bin's nearest mean, the first of equals. The mean it went to last is
// measured first; then the means in order of red outwards from the bin's
// own, until red alone lies farther than the nearest found.
static void nearest_means(const std::vector<int>& order, const std::vector<bin_colour>& colour_of_bin,
                          const std::vector<mean>& means, std::vector<uint8_t>& register_of_bin)
{
    std::vector<int> by_red(means.size());
    for (size_t r = 0; r < means.size(); r++)
        by_red[r] = (int)r;
    std::sort(by_red.begin(), by_red.end(),
              [&](int a, int b) { return means[a].channel[0] < means[b].channel[0]; });
    std::vector<double> reds(means.size());
    for (size_t k = 0; k < means.size(); k++)
        reds[k] = means[by_red[k]].channel[0];
    for (int bin : order) {
        const double* colour = colour_of_bin[bin].channel;
        double best = 1e9;
        int best_mean = 0;
        auto consider = [&](int r) {
            double apart = 0;
            for (int c = 0; c < 3; c++) {
                double d = colour[c] - means[r].channel[c];
                apart += d * d;
            }
            if (apart < best || (apart == best && r < best_mean)) {
                best = apart;
                best_mean = r;
            }
        };
        // The mean it went to last stays near: a close first bound.
        consider(register_of_bin[bin]);
        int above = (int)(std::lower_bound(reds.begin(), reds.end(), colour[0]) - reds.begin());
        int below = above - 1;
        while (above < (int)reds.size() || below >= 0) {
            double up = above < (int)reds.size() ? reds[above] - colour[0] : HUGE_VAL;
            double down = below >= 0 ? colour[0] - reds[below] : HUGE_VAL;
            if (up <= down) {
                if (up * up > best)
                    break;
                consider(by_red[above++]);
            } else {
                if (down * down > best)
                    break;
                consider(by_red[below--]);
            }
        }
        register_of_bin[bin] = (uint8_t)best_mean;
    }
}

void frame_palette(const uint32_t* frame, uint8_t* indices, colour_table& registers)
{
    static std::vector<colour_count> counts(bins);
    std::fill(counts.begin(), counts.end(), colour_count{0, {0, 0, 0}});
    for (int p = 0; p < frame_size; p++) {
        colour_count& count = counts[bin_of(frame[p])];
        count.pixels++;
        for (int c = 0; c < 3; c++)
            count.sum[c] += frame[p] >> (16 - 8 * c) & 0xFF;
    }
    std::vector<int> order;
    for (int bin = 0; bin < bins; bin++)
        if (counts[bin].pixels)
            order.push_back(bin);
    std::vector<box> boxes;
    median_cut(counts, order, boxes);
    // Each box's mean, then a few rounds of each colour going to the nearest
    // mean and the means following, which lowers the error by about half.
    std::vector<mean> means(boxes.size());
    static std::vector<uint8_t> register_of_bin(bins);
    static std::vector<bin_colour> colour_of_bin(bins);
    for (int bin : order)
        for (int c = 0; c < 3; c++)
            colour_of_bin[bin].channel[c] = (double)counts[bin].sum[c] / counts[bin].pixels;
    for (size_t r = 0; r < boxes.size(); r++)
        for (int k = boxes[r].first; k < boxes[r].end; k++)
            register_of_bin[order[k]] = (uint8_t)r;
    for (int round = 0;; round++) {
        for (mean& m : means)
            m = mean{{0, 0, 0}, 0};
        for (int bin : order) {
            mean& m = means[register_of_bin[bin]];
            m.pixels += counts[bin].pixels;
            for (int c = 0; c < 3; c++)
                m.channel[c] += counts[bin].sum[c];
        }
        for (mean& m : means)
            for (int c = 0; c < 3; c++)
                m.channel[c] = m.pixels ? m.channel[c] / m.pixels : 0;
        if (round == lloyd_rounds)
            break;
        nearest_means(order, colour_of_bin, means, register_of_bin);
    }
    for (size_t r = 0; r < means.size(); r++) {
        auto level = [&](int c) { return (uint8_t)lround(means[r].channel[c] * 63 / 255); };
        registers.entries[r] = {level(0), level(1), level(2)};
    }
    for (size_t r = boxes.size(); r < 256; r++)
        registers.entries[r] = {0, 0, 0};
    registers.version++;
    for (int p = 0; p < frame_size; p++)
        indices[p] = register_of_bin[bin_of(frame[p])];
}
