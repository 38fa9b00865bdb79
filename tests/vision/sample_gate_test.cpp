#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vision/sample_gate.h"

namespace {

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

struct Offer {
    double value;
    bool accepted;
};

struct GateCase {
    const char* what;
    std::uint64_t capacity;
    double weighting;
    std::vector<Offer> offers;
};

// Each case feeds its values in order; the verdict on every value shows what
// the window held at that moment.
const std::vector<GateCase> gate_cases = {
    // Window 1, 2, 3, 4: mean 2.5, deviation 1.118034, limit 2.236068.
    // 4.7 (distance 2.2) gets in and the window becomes 2, 3, 4, 4.7, which
    // takes 5.3; the old window would have turned 5.3 away (distance 2.8).
    {"near value is accepted and moves the window", 4, 2,
     {{1, true}, {2, true}, {3, true}, {4, true}, {4.7, true}, {5.3, true}}},
    // 0.2 (distance 2.3) is out. Had it entered, the window 2, 3, 4, 0.2
    // (mean 2.3, limit 2.807) would take the second 0.2.
    {"rejected values do not move the window", 4, 2,
     {{1, true}, {2, true}, {3, true}, {4, true}, {0.2, false}, {0.2, false}, {5.3, false},
      {4.7, true}}},
    {"filling accepts not-a-number, which then blocks everything", 2, 5,
     {{not_a_number, true}, {1, true}, {1, false}, {not_a_number, false}, {inf, false}}},
    {"filling accepts infinity, which then blocks everything", 2, 5,
     {{inf, true}, {1, true}, {1, false}, {inf, false}}},
    {"a full finite window rejects non-finite values", 2, 1,
     {{1, true}, {3, true}, {not_a_number, false}, {inf, false}, {-inf, false}, {2, true}}},
    {"capacity 0 counts as full while empty and rejects all", 0, 2,
     {{0, false}, {1, false}, {not_a_number, false}}},
    {"capacity 1 accepts only the stored value", 1, 1000,
     {{5, true}, {5.000001, false}, {4, false}, {5, true}}},
    {"weighting 0 accepts only the mean", 3, 0,
     {{1, true}, {2, true}, {3, true}, {2.0000001, false}, {2, true}}},
    {"identical values accept only themselves", 3, 1e6,
     {{7, true}, {7, true}, {7, true}, {7.5, false}, {7, true}}},
    // Summed oldest first from 0.0 the mean is exactly 0 (1e16 + 1 rounds
    // to 1e16); any other order or a wider accumulator gives 1/3.
    {"the mean is summed in window order", 3, 0,
     {{1e16, true}, {1, true}, {-1e16, true}, {0, true}}},
};

} // namespace

TEST(SampleGate, VerdictsFollowTheWindow)
{
    for (const auto& test : gate_cases) {
        SCOPED_TRACE(test.what);
        vision::SampleGate gate(test.capacity, test.weighting);
        for (std::size_t k = 0; k < test.offers.size(); ++k)
            EXPECT_EQ(gate.accept(test.offers[k].value), test.offers[k].accepted)
                << "offer " << k << ": " << test.offers[k].value;
    }
}

TEST(SampleGate, ClearRefillsFromEmpty)
{
    vision::SampleGate gate(2, 1);
    ASSERT_TRUE(gate.accept(1));
    ASSERT_TRUE(gate.accept(1));
    ASSERT_FALSE(gate.accept(50));
    gate.clear();
    EXPECT_TRUE(gate.accept(50));
    EXPECT_TRUE(gate.accept(not_a_number));
    EXPECT_FALSE(gate.accept(50));
    gate.clear();
    EXPECT_TRUE(gate.accept(-3));
    EXPECT_TRUE(gate.accept(-3));
    EXPECT_TRUE(gate.accept(-3));
}

TEST(SampleGate, ClearLeavesCapacityZeroRejecting)
{
    vision::SampleGate gate(0, 2);
    gate.clear();
    EXPECT_FALSE(gate.accept(0));
}

TEST(StandardDeviation, IsThePopulationDeviation)
{
    EXPECT_DOUBLE_EQ(vision::standardDeviation({1, 2, 3, 4}), std::sqrt(1.25));
    EXPECT_DOUBLE_EQ(vision::standardDeviation({2, 4}), 1.0); // n - 1 would give 1.414
    EXPECT_EQ(vision::standardDeviation({5}), 0.0);
    EXPECT_EQ(vision::standardDeviation({-2.5, -2.5, -2.5}), 0.0);
}

TEST(StandardDeviation, NonFiniteInputsGiveNaN)
{
    const std::vector<std::vector<double>> lists = {{}, {1, not_a_number}, {inf, 1}, {inf}, {-inf, inf}};
    for (const auto& samples : lists)
        EXPECT_TRUE(std::isnan(vision::standardDeviation(samples))) << samples.size();
}

TEST(SampleGate, AHugeWindowCostsOnlyWhatItHolds)
{
    // A window wider than any clip never fills, so every score is accepted;
    // building it must not reserve room for all of it.
    vision::SampleGate gate(std::numeric_limits<std::uint64_t>::max(), 2.0);
    for (int k = 0; k < 1000; ++k)
        EXPECT_TRUE(gate.accept(k % 7 == 0 ? 1e9 : 1.0));
}

// The window a value meets, as the trace shows it: a full window's band
// holds every value it accepts and none it turns away, for each case above.
TEST(SampleGate, TheBandOfAFullWindowHoldsExactlyTheAcceptedValues)
{
    for (const auto& test : gate_cases) {
        SCOPED_TRACE(test.what);
        vision::SampleGate gate(test.capacity, test.weighting);
        for (std::size_t k = 0; k < test.offers.size(); ++k) {
            const double value = test.offers[k].value;
            const auto window = gate.window();
            EXPECT_EQ(window.capacity, test.capacity);
            const bool accepted = gate.accept(value);
            if (!window.full) {
                EXPECT_TRUE(accepted) << "offer " << k;
                continue;
            }
            EXPECT_EQ(window.low <= value && value <= window.high, accepted)
                << "offer " << k << ": " << value << " against " << window.low << " to "
                << window.high;
        }
    }
}

TEST(SampleGate, TheWindowCountsItsSamplesAndReckonsTheirStatistics)
{
    vision::SampleGate gate(3, 2);
    auto window = gate.window();
    EXPECT_EQ(window.samples, 0u);
    EXPECT_FALSE(window.full);
    EXPECT_TRUE(std::isnan(window.mean));

    gate.accept(1);
    gate.accept(3);
    window = gate.window();
    EXPECT_EQ(window.samples, 2u);
    EXPECT_FALSE(window.full);
    EXPECT_EQ(window.mean, 2.0);
    EXPECT_EQ(window.deviation, 1.0);

    gate.accept(5);
    gate.accept(100); // turned away: the window stays 1, 3, 5
    window = gate.window();
    EXPECT_EQ(window.samples, 3u);
    EXPECT_TRUE(window.full);
    EXPECT_EQ(window.mean, 3.0);
    EXPECT_EQ(window.deviation, std::sqrt(8.0 / 3.0));
    EXPECT_EQ(window.low, 3.0 - 2 * std::sqrt(8.0 / 3.0));
    EXPECT_EQ(window.high, 3.0 + 2 * std::sqrt(8.0 / 3.0));

    gate.clear();
    EXPECT_EQ(gate.window().samples, 0u);
    EXPECT_FALSE(gate.window().full);
}
