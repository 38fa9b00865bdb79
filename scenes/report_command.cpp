// orvane-scenes report: the scenes, their classes and the detector's score
// on one page to look at in a browser.
#include "scenes/report.h"

#include <map>
#include <set>

#include <boost/filesystem/path.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "base/counted.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/output_folder.h"
#include "base/stop_signals.h"
#include "command_line/frame_time.h"
#include "command_line/option_values.h"
#include "formats/report_page.h"
#include "formats/result_csv.h"
#include "pictures/keyframe_trace_file.h"
#include "pictures/trace_plot.h"
#include "scenes/commands.h"
#include "scenes/frame_span.h"
#include "scenes/input_frames.h"
#include "scenes/output_names.h"
#include "scenes/scene_frames.h"
#include "scenes/scene_list.h"
#include "scenes/scene_plan.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace {

// The page and the pictures folder both sit directly in the report's folder. The page's links to
// its pictures are built from the folder name here, so both uses must keep the same value.
const char* const page_name = "index.html";
const char* const pictures_folder = "images";
// Thumbnails share this width in pixels; the height follows from each frame's own shape.
const int thumbnail_width = 160;
// The plot is drawn, measured and turned into fractions with this one size. Another size in one of
// those places would shift the scene marks off the curve.
const cv::Size plot_size{1200, 420};

// The same name is used to write the plot and to recognise one left by an earlier report, so a
// change here leaves old plots behind. The ".png" ending also picks the encoder in
// PagePictures::add.
std::string plotName(const std::string& input_name)
{
    return input_name + "-plot.png";
}

// OpenCV keeps colours as blue, green, red, so the channels are read from index 2 down to 0. The
// scalar (255, 128, 0) gives "#0080ff".
std::string hexColour(const cv::Scalar& bgr)
{
    // Holds "#", six hex digits and the closing zero. That fits as long as each channel lies
    // within 0 to 255; a larger one would take more digits and the text would be cut short.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(bgr[2]), static_cast<unsigned>(bgr[1]),
                  static_cast<unsigned>(bgr[0]));
    return text;
}

// Encodes the picture in memory, in the format the extension names, and returns the file's bytes
// in a string. The name serves the error message alone.
std::string encoded(const cv::Mat& image, const std::string& extension, const std::string& name)
{
    std::vector<unsigned char> bytes;
    // Stays empty for a PNG, which leaves the encoder at its defaults.
    std::vector<int> settings;
    if (extension == ".jpg")
        settings = {cv::IMWRITE_JPEG_QUALITY, 85};
    // The empty test comes first, so a picture without pixels ends in the same OutputProblem as a
    // refused encoding and does not get to the encoder.
    if (image.empty() || !cv::imencode(extension, image, bytes, settings))
        throw base::OutputProblem("cannot encode image \"" + name + "\"");
    return std::string(bytes.begin(), bytes.end());
}

// Scales a frame to the common width and keeps its proportions: 1920 x 1080 becomes 160 x 90. A
// frame narrower than 160 pixels is enlarged.
cv::Mat thumbnail(const cv::Mat& frame)
{
    // The product is taken as a double and rounded. A very flat frame, such as 4000 x 10, would
    // round to height 0, which cv::resize refuses, so the height is held at 1 or more.
    const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(frame.rows) * thumbnail_width /
                                                                  std::max(1, frame.cols))));
    cv::Mat small;
    // Area interpolation averages the source pixels under each target pixel, which avoids the
    // moire patterns of plain sampling when shrinking.
    cv::resize(frame, small, cv::Size(thumbnail_width, height), 0, 0, cv::INTER_AREA);
    return small;
}

// Where a picture goes: a file in the pictures folder, or inside the page.
class PagePictures {
public:
    // Keeps a reference to the file set, not a copy, so the set must outlive this object.
    PagePictures(const ReportOptions& options, base::FileSet& staged)
        : folder(outputPath(options.folder, pictures_folder)), inline_all(options.single_file), staged(staged)
    {
    }

