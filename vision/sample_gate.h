#pragma once

#include <cstdint>
#include <vector>

#include <boost/circular_buffer.hpp>

namespace vision {

// Population standard deviation (divides by the count, not count - 1), with
// the sums taken in list order from 0.0. An empty list gives NaN.
double standardDeviation(const std::vector<double>& samples);

// Tells whether a sample is an outlier against the samples accepted most
// recently. Until the window is full every sample is accepted; after that a
// sample is accepted, replacing the oldest, only when it lies within
// `weighting` standard deviations of the window's mean. A rejected sample
// leaves the window as it was.
class SampleGate {
public:
    SampleGate(std::uint64_t capacity, double weighting);

    bool accept(double value);

    // Back to filling from empty; the capacity stays.
    void clear();

private:
    double weighting;
    // Space grows with the samples held, not with the capacity, so a large
    // window costs nothing until it fills.
    boost::circular_buffer_space_optimized<double> history;
};

} // namespace vision
