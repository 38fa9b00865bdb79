// orvane-scenes detect: from an input to its scenes in one command. orvane
// itself runs the pipeline, as a program of its own, so that the result is
// the one it gives on the same files; the list, clips, images and pictures
// are then made from that result as their own commands make them.
#include "scenes/detect_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <tuple>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>

#include "base/child_program.h"
#include "base/counted.h"
#include "base/file_replacement.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/output_folder.h"
#include "base/stop_signals.h"
#include "base/temporary_files.h"
#include "command_line/frame_time.h"
#include "command_line/option_values.h"
#include "formats/result_csv.h"
#include "formats/run_report.h"
#include "io/frame_source.h"
#include "pictures/contact_sheet.h"
#include "pictures/plot_size.h"
#include "pictures/trace_plot.h"
#include "pipeline/config_files.h"
#include "scenes/built_in_default.h"
#include "scenes/commands.h"
#include "scenes/frame_span.h"
#include "scenes/input_frames.h"
#include "scenes/output_names.h"
#include "scenes/report.h"
#include "scenes/scene_list.h"
#include "scenes/work_progress.h"

namespace scenes {

namespace {

namespace fs = boost::filesystem;

// The stage and key that name the result file and the keyframe trace.
const char* const result_key = "WriteTagsStage.filename";
const char* const trace_key = "ProcessTracksStage.trace_file";
// orvane's own account of the run, in the work folder.
const char* const report_name = "run-report.json";
// The list's first rows printed.
const std::size_t summary_rows = 5;

const Command& command(const std::string& name)
{
    for (const auto& listed : commands())
        if (listed.name == name)
            return listed;
    throw std::logic_error("no command " + name);
}

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read \"" + path + "\"");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string absolute(const std::string& path)
{
    return fs::absolute(path).lexically_normal().string();
}

// A hidden folder of the output folder that orvane runs in, removed with
// all it holds when the command ends.
class WorkFolder {
public:
    WorkFolder(const std::string& output_folder, const std::string& name)
    {
        std::string pattern = (fs::path(output_folder) / ("." + name + ".detect-XXXXXX")).string();
        if (!::mkdtemp(&pattern[0]))
            throw base::OutputProblem("cannot make a folder in \"" + output_folder + "\": " + std::strerror(errno));
        path = absolute(pattern);
        registered = base::RegisteredTemporary(path, base::RegisteredTemporary::Kind::folder);
    }
    ~WorkFolder()
    {
        boost::system::error_code ec;
        fs::remove_all(path, ec);
        registered.forget();
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::string file(const std::string& name) const { return (fs::path(path) / name).string(); }
    std::string path;

private:
    base::RegisteredTemporary registered;
};

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush())
        throw base::OutputProblem("cannot write \"" + path + "\"");
}

std::string findOrvane(const command_line::CommandLineWords& words)
{
    if (const auto named = command_line::optionText(words, "orvane")) {
        const std::string found = base::namedProgram(*named);
        if (found.empty())
            throw command_line::CommandLineProblem("--orvane \"" + *named + "\" is no program that may be run");
        return found;
    }
    std::string beside;
    const std::string found = base::programBeside(base::runningProgram(), "orvane", beside);
    if (found.empty())
        throw std::runtime_error("cannot find orvane beside orvane-scenes (" + beside +
                                 ") nor on PATH; name it with --orvane");
    return found;
}

// An optional output: absent, or where it goes (its default when given
// without a value).
std::optional<std::string> askedOutput(const command_line::CommandLineWords& words, const std::string& name,
                                       const std::string& fallback)
{
    const auto text = command_line::optionText(words, name);
    if (!text)
        return std::nullopt;
    return text->empty() ? fallback : *text;
}

// The options of a command that a message names ("--count"), as detect's
// command line names them ("--images-count").
std::string withDetectNames(const std::string& text, const command_line::ProgramUsage& usage,
                            const std::string& prefix)
{
    std::set<std::string> names;
    for (const auto& option : usage.options)
        names.insert(option.long_name);
    std::string renamed;
    for (std::size_t at = 0; at < text.size();) {
        const auto dashes = text.find("--", at);
        if (dashes == std::string::npos) {
            renamed += text.substr(at);
            break;
        }
        const auto end = std::min(text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", dashes + 2),
                                  text.size());
        const std::string name = text.substr(dashes + 2, end - dashes - 2);
        renamed += text.substr(at, dashes - at) + "--" + (names.count(name) ? prefix + "-" : "") + name;
        at = end;
    }
    return renamed;
}

