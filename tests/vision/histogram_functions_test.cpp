/*
 * Checks three free functions against small results worked out by hand: one divides an image into
 * grid cells, one counts values into bins, and one averages a list of histograms. The tests fix
 * the conventions that a caller relies on, namely the order of the cells, pixels left over at the
 * border, a range whose upper end is excluded, and a mean that owns its data.
 */
#include <gtest/gtest.h>

#include <list>

#include "../support/stage_fixture.h"
#include "vision/histogram_functions.h"

using vision::computeCellMasks;
using vision::computeHistogram;
using vision::meanHistogram;

TEST(ComputeCellMasks, CellsGoColumnByColumnWithFlooredSides)
{
    struct Case {
        cv::Size size, grid, cell;
    };
    // Sides are rounded down: 100 / 3 gives 33. In the last case 2 / 3 gives 0, and the result is
    // still nine rectangles, all of them empty.
    const std::vector<Case> cases = {
        {{100, 60}, {3, 3}, {33, 20}},
        {{100, 60}, {4, 2}, {25, 30}},
        {{7, 5}, {7, 5}, {1, 1}},
        {{2, 2}, {3, 3}, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto cells = computeCellMasks(c.size, c.grid);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.grid.area())) << c.size;
        // Cell (column, row) has the index column * grid.height + row. In the 4 x 2 grid, index 3
        // is column 1, row 1, the rectangle at (25, 30).
        std::size_t k = 0;
        for (int column = 0; column < c.grid.width; ++column)
            for (int row = 0; row < c.grid.height; ++row, ++k)
                EXPECT_EQ(cells[k], cv::Rect(column * c.cell.width, row * c.cell.height,
                                             c.cell.width, c.cell.height))
                    << c.size << " cell " << k;
    }
}

TEST(ComputeCellMasks, RightmostColumnOfA100PixelImageInThreeIsInNoCell)
{
    int rightmost = 0;
    for (const auto& cell : computeCellMasks({100, 60}, {3, 3}))
        rightmost = std::max(rightmost, cell.x + cell.width);
    EXPECT_EQ(rightmost, 99);
}

TEST(ComputeCellMasks, SidesAreDividedInSinglePrecision)
{
    // 33554431 is no float: it rounds up to 2^25, whose half is 2^24,
    // one more than the integer quotient.
    const auto cells = computeCellMasks({33554431, 1}, {2, 1});
    ASSERT_EQ(cells.size(), 2u);
    // Integer division would give 16777215 here.
    EXPECT_EQ(cells[0].width, 16777216);
    EXPECT_EQ(cells[1].x, 16777216);
}

TEST(ComputeCellMasks, AnEmptyGridHasNoCells)
{
    EXPECT_TRUE(computeCellMasks({100, 60}, {0, 0}).empty());
    EXPECT_TRUE(computeCellMasks({100, 60}, {0, 3}).empty());
    EXPECT_TRUE(computeCellMasks({100, 60}, {3, 0}).empty());
}

TEST(ComputeHistogram, CountsTheFirstChannelInEqualBinsOverTheRange)
{
    cv::Mat image(1, 6, CV_8UC1);
    const unsigned char values[] = {0, 63, 64, 127, 255, 255};
    std::copy(values, values + 6, image.data);

    // The upper bound is exclusive, so it has to be 256 for the value 255 to be counted in the
    // last bin.
    const cv::Mat fine = computeHistogram(image, 256, 0.0f, 256.0f);
    EXPECT_EQ(fine.size(), cv::Size(1, 256));
    EXPECT_EQ(fine.type(), CV_32FC1);
    for (int bin = 0; bin < 256; ++bin) {
        const auto expected = static_cast<float>(std::count(values, values + 6, bin));
        EXPECT_EQ(fine.at<float>(bin), expected) << bin;
    }

    // Four bins are 64 wide: 0 and 63 fall into bin 0, 64 and 127 into bin 1, and both 255s into
    // bin 3.
    const cv::Mat coarse = computeHistogram(image, 4, 0.0f, 256.0f);
    EXPECT_TRUE(testutil::sameMat(coarse, (cv::Mat_<float>(4, 1) << 2, 2, 0, 2)));

    cv::Mat colour(1, 6, CV_8UC3, cv::Scalar(0, 200, 200));
    const cv::Mat first_channel = computeHistogram(colour, 4, 0.0f, 256.0f);
    EXPECT_TRUE(testutil::sameMat(first_channel, (cv::Mat_<float>(4, 1) << 6, 0, 0, 0)));
}

TEST(ComputeHistogram, ValuesOutsideTheRangeAreNotCounted)
{
    const cv::Mat image = (cv::Mat_<float>(1, 5) << -1.0f, 0.0f, 255.5f, 256.0f, 300.0f);
    // The bins are 128 wide. Only 0 and 255.5 lie within the range; 256 equals the upper bound and
    // is dropped like -1 and 300.
    const cv::Mat hist = computeHistogram(image, 2, 0.0f, 256.0f);
    EXPECT_TRUE(testutil::sameMat(hist, (cv::Mat_<float>(2, 1) << 1, 1)));
}

TEST(MeanHistogram, IsTheElementwiseMeanInTheElementType)
{
    const std::list<cv::Mat> three = {(cv::Mat_<float>(3, 1) << 1, 0, 9),
                                      (cv::Mat_<float>(3, 1) << 2, 0, 0),
                                      (cv::Mat_<float>(3, 1) << 6, 3, 0)};
    // The sums 9, 3 and 9 are divided by the three histograms.
    EXPECT_TRUE(testutil::sameMat(meanHistogram(three), (cv::Mat_<float>(3, 1) << 3, 1, 3)));

    const cv::Mat one = (cv::Mat_<float>(2, 1) << 5, 7);
    const cv::Mat mean_of_one = meanHistogram({one});
    EXPECT_TRUE(testutil::sameMat(mean_of_one, one));
    // The mean of a single histogram is a copy, so changing it later leaves the source as it was.
    EXPECT_NE(mean_of_one.data, one.data);
}

TEST(MeanHistogram, AnEmptyListIsRefused)
{
    EXPECT_THROW(meanHistogram({}), std::invalid_argument);
}
