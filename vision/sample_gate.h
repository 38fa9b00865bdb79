#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/circular_buffer.hpp>

namespace vision {

// Population standard deviation (divides by the count, not count - 1), with
// the sums taken in list order from 0.0. An empty list gives NaN.
double standardDeviation(const std::vector<double>& samples);

// The window as the next sample meets it.
struct GateWindow {
    std::size_t samples = 0; // how many it holds
    std::size_t capacity = 0;
    bool full = false;       // only a full window judges; until then all are accepted
    // Over the samples held, as the gate computes them; NaN when it holds none.
    double mean = 0.0;
    double deviation = 0.0;
    // The band a sample must lie in, mean minus and plus weighting times
    // deviation (the gate decides by the distance from the mean, which is
    // the same test save for rounding at the very edge).
    double low = 0.0;
    double high = 0.0;
};

// Tells whether a sample is an outlier against the samples accepted most
// recently. Until the window is full every sample is accepted; after that a
// sample is accepted, replacing the oldest, only when it lies within
// `weighting` standard deviations of the window's mean. A rejected sample
// leaves the window as it was.
class SampleGate {
public:
    SampleGate(std::uint64_t capacity, double weighting);

    bool accept(double value);

    // What the gate holds now, the statistics that the next accept() uses
    // when the window is full. Reckoning them costs a pass over the window.
    GateWindow window() const;

    // Back to filling from empty; the capacity stays.
    void clear();

private:
    double weighting;
    // Space grows with the samples held, not with the capacity, so a large
    // window costs nothing until it fills.
    boost::circular_buffer_space_optimized<double> history;
};

} // namespace vision