// A command's reading of the options detect passes on to it, before the
// run, its refusal naming them as detect's command line gives them:
// "--images-count must be ...", not "--count must be ...".
void checkPassedOn(const std::function<void(const command_line::CommandLineWords&)>& check,
                   const command_line::CommandLineWords& words, const command_line::ProgramUsage& usage,
                   const std::string& prefix)
{
    try {
        check(words);
    } catch (const command_line::CommandLineProblem& problem) {
        throw command_line::CommandLineProblem(withDetectNames(problem.what(), usage, prefix));
    }
}

struct Configuration {
    std::string pipeline, settings; // the files orvane runs
    bool built_in_pipeline = false, built_in_settings = false;
    std::string result_name;        // in the folder orvane runs in
    std::string trace_name;         // for --plot and --report
    std::vector<std::string> sets;  // orvane's --set words, ours before the user's
};

// What the last --set of `key` gives it, as orvane takes the last.
std::optional<std::string> setValue(const std::vector<std::string>& sets, const std::string& key)
{
    std::optional<std::string> value;
    for (const auto& set : sets)
        if (set.rfind(key + "=", 0) == 0)
            value = set.substr(key.size() + 1);
    return value;
}

// The files orvane is to run, the built-in ones written into the work
// folder, and where it will write the result and, for a plot or a report,
// the trace.
Configuration configure(const command_line::CommandLineWords& words, const WorkFolder& work,
                        const std::string& name, bool trace)
{
    Configuration config;
    const auto pipeline = command_line::optionText(words, "pipeline");
    const auto settings = command_line::optionText(words, "settings");
    const auto user_sets = command_line::repeatedOptionTexts(words, "set");
    config.built_in_pipeline = !pipeline;
    config.built_in_settings = !settings;
    config.pipeline = pipeline ? absolute(*pipeline) : work.file("pipeline.xml");
    config.settings = settings ? absolute(*settings) : work.file("settings.json");
    if (!pipeline)
        writeFile(config.pipeline, builtInPipeline());
    if (!settings)
        writeFile(config.settings, builtInSettings());

    // orvane itself names what is wrong with a settings file it cannot read.
    boost::property_tree::ptree tree;
    try {
        tree = *pipeline::readSettingsFile(config.settings);
    } catch (const std::exception&) {
    }
    const auto named = [&](const std::string& key) -> std::string {
        if (const auto set = setValue(user_sets, key))
            return *set;
        return tree.get<std::string>(key, "");
    };
    config.result_name = named(result_key);
    if (config.result_name.empty() && !tree.empty())
        throw std::runtime_error("the settings name no result file (" + std::string(result_key) +
                                 "), so there are no keyframes to make scenes of");
    if (trace) {
        config.trace_name = named(trace_key);
        if (config.trace_name.empty()) {
            config.trace_name = name + "-trace.csv";
            config.sets.push_back(std::string(trace_key) + "=" + config.trace_name);
        }
    }
    config.sets.insert(config.sets.end(), user_sets.begin(), user_sets.end());
    return config;
}

std::vector<std::string> orvaneCommand(const command_line::CommandLineWords& words, const std::string& orvane,
                                       const Configuration& config, const std::string& input)
{
    std::vector<std::string> command{orvane, "--pipeline", config.pipeline, "--settings", config.settings,
                                     "--input", absolute(input), "--report", report_name};
    for (const auto& set : config.sets) {
        command.push_back("--set");
        command.push_back(set);
    }
    for (const char* range : {"start", "end"})
        if (const auto value = command_line::optionText(words, range)) {
            command.push_back(std::string("--") + range);
            command.push_back(*value);
        }
    return command;
}

// A built-in file beside the result, unless one of that name says
// otherwise: that is the user's, edited perhaps, and stays. Returns whether
// the file will be the built-in one.
bool stageBuiltIn(base::FileSet& staged, const std::string& path, const std::string& bytes)
{
    boost::system::error_code ec;
    if (fs::exists(path, ec) && readWhole(path) != bytes) {
        base::printMessage("Note: \"" + path + "\" differs from the built-in default and was left as it is");
        return false;
    }
    staged.write(path, bytes);
    return true;
}