    // Encodes the picture and returns the page's entry for it. The name must hold a dot, as its
    // ending chooses the format; without one, substr throws std::out_of_range.
    formats::ReportPicture add(const cv::Mat& image, const std::string& name, std::uint64_t frame)
    {
        const std::string extension = name.substr(name.rfind('.'));
        const std::string bytes = encoded(image, extension, name);
        formats::ReportPicture picture;
        picture.width = image.cols;
        picture.height = image.rows;
        picture.frame = frame;
        // In a single-file report the encoded bytes go into the page's own text as a data URI, and
        // nothing is staged for the picture.
        if (inline_all) {
            picture.source = formats::dataUri(extension == ".png" ? "image/png" : "image/jpeg", bytes);
        } else {
            staged.write(outputPath(folder, name), bytes);
            // The address is relative to the page, with a plain slash, so the report's folder can
            // be moved as a whole and the page still finds its pictures.
            picture.source = std::string(pictures_folder) + "/" + name;
        }
        return picture;
    }

private:
    std::string folder;
    bool inline_all;
    // Borrowed from the caller, who commits it; pictures written here wait there with the page.
    base::FileSet& staged;
};

// Turns the result's list into a lookup by keyframe number, the form in which the plot and the
// mismatch check take the classes.
pictures::KeyframeClasses keyframeClasses(const std::vector<formats::KeyframeClass>& keyframes)
{
    pictures::KeyframeClasses classes;
    for (const auto& keyframe : keyframes)
        classes[keyframe.keyframe] = keyframe.class_id;
    return classes;
}

// Counts distinct class ids, so gaps in the numbering do not matter: the ids 4, 7, 4 give 2.
std::uint64_t classCount(const std::vector<formats::KeyframeClass>& keyframes)
{
    std::set<std::uint64_t> classes;
    for (const auto& keyframe : keyframes)
        classes.insert(keyframe.class_id);
    return classes.size();
}

// Gathers the figures at the head of the page. The duration and frame rate stay unset when the
// input's times are not known for each frame.
formats::ReportSummary summary(const ReportOptions& options, const InputFrames& frames,
                               const std::vector<formats::KeyframeClass>& keyframes,
                               const std::optional<formats::ReportRun>& run)
{
    formats::ReportSummary summary;
    summary.input = options.input;
    // A caller may give another name to show for the result file; the path that was read stands in
    // when there is none.
    summary.result = options.result_shown.value_or(options.result);
    summary.frames = frames.count;
    // The count is tested as well as the sizes, since an input with no frames and no times has
    // equal sizes but no front() to read.
    if (frames.count > 0 && frames.starts.size() == frames.count) {
        // Runs from the start of the first frame to the end of the last, so a video that begins at
        // 2 s and ends at 12 s lasts 10 s. With 250 frames that makes 25 frames a second.
        const double duration = frames.end - frames.starts.front();
        if (duration > 0) {
            summary.duration = duration;
            // A rate given with the options wins over the measured one, and the flag below records
            // which it was. The test above keeps a zero duration out of this division.
            summary.frame_rate = options.fps ? *options.fps : static_cast<double>(frames.count) / duration;
            summary.frame_rate_given = options.fps.has_value();
        }
    }
    summary.keyframes = keyframes.size();
    summary.classes = classCount(keyframes);
    if (run)
        summary.run = *run;
    return summary;
}

// The plot as orvane-plot draws it, with a time axis at `fps`, and each
// keyframe of the trace that starts a scene marked over it; a keyframe the
// result does not list starts no scene and gets no mark.
formats::ReportPlot detectorPlot(const std::vector<pictures::TraceRow>& rows,
                                 const std::vector<formats::KeyframeClass>& keyframes,
                                 const std::vector<Scene>& scenes, const std::string& title,
                                 const std::string& name, const boost::optional<double>& fps,
                                 PagePictures& pictures)
{
    const cv::Mat picture = pictures::drawTracePlot(rows, keyframeClasses(keyframes), plot_size, title, fps);
    // Must get the same rows, size and rate as the drawing above, or the marks would be computed
    // for a different plot area.
    const auto geometry = pictures::plotGeometry(rows, plot_size, fps);

    // Maps a first frame to its scene's number. Scene 0 has no class and starts at no keyframe, so
    // it is left out.
    std::map<std::uint64_t, std::uint64_t> scene_starting_at;
    for (const auto& scene : scenes)
        if (scene.class_id)
            scene_starting_at[scene.first] = scene.number;
    formats::ReportPlot plot;
    // Frame numbers count from 1, so 0 here goes with a picture that shows no single frame.
    plot.picture = pictures.add(picture, name, 0);
    // The plot area is given as shares of the picture's height, so it holds at whatever size the
    // page shows the picture. A top at row 42 of 420 becomes 0.1.
    plot.area_top = static_cast<double>(geometry.area.y) / plot_size.height;
    plot.area_height = static_cast<double>(geometry.area.height) / plot_size.height;
    for (const auto& row : rows) {
        // A row gets a mark when the trace calls it a keyframe and a scene also starts there;
        // either one alone is skipped.
        const auto scene = scene_starting_at.find(row.frame);
        if (!row.keyframe || scene == scene_starting_at.end())
            continue;
        plot.marks.push_back({row.frame, scene->second,
                              pictures::plotColumn(geometry, static_cast<double>(row.frame)) / plot_size.width});
    }
    return plot;
}

