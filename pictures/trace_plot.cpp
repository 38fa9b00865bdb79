/*
 * Draws a trace of scores over frames as a picture. plotGeometry first fixes the areas and the
 * score scale; Scale then turns frames and scores into pixels for the drawing functions, so that
 * band, line, marks and labels agree on where a frame lies. drawTracePlot calls them from back to
 * front, since each paints over what is already there. plotLabels and scoreLine work out positions
 * without drawing anything. The rows must come in ascending frame order, because the first and
 * last of them give the range of the frame axis.
 */
#include "pictures/trace_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "io/image_file.h"

namespace pictures {

// Colours are in OpenCV's order of blue, green, red, so (40, 40, 220) is a red. The extern
// declarations in the header give these two constants external linkage, which a const at namespace
// scope would otherwise lack.
const cv::Scalar unclassed_colour(150, 150, 150);
const cv::Scalar keyframe_colour(40, 40, 220);

namespace {

// Room around the plotting area for the title, the legend and the
// keyframes' labels above, the score labels on the left and the frame (and
// time) labels below.
const int margin_left = 64;
const int margin_right = 24;
const int legend_baseline = 36;
const int label_strip_top = 42;
const int label_strip_height = 14;
const int leader_height = 12;
// 42 + 14 + 12 = 68 pixels: the label strip ends at 56 and the leaders cross the remaining 12 down
// to the area.
const int margin_top = label_strip_top + label_strip_height + leader_height;
const int margin_bottom = 46;
// Added to the bottom margin only when the frame rate is known, so the area is 18 pixels lower in
// height with a time axis.
const int time_axis_height = 18;
// Between two labels side by side, and from the picture's edges.
const int label_gap = 6;
const int edge_room = 4;

const cv::Scalar background(255, 255, 255);
const cv::Scalar ink(40, 40, 40);
const cv::Scalar grid(228, 228, 228);
const cv::Scalar band_colour(200, 236, 200);
const cv::Scalar filling_colour(238, 238, 238);
const cv::Scalar score_colour(120, 60, 10);

const int font = cv::FONT_HERSHEY_SIMPLEX;
const double small_text = 0.4;
const double title_text = 0.5;

// Ten colours far enough apart to tell at a glance, none of them the grey
// of an unclassed keyframe or the band's pale green.
const cv::Scalar palette[] = {
    {40, 40, 220},  {200, 120, 30}, {30, 150, 30},  {0, 140, 255},  {180, 60, 150},
    {60, 90, 140},  {200, 200, 20}, {130, 0, 90},   {20, 180, 200}, {90, 90, 0},
};

// Replaces NaN as well as both infinities, so a caller that must tell NaN apart has to test the
// value itself.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// A step of 1, 2 or 5 times a power of ten giving about `count` steps over
// `span`.
double niceStep(double span, int count)
{
    // The span must be above zero for the logarithm. A span of 23 in about 6 steps gives raw =
    // 3.83 and power = 1, so 1 and 2 are too small and the step is 5.
    const double raw = span / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * power)
            return factor * power;
    // Reached when raw lies between 5 and 10 times the power: 7.2 gives a step of 10.
    return 10.0 * power;
}

std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Maps frames and scores to pixels. It holds a reference, so the geometry must outlive it.
struct Scale {
    const PlotGeometry& geometry;