// What else orvane wrote in its folder, such as the traces the settings
// name, goes to the output folder under its own name.
void stageOtherFiles(base::FileSet& staged, const WorkFolder& work, const Configuration& config,
                     const std::string& output_folder)
{
    const std::vector<std::string> ours{fs::path(config.pipeline).filename().string(),
                                        fs::path(config.settings).filename().string(), "pipeline.xml",
                                        "settings.json", report_name, config.result_name};
    for (fs::directory_iterator it(work.path), end; it != end; ++it) {
        const std::string file = it->path().filename().string();
        boost::system::error_code ec;
        if (!fs::is_regular_file(it->path(), ec) || std::find(ours.begin(), ours.end(), file) != ours.end() ||
            !base::finalNameOfTemporary(file).empty() || file[0] == '.')
            continue;
        staged.write(outputPath(output_folder, file), readWhole(it->path().string()));
    }
}

void drawSheet(const std::string& result, const std::string& input, const std::string& sheet,
               const pictures::SheetLayout& layout)
{
    const auto entries = pictures::readKeyframeClasses(result);
    auto frames = io::openFrameSource(input);
    pictures::writeContactSheet(entries, *frames, sheet, layout);
    base::printMessage("Wrote the contact sheet \"" + sheet + "\"");
}

void drawPlot(const std::vector<formats::KeyframeClass>& keyframes, const std::string& trace, cv::Size size,
              const boost::optional<double>& fps, const std::string& plot)
{
    const auto rows = pictures::readKeyframeTrace(trace);
    pictures::KeyframeClasses classes;
    for (const auto& entry : keyframes)
        classes[entry.keyframe] = entry.class_id;
    const std::string title = fs::path(trace).filename().string();
    const auto picture = pictures::drawTracePlot(rows, classes, size, title, fps);
    base::throwIfStopRequested();
    pictures::writePlot(picture, plot);
    base::printMessage("Wrote the trace plot \"" + plot + "\"");
}

void printSummary(const std::string& result, const std::string& list, const std::vector<Scene>& scenes,
                  const std::vector<formats::KeyframeClass>& keyframes, const InputFrames& frames)
{
    std::set<std::uint64_t> classes;
    for (const auto& entry : keyframes)
        classes.insert(entry.class_id);
    base::printMessage("Wrote \"" + result + "\" (" + base::counted(keyframes.size(), "keyframe", "keyframes") +
                       ", " + base::counted(classes.size(), "class", "classes") + ") and \"" + list + "\" (" +
                       base::counted(scenes.size(), "scene", "scenes") + "):");
    const std::vector<Scene> first(scenes.begin(), scenes.begin() + std::min(scenes.size(), summary_rows));
    const std::string text = sceneList(first, frames, ListFormat::csv);
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        base::printMessage(text.substr(start, end - start));
        start = end + 1;
    }
    if (scenes.size() > first.size())
        base::printMessage("... " + base::counted(scenes.size() - first.size(), "scene", "scenes") + " more");
}

// The frames orvane ran, as its report tells them: an --end past the
// input's end ran up to its last frame.
FrameSpan ranSpan(const base::FrameRange& range, const std::string& report, const InputFrames& frames,
                  const std::string& input)
{
    if (!range.whole()) {
        const auto run = formats::readRunReport(report);
        // Held to the frames the list's own pass found.
        if (run.first_frame && run.last_frame && *run.first_frame <= frames.count)
            return FrameSpan{static_cast<std::size_t>(*run.first_frame),
                             std::min(static_cast<std::size_t>(*run.last_frame), frames.count), false};
    }
    return spanOfRange(range, frames, input);
}

// The range as split, images and report take it: the frame numbers orvane
// ran, none for the whole input.
base::FrameRange numberedRange(const FrameSpan& span)
{
    base::FrameRange range;
    if (!span.whole) {
        range.start = base::FramePlace{span.first, std::nullopt, std::to_string(span.first)};
        range.end = base::FramePlace{span.last, std::nullopt, std::to_string(span.last)};
    }
    return range;
}

void passRange(command_line::CommandLineWords& words, const FrameSpan& span)
{
    const auto range = numberedRange(span);
    namespace po = boost::program_options;
    for (const auto& [name, place] : {std::pair{"start", range.start}, std::pair{"end", range.end}})
        if (place)
            words.options.insert({name, po::variable_value(boost::any(place->text), false)});
}

