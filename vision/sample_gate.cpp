/*
 * Judges a sample by its distance from the mean of those held in a ring buffer. accept() stores
 * without judging until the buffer is full, then works from the figures window() gives. clear()
 * returns it to filling.
 */
#include "vision/sample_gate.h"

#include <cmath>

namespace vision {

namespace {

double sum(const std::vector<double>& samples)
{
    double total = 0.0;
    for (const double x : samples)
        total += x;
    return total;
}

} // namespace

double standardDeviation(const std::vector<double>& samples)
{
    const double n = static_cast<double>(samples.size());
    const double m = sum(samples) / n;
    double squares = 0.0;
    for (const double x : samples)
        squares += (x - m) * (x - m);
    return std::sqrt(squares / n);
}

SampleGate::SampleGate(std::uint64_t capacity, double weighting)
    : weighting(weighting), history(capacity)
{
}

GateWindow SampleGate::window() const
{
    GateWindow view;
    view.samples = history.size();
    view.capacity = history.capacity();
    view.full = history.size() == history.capacity();
    const std::vector<double> samples(history.begin(), history.end());
    view.deviation = standardDeviation(samples);
    view.mean = sum(samples) / static_cast<double>(samples.size());
    view.low = view.mean - weighting * view.deviation;
    view.high = view.mean + weighting * view.deviation;
    return view;
}

bool SampleGate::accept(double value)
{
    // A capacity of 0 counts as full from the start, and its NaN statistics reject every value.
    if (history.size() != history.capacity()) {
        // An infinite or NaN value stored here makes the deviation NaN, so the window, once full,
        // rejects everything until clear().
        history.push_back(value);
        return true;
    }
    // With mean 5, deviation 2 and weighting 2, a value of 9 passes and 9.5 does not.
    const GateWindow view = window();
    // Written this way round so that a NaN on either side rejects.
    if (weighting * view.deviation >= std::abs(view.mean - value)) {
        history.push_back(value);
        return true;
    }
    return false;
}

void SampleGate::clear()
{
    history.clear();
}

} // namespace vision