    double x(double frame) const { return plotColumn(geometry, frame); }
    // Clamped to the area, so that what lies beyond is drawn at its edge.
    double y(double score) const
    {
        // Rows count downwards, hence the subtraction. With area.y = 68, a height of 306 and a
        // scale from 0 to 1, score 0 lies at 373, score 1 at 68 and score 0.5 at 220.5. An
        // infinite score is clamped to an edge, but NaN passes through both comparisons, so
        // callers sort it out before they ask for a row.
        const auto& area = geometry.area;
        const double fraction = (score - geometry.bottom) / (geometry.top - geometry.bottom);
        const double y = area.y + area.height - 1 - fraction * (area.height - 1);
        return std::min<double>(std::max<double>(y, area.y), area.y + area.height - 1);
    }
    int column(double frame) const { return static_cast<int>(std::lround(x(frame))); }
    int row(double score) const { return static_cast<int>(std::lround(y(score))); }
};

// The columns frame `k` of `rows` covers: from halfway to its neighbour on
// either side.
std::pair<int, int> frameColumns(const Scale& scale, const std::vector<TraceRow>& rows,
                                 std::size_t k)
{
    // Halving the way to the neighbours leaves no uncovered columns where frame numbers jump:
    // between frames 10 and 20 the border is at 15. The first and last rows end at their own
    // column, which keeps them inside the area.
    const double here = scale.x(static_cast<double>(rows[k].frame));
    const double left = k > 0 ? (here + scale.x(static_cast<double>(rows[k - 1].frame))) / 2 : here;
    const double right =
        k + 1 < rows.size() ? (here + scale.x(static_cast<double>(rows[k + 1].frame))) / 2 : here;
    // The right column is never left of the left one, so even a frame narrower than a pixel covers
    // one column.
    return {static_cast<int>(std::lround(left)), std::max(static_cast<int>(std::lround(right)),
                                                          static_cast<int>(std::lround(left)))};
}

void drawBand(cv::Mat& picture, const Scale& scale, const std::vector<TraceRow>& rows)
{
    const auto& area = scale.geometry.area;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto columns = frameColumns(scale, rows, k);
        const auto& row = rows[k];
        // A row without limits is shaded over the full height as one whose window is still
        // filling. Below this test both limits are dereferenced, so a row with `low` must have
        // `high` too.
        if (!row.low) {
            cv::rectangle(picture, cv::Point(columns.first, area.y),
                          cv::Point(columns.second, area.y + area.height - 1), filling_colour,
                          cv::FILLED);
            continue;
        }
        const double low = finiteOr(*row.low, scale.geometry.bottom);
        const double high = finiteOr(*row.high, scale.geometry.bottom);
        // NaN is looked for in the raw limits because finiteOr has already turned it into the
        // bottom of the scale. A band whose upper limit lies under its lower one is left undrawn.
        if (std::isnan(*row.low) || std::isnan(*row.high) || high < low)
            continue;
        cv::rectangle(picture, cv::Point(columns.first, scale.row(high)),
                      cv::Point(columns.second, scale.row(low)), band_colour, cv::FILLED);
    }
}

void drawGridAndAxes(cv::Mat& picture, const Scale& scale)
{
    const auto& g = scale.geometry;
    const auto& area = g.area;
    // Scores.
    const double score_step = niceStep(g.top - g.bottom, std::max(2, area.height / 50));
    // Starts at the first multiple of the step that is not below the bottom: -0.3 with a step of
    // 0.2 gives ceil(-1.5) = -1, so -0.2. The small tolerance keeps a line at the very top that
    // repeated adding has pushed slightly past it.
    for (double value = std::ceil(g.bottom / score_step) * score_step; value <= g.top + 1e-9 * score_step;
         value += score_step) {
        const int y = scale.row(value);
        cv::line(picture, {area.x, y}, {area.x + area.width - 1, y}, grid, 1);
        cv::line(picture, {area.x - 5, y}, {area.x - 1, y}, ink, 1);
        // Adding steps up from a negative bottom can miss zero by a rounding error, which would be
        // printed as something like 2.8e-17; such a value is labelled 0.
        const std::string label = numberText(std::abs(value) < 1e-12 * score_step ? 0.0 : value);
        int baseline = 0;
        const auto extent = cv::getTextSize(label, font, small_text, 1, &baseline);
        cv::putText(picture, label, {area.x - 8 - extent.width, y + extent.height / 2}, font,
                    small_text, ink, 1, cv::LINE_AA);
    }
    // Frames.
    const double span = static_cast<double>(g.last_frame - g.first_frame);
    // At least 1, so that no label stands between two frames. Frames 1 to 600 on an area 1112 wide
    // ask for 12 steps: 599 / 12 = 49.9 gives a step of 50, with labels at 50, 100 and so on to
    // 600.
    const double frame_step = std::max(1.0, niceStep(std::max(span, 1.0), std::max(2, area.width / 90)));
    for (double frame = std::ceil(static_cast<double>(g.first_frame) / frame_step) * frame_step;
         frame <= static_cast<double>(g.last_frame); frame += frame_step) {
        const int x = scale.column(frame);
        cv::line(picture, {x, area.y + area.height}, {x, area.y + area.height + 4}, ink, 1);
        const std::string label = numberText(frame);
        int baseline = 0;
        const auto extent = cv::getTextSize(label, font, small_text, 1, &baseline);
        cv::putText(picture, label, {x - extent.width / 2, area.y + area.height + 8 + extent.height},
                    font, small_text, ink, 1, cv::LINE_AA);
    }
    // The frame lies one pixel outside the area on each side, so it hides nothing drawn in the
    // area's outermost rows and columns.
    cv::rectangle(picture, {area.x - 1, area.y - 1}, {area.x + area.width, area.y + area.height}, ink, 1);
    cv::putText(picture, "frame", {area.x + area.width / 2 - 18, g.size.height - 8}, font, small_text,
                ink, 1, cv::LINE_AA);
    cv::putText(picture, "score", {6, legend_baseline}, font, small_text, ink, 1, cv::LINE_AA);
}