// What a detect command line asks for, every option read and checked
// before the run, which may be long.
struct DetectRequest {
    std::string input, name, output_folder, orvane;
    bool json = false;
    std::optional<double> fps;
    base::FrameRange range;
    std::optional<std::string> split_folder, images_folder, report_folder, sheet_file, plot_file;
    cv::Size plot_size = pictures::default_plot_size;
    boost::optional<double> plot_fps;
    pictures::SheetLayout sheet_layout;
    command_line::CommandLineWords split_words, images_words;
    ReportOptions report;
};

DetectRequest readRequest(const command_line::CommandLineWords& words)
{
    DetectRequest asked;
    asked.input = words.arguments[0];
    asked.name = inputName(asked.input);
    asked.output_folder = command_line::optionText(words, "output-dir").value_or(".");
    asked.json = command_line::choiceOption(words, "format", {"csv", "json"}, "csv") == "json";
    asked.fps = command_line::positiveOption(words, "fps");
    asked.range = command_line::frameRangeOption(words);
    asked.split_folder = askedOutput(words, "split", asked.output_folder);
    asked.images_folder = askedOutput(words, "images", asked.output_folder);
    asked.report_folder = askedOutput(words, "report", outputPath(asked.output_folder, asked.name + "-report"));
    asked.sheet_file = askedOutput(words, "sheet", outputPath(asked.output_folder, asked.name + "-sheet.png"));
    asked.plot_file = askedOutput(words, "plot", outputPath(asked.output_folder, asked.name + "-plot.png"));
    if (const auto size = command_line::optionText(words, "plot-size")) {
        try {
            asked.plot_size = pictures::readPlotSize(*size);
        } catch (const std::invalid_argument& wanted) {
            throw command_line::refusedOption("plot-size", wanted.what(), *size);
        }
    }
    if (const auto rate = command_line::positiveOption(words, "plot-fps"))
        asked.plot_fps = *rate;
    asked.sheet_layout.columns = static_cast<int>(
        command_line::wholeOption(words, "sheet-columns", 1, pictures::most_sheet_columns)
            .value_or(asked.sheet_layout.columns));
    asked.orvane = findOrvane(words);
    // The result's place is known once orvane has written it.
    if (asked.split_folder) {
        asked.split_words = passedOnWords(words, command("split").usage, "split", {"", asked.input, *asked.split_folder});
        checkPassedOn(checkSplitOptions, asked.split_words, command("split").usage, "split");
        if (isFrameFolder(asked.input))
            throw std::runtime_error("--split needs a video file, and \"" + asked.input + "\" is a folder");
    }
    if (asked.images_folder) {
        asked.images_words =
            passedOnWords(words, command("images").usage, "images", {"", asked.input, *asked.images_folder});
        checkPassedOn(checkImagesOptions, asked.images_words, command("images").usage, "images");
    }
    if (asked.report_folder) {
        const auto& usage = command("report").usage;
        auto report_words = passedOnWords(words, usage, "report", {"", asked.input, *asked.report_folder});
        checkPassedOn([&](const auto& passed) { asked.report = reportOptions(passed); }, report_words, usage,
                      "report");
        asked.report.fps = asked.fps;
    }
    if (asked.fps && !isFrameFolder(asked.input))
        throw std::runtime_error("--fps is for a folder of frames: the times of video \"" + asked.input +
                                 "\" come from the video itself");
    // A picture's own folder must be there already; the output folder is
    // made for the run.
    for (const auto& file : {asked.sheet_file, asked.plot_file}) {
        if (!file || fs::path(*file).parent_path() == fs::path(asked.output_folder))
            continue;
        const std::string obstacle = base::replacementObstacle(*file);
        if (!obstacle.empty())
            throw base::OutputProblem("cannot write \"" + *file + "\": " + obstacle);
    }
    return asked;
}

} // namespace

