/*
 * Summarises run figures: the statistics of an empty set return 0, and the derived sets apply one
 * arithmetic step to each value, keeping their count and order.
 */
#include "Samples.h"

#include <algorithm>

namespace dravik::bench {

double TSamples::Median() const {
    if (Values.empty()) {
        return 0;
    }
    // Sorts a copy so that Values keep their run order; an even count averages the two middle
    // values, so {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    std::vector<double> sorted = Values;
    std::sort(sorted.begin(), sorted.end());
    const size_t middle = sorted.size() / 2;
    return sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double TSamples::Min() const {
    return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

double TSamples::Max() const {
    return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end());
}

TSamples TSamples::DividedBy(double divisor) const {
    TSamples out;
    for (double v : Values) {
        out.Add(v / divisor);
    }
    return out;
}

TSamples TSamples::Less(double subtrahend) const {
    TSamples out;
    for (double v : Values) {
        out.Add(v - subtrahend);
    }
    return out;
}

TSamples Repeat(int runs, const std::function<double()>& f) {
    TSamples samples;
    for (int i = 0; i < runs; ++i) {
        samples.Add(f());
    }
    return samples;
}

} // namespace dravik::bench