cv::Scalar markColour(std::uint64_t frame, const boost::optional<KeyframeClasses>& classes)
{
    // No result at all differs from a result that lacks this frame: the first gives the common
    // keyframe colour, the second the grey.
    if (!classes)
        return keyframe_colour;
    const auto found = classes->find(frame);
    return found == classes->end() ? unclassed_colour : classColour(found->second);
}

void drawKeyframes(cv::Mat& picture, const Scale& scale, const std::vector<TraceRow>& rows,
                   const boost::optional<KeyframeClasses>& classes)
{
    const auto& area = scale.geometry.area;
    for (const auto& row : rows) {
        if (!row.keyframe)
            continue;
        const int x = scale.column(static_cast<double>(row.frame));
        const cv::Scalar colour = markColour(row.frame, classes);
        // The mark is cut at the area's sides: that of the first frame, at column 64, covers only
        // 64 and 65 instead of three columns.
        cv::rectangle(picture, cv::Point(std::max(area.x, x - 1), area.y),
                      cv::Point(std::min(area.x + area.width - 1, x + 1), area.y + area.height - 1),
                      colour, cv::FILLED);
    }
}

void drawScoreLine(cv::Mat& picture, const std::vector<std::vector<cv::Point>>& runs)
{
    for (const auto& run : runs) {
        // A single score between two breaks has no segment to draw, so it is shown as a dot.
        if (run.size() == 1)
            cv::circle(picture, run.front(), 1, score_colour, cv::FILLED, cv::LINE_AA);
        else
            cv::polylines(picture, run, false, score_colour, 1, cv::LINE_AA);
    }
}

void drawLabels(cv::Mat& picture, const PlotGeometry& g, const std::vector<PlotLabel>& labels)
{
    for (const auto& label : labels) {
        if (!label.place.shown())
            continue;
        const auto& box = label.place.box;
        int baseline = 0;
        // Only the baseline is wanted here. putText places text by its baseline, while the box
        // also holds the depth below it, so that depth is taken off the box's lower edge.
        cv::getTextSize(label.text, font, small_text, 1, &baseline);
        cv::putText(picture, label.text, {box.x, box.y + box.height - baseline}, font, small_text,
                    label.colour, 1, cv::LINE_AA);
        // The leader runs from under the box's middle to the top of the mark.
        cv::line(picture, {box.x + box.width / 2, box.y + box.height + 1},
                 {label.place.column, g.area.y - 2}, label.colour, 1, cv::LINE_AA);
    }
}