void runDetect(const command_line::CommandLineWords& words)
{
    const DetectRequest asked = readRequest(words);
    const std::string &input = asked.input, &name = asked.name, &output_folder = asked.output_folder;
    base::OutputFolder output(output_folder);
    const WorkFolder work(output_folder, name);
    const Configuration config =
        configure(words, work, name, asked.plot_file.has_value() || asked.report_folder.has_value());
    base::throwIfStopRequested();
    const int status = base::runPassingThrough(orvaneCommand(words, asked.orvane, config, input), work.path);
    if (status < 0)
        throw std::runtime_error("cannot run \"" + asked.orvane + "\": " + std::strerror(errno));
    if (status != 0)
        throw EndedWithStatus(status);
    base::throwIfStopRequested();

    const std::string result = work.file(config.result_name);
    boost::system::error_code ec;
    if (!fs::is_regular_file(result, ec)) {
        // A WriteTagsStage writes at keyframes only: an input (or a range)
        // without one leaves no file, and is one scene with no class.
        if (!formats::readRunReport(work.file(report_name)).classes)
            throw std::runtime_error("orvane wrote no result file \"" + config.result_name +
                                     "\": the pipeline holds no WriteTagsStage to write one");
        writeFile(result, formats::resultCsvText({}));
        base::printMessage("No keyframe in \"" + input + "\": one scene, with no class");
    }
    const auto keyframes = formats::readKeyframeClasses(result);
    // The list's pass over the input, on the status line as split's first
    // pass is; the line goes once the pass is done.
    WorkProgress progress("scenes");
    const InputFrames frames = scanInput(input, asked.fps, [&](std::size_t read, std::size_t expected) {
        base::throwIfStopRequested();
        progress.counting(read, expected);
    });
    const FrameSpan span = ranSpan(asked.range, work.file(report_name), frames, input);
    const auto scenes = planScenes(keyframes, span);

    // Made before the set, so that a failed run removes the set's files
    // before the report's folders.
    std::optional<StagedReport> report;
    base::FileSet staged;
    const std::string result_file = outputPath(output_folder, name + ".csv");
    const std::string list_file = outputPath(output_folder, name + (asked.json ? "-scenes.json" : "-scenes.csv"));
    staged.write(result_file, readWhole(result));
    staged.write(list_file, sceneList(scenes, frames, asked.json ? ListFormat::json : ListFormat::csv));
    // The run's files as the user knows them, for the run report kept.
    std::string pipeline_file = command_line::optionText(words, "pipeline").value_or("");
    std::string settings_file = command_line::optionText(words, "settings").value_or("");
    for (auto [built_in, file, suffix, bytes] :
         {std::tuple{config.built_in_pipeline, &pipeline_file, ".pipeline.xml", builtInPipeline()},
          std::tuple{config.built_in_settings, &settings_file, ".settings.json", builtInSettings()}}) {
        const std::string beside = outputPath(output_folder, name + suffix);
        if (built_in && stageBuiltIn(staged, beside, bytes))
            *file = beside;
    }
    stageOtherFiles(staged, work, config, output_folder);

    // Each made as its own command makes it, from the result in the work
    // folder; the result itself comes last, once everything else is done.
    for (const auto& [folder, command_name, passed] :
         {std::tuple{asked.split_folder, "split", asked.split_words},
          std::tuple{asked.images_folder, "images", asked.images_words}}) {
        if (!folder)
            continue;
        auto command_words = passed;
        command_words.arguments[0] = result;
        passRange(command_words, span);
        command(command_name).run(command_words);
    }
    if (asked.sheet_file)
        drawSheet(result, input, *asked.sheet_file, asked.sheet_layout);
    if (asked.plot_file)
        drawPlot(keyframes, work.file(config.trace_name), asked.plot_size, asked.plot_fps, *asked.plot_file);
    if (asked.report_folder) {
        // The page names the files as they will be once in place.
        auto told = formats::readRunReport(work.file(report_name));
        told.input = input;
        told.pipeline = pipeline_file;
        told.settings = settings_file;
        writeFile(work.file(report_name), formats::runReportText(told));
        ReportOptions options = asked.report;
        options.range = numberedRange(span);
        options.result = result;
        options.result_shown = result_file;
        options.trace = work.file(config.trace_name);
        options.run_report = work.file(report_name);
        options.run_report_shown = outputPath(output_folder, name + "-run-report.json");
        staged.write(*options.run_report_shown, readWhole(*options.run_report));
        report.emplace(options);
        report->stage(staged);
    }

    base::throwIfStopRequested();
    staged.commit();
    output.keep();
    if (report)
        report->committed();
    printSummary(result_file, list_file, scenes, keyframes, frames);
}

} // namespace scenes