// As orvane-plot warns: a trace of another run plots keyframes the page's
// scenes do not start at.
void warnOfMismatch(const std::vector<pictures::TraceRow>& rows, const std::vector<formats::KeyframeClass>& keyframes,
                    const std::string& trace, const std::string& result)
{
    // Joins the frame numbers into text such as "12, 340". It stays empty when trace and result
    // agree, and then nothing is printed. A disagreement is a warning and does not stop the
    // report.
    std::string frames;
    for (const auto frame : pictures::mismatchedKeyframes(rows, keyframeClasses(keyframes)))
        frames += (frames.empty() ? "" : ", ") + std::to_string(frame);
    if (!frames.empty())
        base::printMessage("Warning: the trace \"" + trace + "\" and \"" + result + "\" disagree on keyframes " +
                           frames + "; are they of the same run?");
}

} // namespace

// Expects three words in the order result, input, report folder; they are read by position, so the
// caller must have made sure they are there.
ReportOptions reportOptions(const command_line::CommandLineWords& words)
{
    ReportOptions options;
    options.result = words.arguments[0];
    options.input = words.arguments[1];
    options.folder = words.arguments[2];
    options.trace = command_line::optionText(words, "trace");
    options.run_report = command_line::optionText(words, "run-report");
    options.fps = command_line::positiveOption(words, "fps");
    // Images per scene: 1 to 99, and 3 when the option is absent.
    options.count = static_cast<std::size_t>(command_line::wholeOption(words, "count", 1, 99).value_or(3));
    options.single_file = words.options.count("single-file") > 0;
    options.range = command_line::frameRangeOption(words);
    return options;
}

namespace {

std::vector<formats::KeyframeClass> readKeyframes(const ReportOptions& options)
{
    return formats::readKeyframeClasses(options.result);
}

// Gives nothing when no trace was asked for, which later leaves the plot off the page. The
// keyframes must already be read, as the trace is compared with them here.
std::optional<std::vector<pictures::TraceRow>> readTrace(const ReportOptions& options,
                                                          const std::vector<formats::KeyframeClass>& keyframes)
{
    if (!options.trace)
        return std::nullopt;
    auto rows = pictures::readKeyframeTrace(*options.trace);
    warnOfMismatch(rows, keyframes, *options.trace, options.result_shown.value_or(options.result));
    return rows;
}

std::optional<formats::ReportRun> readRun(const ReportOptions& options)
{
    if (!options.run_report)
        return std::nullopt;
    auto run = formats::readReportRun(*options.run_report);
    // The path printed on the page can be replaced by the caller; otherwise the one set by the
    // reader stays.
    run.path = options.run_report_shown.value_or(run.path);
    return run;
}

// The report's folder, once the files it is made from are read and the
// input is found to open.
const std::string& checkedFolder(const ReportOptions& options)
{
    // Runs before the folder's name is handed on, so an input that fails the check stops the
    // constructor before the output folder is set up.
    checkInputOpens(options.input);
    return options.folder;
}

} // namespace

// Members initialise in the order the class declares them, whatever the order written here. The
// declaration must therefore keep options first, keyframes before trace, and the inputs before
// output, or a member would be built from one not yet set.
StagedReport::StagedReport(const ReportOptions& asked)
    : options(asked), keyframes(readKeyframes(options)), trace(readTrace(options, keyframes)),
      run(readRun(options)), output(checkedFolder(options)),
      images_output(outputPath(options.folder, pictures_folder)), progress("images")
{
}