// Seconds as the time axis shows them: "12.5" under a minute, "1:02.5" on.
std::string timeText(double seconds, double step)
{
    char text[32];
    // The step decides the decimals, so that neighbouring labels differ: steps of 5, 0.5 and 0.05
    // give none, one and two.
    const int decimals = step >= 1.0 ? 0 : step >= 0.1 ? 1 : 2;
    if (seconds < 60.0) {
        std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
        return text;
    }
    const long minutes = static_cast<long>(seconds / 60.0 + 1e-9);
    // The width pads the seconds to two digits before the point: 62.5 with one decimal has width 4
    // and gives "1:02.5", and 125 with none has width 2 and gives "2:05".
    std::snprintf(text, sizeof text, "%ld:%0*.*f", minutes, decimals ? decimals + 3 : 2, decimals,
                  seconds - 60.0 * static_cast<double>(minutes));
    return text;
}

void drawTimeAxis(cv::Mat& picture, const Scale& scale)
{
    const auto& g = scale.geometry;
    const auto& area = g.area;
    // Needs a geometry with a frame rate; drawTracePlot calls this only when it has one and the
    // trace has rows.
    const double fps = *g.fps;
    // Frame 1 is at second 0. The conversion comes before the subtraction, so that frame 0 gives
    // -1 and does not wrap round as an unsigned number.
    const double first = static_cast<double>(g.first_frame) - 1.0, last = static_cast<double>(g.last_frame) - 1.0;
    // At least the length of one frame, so that a trace of a single frame still has a span for
    // niceStep.
    const double span = std::max((last - first) / fps, 1.0 / fps);
    const double step = niceStep(span, std::max(2, area.width / 90));
    // A row below the frame numbers, which stand 8 pixels under the area.
    const int y = area.y + area.height + 8 + 2 * 12;
    for (double t = std::ceil(first / fps / step) * step; t * fps <= last + 1e-9; t += step) {
        // Back from seconds to a frame number: at 25 frames a second, 2 seconds is frame 51.
        const int x = scale.column(t * fps + 1.0);
        const std::string label = timeText(t, step);
        int baseline = 0;
        const auto extent = cv::getTextSize(label, font, small_text, 1, &baseline);
        cv::putText(picture, label, {x - extent.width / 2, y + 2}, font, small_text, ink, 1, cv::LINE_AA);
    }
    cv::putText(picture, "time (s)", {6, y + 2}, font, small_text, ink, 1, cv::LINE_AA);
}

// Drawn over the keyframe marks: the score of each keyframe as a dot, and
// every score off the top of the scale as an arrow at the edge with its
// value beside it.
void drawScorePoints(cv::Mat& picture, const Scale& scale, const std::vector<TraceRow>& rows)
{
    for (const auto& row : rows) {
        if (std::isnan(row.score))
            continue;
        // The row is clamped, so a score above the scale gets the area's top row, where the tip of
        // its arrow goes.
        const cv::Point point(scale.column(static_cast<double>(row.frame)), scale.row(row.score));
        if (row.score > scale.geometry.top) {
            const std::vector<cv::Point> arrow = {point + cv::Point(-4, 6), point + cv::Point(4, 6),
                                                  point};
            cv::fillConvexPoly(picture, arrow, score_colour, cv::LINE_AA);
        } else if (row.keyframe) {
            // A slightly larger white disc underneath sets the dot off from the keyframe's mark.
            // Other scores within the scale get no dot, as the line already shows them.
            cv::circle(picture, point, 3, background, cv::FILLED, cv::LINE_AA);
            cv::circle(picture, point, 2, score_colour, cv::FILLED, cv::LINE_AA);
        }
    }
}

