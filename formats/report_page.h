#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "formats/scene_list.h"

namespace formats {

// The report page of a result: one HTML file that a browser opens from the
// disk with nothing from elsewhere (its style inline, no script, a content
// security policy that lets it load only its own folder's files and the
// pictures it holds inline), telling the scenes of an input, their classes
// and, with a keyframe trace, the detector's score over the frames.

// A picture on the page: a file name beside the page or a data: URI, and its
// size in pixels.
struct ReportPicture {
    std::string source;
    int width = 0, height = 0;
    std::uint64_t frame = 0; // the frame it shows, for a scene's image
};

struct ReportScene {
    SceneListRow row;
    std::vector<ReportPicture> images; // in frame order
};

// A keyframe on the plot: where its mark lies across the picture, as a
// fraction of the picture's width, and the scene it starts.
struct ReportPlotMark {
    std::uint64_t frame = 0;
    std::uint64_t scene = 0;
    double left = 0;
};

struct ReportPlot {
    ReportPicture picture;
    double area_top = 0, area_height = 1; // the plotting area, fractions of the picture's height
    std::vector<ReportPlotMark> marks;
};

// What the run report of the run that made the result tells of it; the
// fields an older orvane does not write stay empty.
struct ReportRun {
    std::string path;
    std::string pipeline, settings;
    std::vector<std::string> overrides; // --set's STAGE.KEY=VALUE, in order
    double seconds = 0;
    std::string stopped, error;
};

struct ReportSummary {
    std::string input;  // as given on the command line
    std::string result; // the result file's path
    std::uint64_t frames = 0;
    boost::optional<double> duration;   // seconds, when the input has times
    boost::optional<double> frame_rate; // frames a second, given or averaged
    bool frame_rate_given = false;      // from --fps rather than the video's times
    std::uint64_t keyframes = 0;
    std::uint64_t classes = 0;
    boost::optional<ReportRun> run;
};

// The colour of each class as "#rrggbb"; a class without one, and scene 0,
// are drawn grey.
using ReportColours = std::map<std::uint64_t, std::string>;

// The whole page.
std::string reportPageText(const ReportSummary& summary, const std::vector<ReportScene>& scenes,
                           const ReportColours& colours, const boost::optional<ReportPlot>& plot);

// `text` with &, <, >, " and ' written as character references, for text
// and attribute values alike.
std::string htmlEscaped(const std::string& text);

// `bytes` as a data: URI of the media type `type` ("image/jpeg").
std::string dataUri(const std::string& type, const std::string& bytes);

// The anchor of a scene's row, "scene-12".
std::string sceneAnchor(std::uint64_t scene);

// Reads a run report (formats/run_report.h) for the page: its overrides,
// the run's pipeline and settings files (empty in an older report) and how
// it ended. Throws std::runtime_error as readRunReport does.
ReportRun readReportRun(const std::string& path);

} // namespace formats
