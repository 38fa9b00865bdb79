/*
 * Checks that the labels over a trace plot stay readable when keyframes crowd together. Placement
 * is first tested alone, with wished columns, sizes and weights in a strip, and then through the
 * plot, where labels come from trace rows and must also keep clear of the score line. Both levels
 * share one check for overlap, gaps, bounds and order. Labels that find no room stay in the result
 * but are marked as not shown, so results still line up with the wishes.
 */
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include "pictures/plot_labels.h"
#include "pictures/trace_plot.h"

namespace {

// No two shown boxes overlap or come closer than `gap`, each lies inside
// `bounds`, and left to right they keep their columns' order.
void expectApart(const std::vector<pictures::PlacedLabel>& placed, const cv::Rect& bounds, int gap)
{
    for (std::size_t a = 0; a < placed.size(); ++a) {
        if (!placed[a].shown())
            continue;
        const cv::Rect& box = placed[a].box;
        // Intersecting with the bounds leaves a box unchanged only when it lies wholly inside
        // them.
        EXPECT_EQ(box & bounds, box) << "label " << a << " at " << box << " leaves " << bounds;
        // Overlap is symmetric, so comparing each label with the later ones covers every pair
        // once.
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            if (!placed[b].shown())
                continue;
            // Widens to the left and right only. With a gap of 6, a box over columns 280 to 319
            // becomes 274 to 325, so a neighbour may start at 326 but no earlier.
            const cv::Rect widened(box.x - gap, box.y, box.width + 2 * gap, box.height);
            EXPECT_TRUE((widened & placed[b].box).empty())
                << "labels " << a << " " << box << " and " << b << " " << placed[b].box;
            // Labels that share a column may stand in either order, so nothing is asked of them
            // here.
            if (placed[a].column < placed[b].column) {
                EXPECT_LT(box.x, placed[b].box.x) << "leaders " << a << " and " << b << " would cross";
            }
        }
    }
}

// The height of 13 just fills the strips used below. Without a weight all wishes weigh the same.
pictures::LabelWish wish(int column, int width, double weight = 0.0)
{
    return {column, cv::Size(width, 13), weight};
}

// Gives each row the same band from 1 to 3, so the usual score of 2 lies in its middle and the
// cuts lie far above it.
pictures::TraceRow traceRow(std::uint64_t frame, double score, bool keyframe)
{
    pictures::TraceRow row;
    row.frame = frame;
    row.score = score;
    row.low = 1.0;
    row.high = 3.0;
    row.keyframe = keyframe;
    return row;
}

// 300 frames scoring 2, with cuts at `cuts` scoring 20 and more.
std::vector<pictures::TraceRow> traceWithCuts(const std::vector<std::uint64_t>& cuts)
{
    std::vector<pictures::TraceRow> rows;
    for (std::uint64_t frame = 1; frame <= 300; ++frame)
        rows.push_back(traceRow(frame, 2.0, false));
    double score = 17.57;
    for (const auto cut : cuts) {
        // Frames count from 1 and rows from 0, so a cut must lie between 1 and 300. The scores
        // rise by 6.66 from cut to cut: 17.57, 24.23, 30.89 and so on, which makes later cuts the
        // higher ones.
        rows[cut - 1] = traceRow(cut, score, true);
        score += 6.66;
    }
    return rows;
}

} // namespace

