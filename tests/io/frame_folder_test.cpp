/*
 * Checks the order naturalLess gives to file names, once by sorting a mixed list and once by
 * comparing names pairwise.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "io/frame_folder.h"

TEST(NaturalOrder, DigitRunsCompareAsNumbers)
{
    // Equal numbers are told apart by their leading zeros, more zeros first: 002, 02, 2.
    std::vector<std::string> names = {"frame_10.png", "frame_2.png", "frame_1.png",
                                      "b.png",        "a10b.png",    "a9c.png",
                                      "frame_002.png", "frame_02.png", "clip2_7", "clip10_1"};
    std::sort(names.begin(), names.end(), io::naturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"a9c.png", "a10b.png", "b.png", "clip2_7",
                                               "clip10_1", "frame_1.png", "frame_002.png",
                                               "frame_02.png", "frame_2.png", "frame_10.png"}));
}

TEST(NaturalOrder, IsAStrictOrder)
{
    // Names such as a0 and a00 have equal numbers but must not tie.
    const std::vector<std::string> names = {"", "a", "a0", "a00", "a1", "a01", "1", "01", "x"};
    for (const auto& a : names) {
        EXPECT_FALSE(io::naturalLess(a, a)) << a;
        for (const auto& b : names)
            if (a != b) {
                // Exactly one direction may hold; std::sort relies on a consistent order.
                EXPECT_NE(io::naturalLess(a, b), io::naturalLess(b, a)) << a << " " << b;
            }
    }
}