// One legend entry: a swatch (a line for the score) and its text; returns
// where the next entry starts.
int legendEntry(cv::Mat& picture, int x, int y, const cv::Scalar& colour, const std::string& text,
                bool line)
{
    if (line)
        cv::line(picture, {x, y - 4}, {x + 18, y - 4}, colour, 2, cv::LINE_AA);
    else {
        cv::rectangle(picture, cv::Point(x, y - 10), cv::Point(x + 18, y), colour, cv::FILLED);
        cv::rectangle(picture, cv::Point(x, y - 10), cv::Point(x + 18, y), grid, 1);
    }
    int baseline = 0;
    const auto extent = cv::getTextSize(text, font, small_text, 1, &baseline);
    cv::putText(picture, text, {x + 24, y}, font, small_text, ink, 1, cv::LINE_AA);
    // The text starts 24 pixels after the swatch's left edge and 16 pixels follow it: a text 80
    // wide moves the next entry on by 120.
    return x + 24 + extent.width + 16;
}

void drawLegend(cv::Mat& picture, const PlotGeometry& g, const std::vector<TraceRow>& rows,
                const boost::optional<KeyframeClasses>& classes)
{
    const int y = legend_baseline;
    int x = g.area.x;
    x = legendEntry(picture, x, y, score_colour, "track score", true);
    x = legendEntry(picture, x, y, band_colour, "accepted band", false);
    x = legendEntry(picture, x, y, filling_colour, "window filling", false);
    if (!classes) {
        legendEntry(picture, x, y, keyframe_colour, "keyframe", false);
        return;
    }
    // The set lists each class once and in ascending order, however many keyframes it has. Only
    // classes of keyframes in this trace get an entry, not all those of the result.
    std::set<std::uint64_t> shown;
    bool unclassed = false;
    for (const auto& row : rows) {
        if (!row.keyframe)
            continue;
        const auto found = classes->find(row.frame);
        if (found == classes->end())
            unclassed = true;
        else
            shown.insert(found->second);
    }
    const int right_end = g.size.width - margin_right;
    for (const auto class_id : shown) {
        const std::string text = "class " + std::to_string(class_id);
        // The width is estimated at 8 pixels a character before anything is drawn: "class 12" asks
        // for 24 + 64 = 88. At the first class beyond the right end, dots stand for the rest, and
        // the grey entry is dropped too.
        if (x + 24 + 8 * static_cast<int>(text.size()) > right_end) {
            cv::putText(picture, "...", {x, y}, font, small_text, ink, 1, cv::LINE_AA);
            return;
        }
        x = legendEntry(picture, x, y, classColour(class_id), text, false);
    }
    if (unclassed && x + 160 <= right_end)
        legendEntry(picture, x, y, unclassed_colour, "keyframe not in the result", false);
}

void drawTitle(cv::Mat& picture, const std::string& title, const std::vector<TraceRow>& rows)
{
    std::size_t keyframes = 0;
    for (const auto& row : rows)
        keyframes += row.keyframe ? 1 : 0;
    const std::string text = title + ":  " + std::to_string(rows.size()) +
                             (rows.size() == 1 ? " frame, " : " frames, ") +
                             std::to_string(keyframes) + (keyframes == 1 ? " keyframe" : " keyframes");
    cv::putText(picture, text, {margin_left, 18}, font, title_text, ink, 1, cv::LINE_AA);
}

} // namespace