// Prepares the whole report in the file set without committing it. The caller commits and then
// calls committed(), which uses the message left in done.
void StagedReport::stage(base::FileSet& staged)
{
    const std::string images_folder = outputPath(options.folder, pictures_folder);
    const std::string input_name = inputName(options.input);
    // Recognises the pictures a report on this input writes, both scene images and plot. It
    // decides which files are cleared or replaced, so files of other inputs in the same folder are
    // left alone.
    const auto ours = [&](const std::string& name) {
        return isImageName(input_name, name) || name == plotName(input_name);
    };
    base::removeLeftoverTemporaries(images_folder, ours);
    base::removeLeftoverTemporaries(options.folder, [](const std::string& name) { return name == page_name; });

    // Goes through the input once to count and time its frames. The callback is also where a stop
    // request takes effect during this pass.
    const InputFrames frames = scanInput(options.input, options.fps, [&](std::size_t read, std::size_t expected) {
        base::throwIfStopRequested();
        progress.counting(read, expected);
    });
    const auto scenes = planScenes(keyframes, spanOfRange(options.range, frames, options.input));
    // One row for each scene in the same order, which lets the loop below use k for both.
    const auto rows = sceneListRows(scenes, frames);

    PagePictures pictures(options, staged);
    std::vector<formats::ReportScene> page_scenes;
    // Rises throughout, because scenes follow one another and the frames picked in each rise too;
    // readWantedFrames depends on that. Scenes 1-10 and 11-20 with three images each give 1, 6,
    // 10, 11, 16, 20, with places 0, 0, 0, 1, 1, 1.
    std::vector<std::size_t> wanted;
    std::vector<std::size_t> scene_of; // for each wanted frame, its scene's place
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        page_scenes.push_back({rows[k], {}});
        for (const std::size_t frame : spreadFrames(scenes[k], options.count)) {
            wanted.push_back(frame);
            scene_of.push_back(k);
        }
    }
    // Counts the images taken so far. It matches each call to its scene because the reader calls
    // once per wanted entry, in list order.
    std::size_t next = 0;
    readWantedFrames(
        options.input, frames, wanted,
        [&](std::size_t frame, const cv::Mat& image) {
            auto& scene = page_scenes[scene_of[next++]];
            // Images are numbered from 1 within their scene, from how many that scene already
            // holds, so the name must be made before the picture is added.
            const std::string name = imageName(input_name, scene.row.scene, scene.images.size() + 1, 2, "jpg");
            scene.images.push_back(pictures.add(thumbnail(image), name, frame));
        },
        [&](std::size_t read) { progress.writing(read, frames.count, next, wanted.size()); });

    formats::ReportColours colours;
    for (const auto& keyframe : keyframes)
        colours[keyframe.class_id] = hexColour(pictures::classColour(keyframe.class_id));
    boost::optional<formats::ReportPlot> page_plot;
    // Worked out before the plot, whose time axis uses the frame rate found here.
    const auto facts = summary(options, frames, keyframes, run);
    if (trace) {
        const std::string title = boost::filesystem::path(*options.trace).filename().string();
        page_plot = detectorPlot(*trace, keyframes, scenes, title, plotName(input_name), facts.frame_rate, pictures);
    }

    const std::string page = outputPath(options.folder, page_name);
    // The text is made last, when the scenes hold their pictures and the plot is drawn.
    staged.write(page, formats::reportPageText(facts, page_scenes, colours, page_plot));
    // The pictures of an earlier report on this input go, and all of them
    // when this page holds its own.
    staged.replaceEarlier(base::filesNamedLike(images_folder, ours));
    // Written now while the counts are at hand, but printed by committed(), so a failed commit
    // does not claim success.
    done = "Wrote \"" + page + "\": " + base::counted(scenes.size(), "scene", "scenes") + ", " +
           base::counted(wanted.size(), "image", "images") +
           (options.single_file ? " inside the page" : " in \"" + images_folder + "\"");
}

// To be called after the file set is committed. The pictures folder is kept just when pictures
// were written to it as files.
void StagedReport::committed()
{
    if (!options.single_file)
        images_output.keep();
    output.keep();
    progress.finish();
    base::printMessage(done);
}

// The order matters: an exception while staging or committing skips committed(), and with it the
// closing message. The file set is declared after the report and so is destroyed before it.
void writeReport(const ReportOptions& options)
{
    StagedReport report(options);
    base::FileSet staged;
    report.stage(staged);
    staged.commit();
    report.committed();
}

void runReport(const command_line::CommandLineWords& words)
{
    writeReport(reportOptions(words));
}

} // namespace scenes