TEST(PlacedLabels, StayApartInOrderAndInsideTheStrip)
{
    const cv::Rect strip(4, 40, 992, 13);
    struct Case {
        const char* name;
        std::vector<pictures::LabelWish> wishes;
    };
    // Columns run from 500 to 507 and widths from 20 to 22. Together the labels take 630 columns
    // and their 29 gaps 174, so 804 of the strip's 992 are used and none may be dropped.
    std::vector<pictures::LabelWish> crowd;
    for (int k = 0; k < 30; ++k)
        crowd.push_back(wish(500 + k / 4, 20 + k % 3));
    // The strip covers columns 4 to 995, so the wishes at 0, 1 and 999 lie outside it and their
    // labels must be pushed in. At the right edge, a label 60 wide centred on 994 would reach past
    // the strip, so both move left.
    const std::vector<Case> cases = {
        {"one alone, centred on its column", {wish(300, 40)}},
        {"two on one column", {wish(300, 40), wish(300, 40)}},
        {"two a pixel apart at the right edge", {wish(994, 60), wish(995, 60)}},
        {"at the left and the right edges", {wish(0, 50), wish(1, 50), wish(999, 50)}},
        {"thirty within eight columns", crowd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = pictures::placeLabels(c.wishes, strip, 6);
        ASSERT_EQ(placed.size(), c.wishes.size());
        for (std::size_t k = 0; k < placed.size(); ++k) {
            EXPECT_TRUE(placed[k].shown()) << k << ": they all fit";
            EXPECT_EQ(placed[k].column, c.wishes[k].column);
        }
        expectApart(placed, strip, 6);
    }
    const auto alone = pictures::placeLabels({wish(300, 40)}, strip, 6);
    // Half the width to the left of the column: 300 - 20 = 280.
    EXPECT_EQ(alone[0].box, cv::Rect(280, 40, 40, 13));
}

TEST(PlacedLabels, TheLightestAreLeftOutWhenTheRowIsFull)
{
    const cv::Rect strip(0, 0, 100, 13);
    // Four labels of 30 with gaps of 6 need 138 columns: two fit, as 66.
    const auto placed = pictures::placeLabels(
        {wish(10, 30, 1.0), wish(20, 30, 4.0), wish(30, 30, 2.0), wish(40, 30, 3.0)}, strip, 6);
    // A third label would need 102 columns, two more than there are. The weights 4 and 3 win,
    // whatever the order of the wishes.
    EXPECT_FALSE(placed[0].shown());
    EXPECT_TRUE(placed[1].shown());
    EXPECT_FALSE(placed[2].shown());
    EXPECT_TRUE(placed[3].shown());
    expectApart(placed, strip, 6);
    // Taller than the strip: never shown.
    EXPECT_FALSE(pictures::placeLabels({{50, cv::Size(10, 14), 1.0}}, strip, 6)[0].shown());
}

// The plot's own worst cases: what lies on the picture, not only what the
// placement promises.
TEST(PlotLabels, NeitherOverlapNorLeaveThePictureNorMeetTheScoreLine)
{
    // Every second frame from 140 to 198, thirty in all.
    std::vector<std::uint64_t> close_together;
    for (std::uint64_t frame = 140; frame < 200; frame += 2)
        close_together.push_back(frame);
    struct Case {
        const char* name;
        std::vector<std::uint64_t> cuts;
        cv::Size size;
    };
    const std::vector<Case> cases = {
        {"two a window apart near the right", {280, 290}, {1200, 420}},
        {"at the first and the last frame", {1, 300}, {1200, 420}},
        {"thirty close together", close_together, {1200, 420}},
        {"thirty on the smallest picture", close_together, pictures::smallest_plot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = traceWithCuts(c.cuts);
        const auto g = pictures::plotGeometry(rows, c.size);
        const auto labels = pictures::plotLabels(rows, boost::none, g);
        std::vector<pictures::PlacedLabel> placed;
        for (const auto& label : labels)
            placed.push_back(label.place);
        if (c.cuts.size() == 2) {
            // Both off the scale: their scores are named, "280 (17.57)".
            EXPECT_EQ(labels[0].text, std::to_string(c.cuts[0]) + " (17.57)");
            EXPECT_EQ(labels[1].text, std::to_string(c.cuts[1]) + " (24.23)");
        }
        ASSERT_EQ(placed.size(), c.cuts.size());
        // The bounds here are the whole picture, not a strip, as this test asks only that no label
        // is cut off.
        expectApart(placed, cv::Rect(cv::Point(0, 0), c.size), 6);
        std::size_t shown = 0;
        for (const auto& label : placed) {
            if (!label.shown())
                continue;
            ++shown;
            EXPECT_TRUE((label.box & g.area).empty()) << label.box << " lies over the area " << g.area;
            // The score line comes in separate runs of points. Only neighbours within a run are
            // joined, and the condition k + 1 < size also copes with runs of one point or none.
            for (const auto& run : pictures::scoreLine(rows, g))
                for (std::size_t k = 0; k + 1 < run.size(); ++k) {
                    // The segment's own bounding box: it holds every pixel the segment draws.
                    const cv::Rect segment(cv::Point(std::min(run[k].x, run[k + 1].x), std::min(run[k].y, run[k + 1].y)),
                                           cv::Point(std::max(run[k].x, run[k + 1].x) + 1,
                                                     std::max(run[k].y, run[k + 1].y) + 1));
                    // The box's far corner is one past the larger coordinates because a cv::Rect
                    // excludes its right and bottom edges. From (10, 50) to (14, 50) it is 5 by 1;
                    // without the added pixel a level segment would have no height and could never
                    // meet a label.
                    EXPECT_TRUE((segment & label.box).empty()) << segment << " crosses " << label.box;
                }
        }
        if (c.cuts.size() == 2) {
            EXPECT_EQ(shown, 2u);
        } else {
            // A full row keeps the highest scores first, here the later cuts.
            EXPECT_GT(shown, 4u);
            // The last two cuts score about 204 and 211, the highest of the thirty, so they must
            // survive even on the smallest picture.
            EXPECT_TRUE(placed.back().shown());
            EXPECT_TRUE(placed[placed.size() - 2].shown());
        }
    }
}