// Computes the layout from the size and the vertical scale from the rows. Other functions rely on
// two things it ensures: `top` lies above `bottom`, and frames outside the trace's range do not
// widen the axis.
PlotGeometry plotGeometry(const std::vector<TraceRow>& rows, cv::Size size, const boost::optional<double>& fps)
{
    if (size.width < smallest_plot.width || size.height < smallest_plot.height ||
        size.width > largest_plot.width || size.height > largest_plot.height)
        throw std::invalid_argument(
            "a plot is from " + std::to_string(smallest_plot.width) + "x" +
            std::to_string(smallest_plot.height) + " to " + std::to_string(largest_plot.width) +
            "x" + std::to_string(largest_plot.height) + " pixels");
    PlotGeometry g;
    g.size = size;
    g.fps = fps;
    const int bottom = margin_bottom + (fps ? time_axis_height : 0);
    // At 1200x420 without a frame rate the area is 1200 - 64 - 24 = 1112 wide and 420 - 68 - 46 =
    // 306 high.
    g.area = cv::Rect(margin_left, margin_top, size.width - margin_left - margin_right,
                      size.height - margin_top - bottom);
    // The strip is wider than the area, so labels of the first and last frames can reach out over
    // the side margins.
    g.labels = cv::Rect(edge_room, label_strip_top, size.width - 2 * edge_room, label_strip_height);
    // An empty trace keeps the default ranges, frames 0 to 0 and scores 0 to 1, with which axes
    // and legend can still be drawn.
    if (rows.empty())
        return g;
    g.first_frame = rows.front().frame;
    g.last_frame = rows.back().frame;

    // The scale holds the band and all but the highest scores: a cut scores
    // many times what the frames around it do, and a scale up to the
    // highest cut would squeeze the band, which is what one tunes by, into
    // a thin strip.
    std::vector<double> scores;
    // Both start at zero, so zero is on the scale whatever the scores: the bottom is never above
    // it and the top never below.
    double highest_band = 0.0, lowest = 0.0;
    for (const auto& row : rows) {
        if (std::isfinite(row.score)) {
            scores.push_back(row.score);
            lowest = std::min(lowest, row.score);
        }
        if (row.high && std::isfinite(*row.high))
            highest_band = std::max(highest_band, *row.high);
    }
    double usual = 0.0;
    if (!scores.empty()) {
        std::sort(scores.begin(), scores.end());
        // The score 95 percent of the way up the sorted list: of 101 scores it is number 95
        // counted from 0, which leaves five higher ones out. With 20 scores, 0.95 * 19 = 18.05
        // picks the second highest.
        usual = scores[static_cast<std::size_t>(0.95 * static_cast<double>(scores.size() - 1))];
    }
    g.bottom = lowest;
    // 15 percent of headroom: a band up to 2 and a usual score of 1.5 give a top of 2.3, and a cut
    // scoring 30 is then shown as an arrow.
    g.top = 1.15 * std::max(highest_band, usual);
    // When the finite scores and limits are all zero, top and bottom would meet and Scale::y would
    // divide by zero; the scale becomes 0 to 1 instead.
    if (!(g.top > g.bottom))
        g.top = g.bottom + 1.0;
    return g;
}

double plotColumn(const PlotGeometry& geometry, double frame)
{
    const auto& area = geometry.area;
    // A single frame has no range to divide by and goes in the middle of the area.
    if (geometry.last_frame == geometry.first_frame)
        return area.x + (area.width - 1) / 2.0;
    // The frame is a double so that times between two frames get a place as well. On an area at 64
    // and 1112 wide, frame 301 of 1 to 601 lies at 64 + 300 * 1111 / 600 = 619.5.
    return area.x + (frame - static_cast<double>(geometry.first_frame)) * (area.width - 1) /
                        static_cast<double>(geometry.last_frame - geometry.first_frame);
}

cv::Scalar classColour(std::uint64_t class_id)
{
    // The number alone decides the colour, whatever other classes there are. Ten colours repeat,
    // so classes 3 and 13 look alike.
    return palette[class_id % (sizeof palette / sizeof palette[0])];
}

