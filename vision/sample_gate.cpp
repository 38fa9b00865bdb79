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

bool SampleGate::accept(double value)
{
    if (history.size() != history.capacity()) {
        history.push_back(value);
        return true;
    }
    const std::vector<double> samples(history.begin(), history.end());
    const double s = standardDeviation(samples);
    const double m = sum(samples) / static_cast<double>(samples.size());
    // Written this way round so that a NaN on either side rejects.
    if (weighting * s >= std::abs(m - value)) {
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
