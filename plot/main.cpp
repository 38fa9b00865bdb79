// orvane-plot: draws a keyframe trace, the track score over the frames with
// the band the gate accepted and the keyframes, to tune the detector by.
#include <stdexcept>

#include <boost/filesystem/path.hpp>

#include "base/exit_status.h"
#include "base/file_replacement.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/stop_signals.h"
#include "command_line/option_values.h"
#include "command_line/program_usage.h"
#include "formats/result_csv.h"
#include "pictures/keyframe_trace_file.h"
#include "pictures/plot_size.h"
#include "pictures/trace_plot.h"

namespace {

// The option names here are the keys that plotSize and main look up, so a renamed option has to
// change in both places. The default size is also written out in the help text, while plotSize
// takes it from default_plot_size.
const command_line::ProgramUsage usage{
    "orvane-plot",
    "Usage: orvane-plot <trace.csv> <plot.png> [--result <result.csv>] [--size <W>x<H>] [--fps <rate>]",
    "Draws the keyframe trace of an orvane run: the track score, the accepted band, the keyframes.",
    {{"<trace.csv>", "the trace ProcessTracksStage wrote under \"trace_file\""},
     {"<plot.png>", "the image to write"}},
    {{"result", 'r', "<result.csv>", "colour each keyframe by its class in this result"},
     {"size", 0, "<W>x<H>", "the picture's size in pixels (default 1200x420)"},
     {"fps", 0, "<rate>", "frames a second of the input: a time axis under the frames' one"}},
    {"Each keyframe's label (its frame, and its score in brackets when that lies above the scale) "
     "stands above the plot with a line down to its mark; when the row cannot hold them all, the "
     "lowest scores' labels are left out.",
     "A word after \"--\" is an argument even when it starts with \"-\"."}};

cv::Size plotSize(const command_line::CommandLineWords& words)
{
    const auto text = command_line::optionText(words, "size");
    if (!text)
        return pictures::default_plot_size;
    try {
        return pictures::readPlotSize(*text);
    } catch (const std::invalid_argument& wanted) {
        // Turns the reader's complaint into a refusal that names the option and quotes the text
        // given.
        throw command_line::refusedOption("size", wanted.what(), *text);
    }
}

// The classes of a result file, by keyframe.
pictures::KeyframeClasses readClasses(const std::string& result_file)
{
    // Entries are assigned by keyframe, so if the file lists one twice, the later class replaces
    // the earlier.
    pictures::KeyframeClasses classes;
    for (const auto& entry : formats::readKeyframeClasses(result_file))
        classes[entry.keyframe] = entry.class_id;
    return classes;
}

// Joins the frame numbers for a message: 3, 7 and 12 become "3, 7, 12".
std::string framesText(const std::vector<std::uint64_t>& frames)
{
    std::string text;
    for (const auto frame : frames)
        text += (text.empty() ? "" : ", ") + std::to_string(frame);
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    // Comes first, so that stop requests are already watched for while the command line is read.
    base::watchStopSignals();
    cv::Size size;
    boost::optional<double> fps;
    // The size and rate are read in the callback, so a bad value is refused as part of answering
    // the command line, before any file is opened. Both are stored in the variables above, since
    // the drawing further down needs them.
    auto answer = command_line::answerUsage(usage, argc, argv, base::printMessage, 1,
                                            [&](const command_line::CommandLineWords& words) {
                                                size = plotSize(words);
                                                if (const auto rate = command_line::positiveOption(words, "fps"))
                                                    fps = *rate;
                                            });
    // Without words there is nothing to draw, and the status that came with the answer becomes the
    // program's own.
    if (!answer.words)
        return answer.status;
    auto& words = *answer.words;
    const auto& trace_file = words.arguments[0];
    const auto& plot_file = words.arguments[1];
    return base::endOfProgram([&] {
        const auto rows = pictures::readKeyframeTrace(trace_file);
        // Stays none without --result, which differs from a result file that lists no keyframes:
        // that gives an empty set of classes.
        boost::optional<pictures::KeyframeClasses> classes;
        if (words.options.count("result")) {
            const auto result_file = words.options["result"].as<std::string>();
            classes = readClasses(result_file);
            // A disagreement only warns, and the plot is still drawn with the classes as read.
            const auto mismatched = pictures::mismatchedKeyframes(rows, *classes);
            if (!mismatched.empty())
                base::printMessage("Warning: the trace and \"" + result_file +
                                   "\" disagree on keyframes " + framesText(mismatched) +
                                   "; are they of the same run?");
        }
        // Asked before drawing, so that a target that cannot be replaced is reported without the
        // work of making the picture first.
        const std::string obstacle = base::replacementObstacle(plot_file);
        if (!obstacle.empty())
            throw std::runtime_error("cannot write \"" + plot_file + "\": " + obstacle);
        // The title is the file's name without its folders: "runs/a/trace.csv" gives "trace.csv".
        const std::string title = boost::filesystem::path(trace_file).filename().string();
        const auto picture = pictures::drawTracePlot(rows, classes, size, title, fps);
        // The last point at which a stop takes effect before writing: one requested during the
        // drawing leaves writePlot uncalled.
        base::throwIfStopRequested();
        pictures::writePlot(picture, plot_file);
        return base::exit_ok;
    });
}