std::vector<PlotLabel> plotLabels(const std::vector<TraceRow>& rows,
                                  const boost::optional<KeyframeClasses>& classes, const PlotGeometry& geometry)
{
    const Scale scale{geometry};
    std::vector<PlotLabel> labels;
    std::vector<LabelWish> wishes;
    for (const auto& row : rows) {
        const bool above = !std::isnan(row.score) && row.score > geometry.top;
        if (!row.keyframe && !above)
            continue;
        PlotLabel label;
        // A keyframe within the scale reads "120", one above it "120 (35.2)", and another frame
        // above it just "35.2".
        label.text = row.keyframe ? std::to_string(row.frame) : "";
        if (above)
            label.text += (row.keyframe ? " (" : "") + numberText(row.score) + (row.keyframe ? ")" : "");
        label.colour = row.keyframe ? markColour(row.frame, classes) : score_colour;
        int baseline = 0;
        const auto extent = cv::getTextSize(label.text, font, small_text, 1, &baseline);
        // The weights below keep the two groups apart: a keyframe stays above 1.5 even with a very
        // low score, and any other frame stays below 1.5 even with a very high one.
        LabelWish wish;
        wish.column = scale.column(static_cast<double>(row.frame));
        wish.size = cv::Size(extent.width, extent.height + baseline);
        // Keyframes first, then higher scores: atan keeps the order within (-1/2, 1/2).
        wish.weight = (row.keyframe ? 2.0 : 1.0) + (std::isfinite(row.score) ? std::atan(row.score) / M_PI : 0.0);
        // Both lists grow together, so that placed[k] further down belongs to labels[k]. A label
        // without room keeps its entry with an empty box, which drawLabels passes over.
        wishes.push_back(wish);
        labels.push_back(label);
    }
    const auto placed = placeLabels(wishes, geometry.labels, label_gap);
    for (std::size_t k = 0; k < labels.size(); ++k)
        labels[k].place = placed[k];
    return labels;
}

std::vector<std::vector<cv::Point>> scoreLine(const std::vector<TraceRow>& rows, const PlotGeometry& geometry)
{
    const Scale scale{geometry};
    // Starts with one empty run, so that back() is valid from the first row on.
    std::vector<std::vector<cv::Point>> runs(1);
    for (const auto& row : rows) {
        // A NaN score has no place: the line breaks there.
        if (std::isnan(row.score)) {
            // A new run is opened only after one with points, so NaN scores in a row or at the
            // start leave no empty runs: 1, NaN, NaN, 2 gives two runs of one point.
            if (!runs.back().empty())
                runs.emplace_back();
            continue;
        }
        runs.back().push_back({scale.column(static_cast<double>(row.frame)), scale.row(row.score)});
    }
    // An empty trace, or one that ends in NaN, leaves an empty last run, which is dropped so that
    // drawScoreLine gets only runs with points.
    if (runs.back().empty())
        runs.pop_back();
    return runs;
}

cv::Mat drawTracePlot(const std::vector<TraceRow>& rows,
                      const boost::optional<KeyframeClasses>& classes, cv::Size size,
                      const std::string& title, const boost::optional<double>& fps)
{
    // Comes first because it refuses a size outside the limits before the picture's memory is
    // taken.
    const PlotGeometry geometry = plotGeometry(rows, size, fps);
    const Scale scale{geometry};
    cv::Mat picture(size, CV_8UC3, background);
    // From here the order matters: the filled band would hide grid and line if drawn later, the
    // marks go over the line, and the dots and arrows over the marks.
    drawBand(picture, scale, rows);
    drawGridAndAxes(picture, scale);
    if (fps && !rows.empty())
        drawTimeAxis(picture, scale);
    drawScoreLine(picture, scoreLine(rows, geometry));
    drawKeyframes(picture, scale, rows, classes);
    drawScorePoints(picture, scale, rows);
    drawLabels(picture, geometry, plotLabels(rows, classes, geometry));
    drawLegend(picture, geometry, rows, classes);
    drawTitle(picture, title, rows);
    return picture;
}

std::vector<std::uint64_t> mismatchedKeyframes(const std::vector<TraceRow>& rows,
                                               const KeyframeClasses& classes)
{
    // Comparing sets finds differences both ways and returns each frame once, in ascending order:
    // keyframes 10, 20, 30 against a result with 20 and 40 give 10, 30, 40.
    std::set<std::uint64_t> traced;
    for (const auto& row : rows)
        if (row.keyframe)
            traced.insert(row.frame);
    std::set<std::uint64_t> mismatched;
    for (const auto frame : traced)
        if (!classes.count(frame))
            mismatched.insert(frame);
    for (const auto& entry : classes)
        if (!traced.count(entry.first))
            mismatched.insert(entry.first);
    return {mismatched.begin(), mismatched.end()};
}

void writePlot(const cv::Mat& picture, const std::string& path)
{
    io::writeImageFile(picture, path);
}

} // namespace pictures
