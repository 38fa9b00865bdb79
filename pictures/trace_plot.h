#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <opencv2/core.hpp>

#include "pictures/keyframe_trace_file.h"
#include "pictures/plot_labels.h"

namespace pictures {

// The smallest and largest pictures drawn: below the smallest the labels no
// longer fit, above the largest the picture would take too much memory.
const cv::Size smallest_plot{400, 240};
const cv::Size largest_plot{8000, 4000};

// Keyframe number to class number, as a result file gives them.
using KeyframeClasses = std::map<std::uint64_t, std::uint64_t>;

// Where things lie on the picture. The labels of the keyframes (and of the
// scores above the scale) stand in `labels`, a strip above the area, with
// leader lines down to their marks, so that nothing drawn in the area
// crosses them. The first frame of the trace sits on the
// left edge of `area`, the last on its right edge, evenly between; scores
// run from `bottom` at the lower edge to `top` at the upper edge, and a
// score above `top` is drawn at the edge with a mark and its value.
struct PlotGeometry {
    cv::Size size;
    cv::Rect area;
    std::uint64_t first_frame = 0;
    std::uint64_t last_frame = 0;
    double bottom = 0.0;
    double top = 1.0;
    cv::Rect labels;
    // Frames a second, when known: a time axis under the frames' axis,
    // frame n at (n - 1) / fps seconds.
    boost::optional<double> fps;
};

// Where frame `frame` lies across the picture, in pixels from its left edge.
double plotColumn(const PlotGeometry& geometry, double frame);

// Throws std::invalid_argument for a size outside smallest_plot and
// largest_plot.
PlotGeometry plotGeometry(const std::vector<TraceRow>& rows, cv::Size size,
                          const boost::optional<double>& fps = boost::none);

// The label of each keyframe (its frame, and its score when that lies above
// the scale) and of each other score above the scale, placed by
// placeLabels in the geometry's label strip; keyframes are kept before
// other scores, higher scores before lower, when not all fit.
struct PlotLabel {
    std::string text;
    cv::Scalar colour;
    PlacedLabel place;
};
std::vector<PlotLabel> plotLabels(const std::vector<TraceRow>& rows,
                                  const boost::optional<KeyframeClasses>& classes, const PlotGeometry& geometry);

// The score line's runs of points, broken where a score is NaN.
std::vector<std::vector<cv::Point>> scoreLine(const std::vector<TraceRow>& rows, const PlotGeometry& geometry);

// The colour of the keyframe marks of a class, the same for a class in
// every plot; a keyframe the result does not list is drawn grey.
cv::Scalar classColour(std::uint64_t class_id);
extern const cv::Scalar unclassed_colour;
// Without a result every keyframe is drawn in this colour.
extern const cv::Scalar keyframe_colour;

// The score over the frames as a line, the band the gate accepted shaded
// behind it (and the frames on which its window was still filling, without
// a band, in grey), each keyframe a vertical mark three pixels wide centred
// on its frame, over the line, labelled with its number and with its score
// as a dot on it; axes with frame numbers and scores, a title and a legend.
// With `classes`, each mark takes its class's colour; with `fps`, a time
// axis runs under the frames' one.
cv::Mat drawTracePlot(const std::vector<TraceRow>& rows,
                      const boost::optional<KeyframeClasses>& classes, cv::Size size,
                      const std::string& title, const boost::optional<double>& fps = boost::none);

// The keyframes of the trace that the result does not list, and those the
// result lists that are no keyframes of the trace, in frame order.
std::vector<std::uint64_t> mismatchedKeyframes(const std::vector<TraceRow>& rows,
                                               const KeyframeClasses& classes);

// Writes the picture in the image format its extension names, replacing an
// earlier file as one step. Throws std::runtime_error
// "cannot write "<path>": <reason>".
void writePlot(const cv::Mat& picture, const std::string& path);

} // namespace pictures
