/*
 * Turns the command line's options into a BatchPlan: absolute paths, the programs to run, one
 * output folder for each input and a digest of what all runs share. makePlan drives the rest, in
 * an order that matters: paths and overrides first, then the result's name, the inputs and their
 * folders, the checks, the digest, and the output folder last. What a batch must remember about an
 * input's folder lies on disk in a small record, which takenNames reads back so that a later batch
 * finds the same folder again. Problems are thrown as BatchError, or as BatchProblems when the
 * checks find several at once.
 */
#include "batch/batch_plan.h"

#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>

#include "batch/batch_checks.h"
#include "batch/digest.h"
#include "io/frame_folder.h"
#include "formats/text_lines.h"
#include "pipeline/config_files.h"
#include "base/child_program.h"
#include "base/file_replacement.h"
#include "pipeline/nesting_depth.h"

namespace batch {

namespace fs = boost::filesystem;

namespace {

const char* const batch_files_name = ".orvane-batch";
const char* const summary_name = "summary.csv";
// In each input's folder: the input whose runs it holds.
const char* const input_record_name = "input";
// The stage that writes the result, and its key naming the file.
const char* const result_stage = "WriteTagsStage";
const char* const result_key = "filename";

std::string absolute(const std::string& path)
{
    // Without a trailing separator, so that "clips/" and "clips" name one folder.
    std::string trimmed = path;
    // The loop stops at one character, so the root folder "/" keeps its name.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // Normalising works on the text alone: "/data/./clips" becomes "/data/clips" without a look at
    // the disk, so links are not resolved.
    return fs::absolute(trimmed).lexically_normal().string();
}

std::string readWhole(const std::string& path, const std::string& what)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BatchError("cannot read " + what + " \"" + path + "\"");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string thisProgram()
{
    const std::string self = base::runningProgram();
    if (self.empty())
        throw BatchError("cannot tell where orvane-batch itself is (/proc/self/exe)");
    return self;
}

std::string findOrvane(const std::string& named, const std::string& batch_program)
{
    if (!named.empty()) {
        const std::string found = base::namedProgram(named);
        // A program that was named but cannot be run is an error; there is no falling back to the
        // one beside orvane-batch.
        if (found.empty())
            throw BatchError("--orvane \"" + named + "\" is no program that may be run");
        return found;
    }
    std::string beside;
    const std::string found = base::programBeside(batch_program, "orvane", beside);
    if (found.empty())
        throw BatchError("cannot find orvane beside orvane-batch (" + beside +
                         ") nor on PATH; name it with --orvane");
    return found;
}

// The result file's name, relative to the folder each run works in. A name
// that leads elsewhere would have every input write the same file.
std::string resultName(const std::string& pipeline_file, const std::string& settings_file,
                       const std::vector<pipeline::SettingOverride>& overrides)
{
    std::vector<pipeline::XmlElement> elements;
    try {
        pipeline::readPipelineFileAndElements(pipeline_file, elements);
    } catch (const std::exception& error) {
        throw BatchError(error.what());
    }
    // The result's name matters when the pipeline has the writing stage and the settings,
    // overrides included, give that stage its key. If either is missing, the name is empty.
    bool writes = false;
    for (const auto& element : elements)
        writes = writes || element.name == result_stage;
    std::shared_ptr<boost::property_tree::ptree> settings;
    try {
        settings = pipeline::readSettingsFile(settings_file);
        pipeline::applySettingOverrides(*settings, overrides);
    } catch (const std::exception& error) {
        throw BatchError("settings file \"" + settings_file + "\": " + error.what());
    }
    const auto name = settings->get_optional<std::string>(std::string(result_stage) + "." + result_key);
    if (!writes || !name)
        return "";
    const fs::path path(*name);
    // Every part is looked at before the path is normalised, so "tags/../a.csv" is refused too,
    // although it would end up inside the run's folder.
    bool climbs = false;
    for (const auto& part : path)
        climbs = climbs || part == "..";
    if (path.is_absolute() || climbs || name->empty()) {
        const std::string problem = "member \"" + std::string(result_stage) + "\", key \"" + result_key +
                                    "\": \"" + *name +
                                    "\" must be a name inside the run's folder, or every input would write "
                                    "the same file";
        // The message points to where the value came from: the override when one set this key,
        // else the settings file.
        if (const auto* setting = pipeline::overrideOf(overrides, result_stage, result_key))
            throw BatchError(pipeline::SettingOverrideError(*setting, problem).what());
        throw BatchError("settings file \"" + settings_file + "\": " + problem);
    }
    return path.lexically_normal().string();
}

std::string statFingerprint(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "unreadable";
    return std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

} // namespace

std::string batchFilesFolder(const std::string& output_folder)
{
    return (fs::path(output_folder) / batch_files_name).string();
}

std::string inputListFile(const std::string& output_folder)
{
    return (fs::path(batchFilesFolder(output_folder)) / "inputs.list").string();
}

std::string fingerprintFile(const std::string& output_folder)
{
    return (fs::path(batchFilesFolder(output_folder)) / "fingerprints").string();
}

std::string summaryFile(const std::string& output_folder)
{
    return (fs::path(output_folder) / summary_name).string();
}

// The base class is initialised first, so what() gets its copy of the first line before the vector
// is moved into the member.
BatchProblems::BatchProblems(std::vector<std::string> lines)
    : BatchError(lines.empty() ? "" : lines.front()), problems(std::move(lines))
{
}

std::vector<ListedInput> readInputList(const std::string& file)
{
    formats::TextLines in(file);
    if (!in.opened())
        throw BatchError("cannot read the list \"" + file + "\"");
    std::vector<ListedInput> inputs;
    for (std::string line; in.next(line);) {
        // Spaces around a name are what editors and pasting leave, not part
        // of it; a name that does hold them goes on the command line.
        const auto first = line.find_first_not_of(" \t");
        // A "#" starts a comment line even after leading blanks, but further on in a name it is an
        // ordinary character.
        if (first == std::string::npos || line[first] == '#')
            continue;
        const auto last = line.find_last_not_of(" \t");
        // For two spaces, "a b.mp4" and a tab, first is 2 and last is 8, so 7 characters are kept,
        // the inner space among them.
        inputs.push_back({line.substr(first, last + 1 - first), in.number()});
    }
    if (in.failed())
        throw BatchError("cannot read the list \"" + file + "\"");
    return inputs;
}

boost::optional<std::string> folderInput(const std::string& input_folder)
{
    std::ifstream in((fs::path(input_folder) / input_record_name).string(), std::ios::binary);
    std::string path;
    // A missing record, an unreadable one and one with an empty first line all count as no record.
    if (!in || !std::getline(in, path) || path.empty())
        return boost::none;
    return path;
}

void recordFolderInput(const std::string& input_folder, const std::string& input_path)
{
    // An absent record equals no path and so gets written; one that already names this input is
    // left untouched.
    if (folderInput(input_folder) == input_path)
        return;
    const std::string file = (fs::path(input_folder) / input_record_name).string();
    const std::string reason = base::replaceFileContent(file, input_path + "\n");
    if (!reason.empty())
        throw BatchError("cannot write \"" + file + "\": " + reason);
}

TakenNames takenNames(const std::string& output_folder)
{
    // An output folder that does not exist yet sets the error code, and the map stays empty. An
    // empty value marks a name held by something other than a folder, which matches no input. A
    // folder without a record is left out, so its name may be given to an input.
    TakenNames taken;
    boost::system::error_code ec;
    for (fs::directory_iterator it(output_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!fs::is_directory(it->path(), ec))
            taken[name] = "";
        else if (const auto input = folderInput(it->path().string()))
            taken[name] = *input;
    }
    return taken;
}

std::vector<std::string> folderNames(const std::vector<std::string>& absolute_inputs, const TakenNames& taken)
{
    // The batch's own names count as given from the start: an input called "summary.csv" gets the
    // folder "summary.csv-2".
    std::set<std::string> given{batch_files_name, summary_name};
    std::vector<std::string> names;
    for (const auto& input : absolute_inputs) {
        std::string base = fs::path(input).filename().string();
        // The root folder has no name to use, and "." or ".." would lead to the output folder
        // itself or to its parent.
        if (base.empty() || base == "/" || base == "." || base == "..")
            base = "input";
        // The first copy has the plain name: "/a/x.mp4" and "/b/x.mp4" in a new batch get "x.mp4"
        // and "x.mp4-2". When a later batch has "/b/x.mp4" alone, the records make it pass over
        // "x.mp4", held by the other input, and take "x.mp4-2" again.
        auto candidate = [&](int copy) { return copy == 1 ? base : base + "-" + std::to_string(copy); };
        // The input's own folder from an earlier batch, among the names
        // in a row that something holds already.
        std::string name;
        for (int copy = 1; name.empty(); ++copy) {
            const auto holder = taken.find(candidate(copy));
            if (holder == taken.end())
                break;
            // An input listed twice does not get one folder twice: the second time its name is
            // among those given, and it moves on to another.
            if (holder->second == input && !given.count(holder->first))
                name = holder->first;
        }
        // Else the first name that neither this batch nor another input holds.
        for (int copy = 1; name.empty(); ++copy)
            if (!given.count(candidate(copy)) && !taken.count(candidate(copy)))
                name = candidate(copy);
        given.insert(name);
        // The names keep the order of the inputs; makePlan pairs the two lists by index.
        names.push_back(name);
    }
    return names;
}

std::string inputFingerprint(const BatchPlan& plan, const BatchInput& input)
{
    Digest digest;
    // The run digest goes in first, so a change to what all runs share changes the fingerprint of
    // every input. It must be set by now, which makePlan does near its end.
    digest.field(plan.run_digest).field(input.path);
    boost::system::error_code ec;
    if (fs::is_directory(input.path, ec)) {
        try {
            // Both name and state of each frame file count, so a frame that is added, removed,
            // renamed or rewritten changes the fingerprint.
            for (const auto& file : io::listFrameFiles(input.path))
                digest.field(fs::path(file).filename().string()).field(statFingerprint(file));
        } catch (const std::exception&) {
            // A folder that cannot be listed gets a fixed mark rather than an exception, so it
            // does not keep the other inputs from being fingerprinted.
            digest.field("unlisted");
        }
    } else {
        digest.field(statFingerprint(input.path));
    }
    return digest.hex();
}

BatchPlan makePlan(const BatchOptions& options, const pipeline::StageRegistry& registry)
{
    BatchPlan plan;
    plan.pipeline_file = absolute(options.pipeline_file);
    plan.settings_file = absolute(options.settings_file);
    plan.settings_overrides = pipeline::parseSettingOverrides(options.settings_overrides);
    plan.output_folder = absolute(options.output_folder);
    plan.batch_program = thisProgram();
    plan.orvane_program = findOrvane(options.orvane_program, plan.batch_program);
    plan.result_name = resultName(plan.pipeline_file, plan.settings_file, plan.settings_overrides);

    std::vector<std::string> given, origins;
    if (!options.list_file.empty())
        for (const auto& listed : readInputList(options.list_file)) {
            given.push_back(listed.name);
            origins.push_back("line " + std::to_string(listed.line) + " of the list \"" + options.list_file + "\"");
        }
    given.insert(given.end(), options.inputs.begin(), options.inputs.end());
    // Only the entries added here get this text: with 3 names from the list and 2 from the command
    // line, origins grows from 3 to 5 and the first 3 keep their line numbers. This relies on the
    // list's names coming first.
    origins.resize(given.size(), "on the command line");
    if (given.empty())
        throw BatchError("the list \"" + options.list_file + "\" names no input");
    std::vector<std::string> paths;
    for (const auto& input : given) {
        // Such a name can come only from the command line, as readInputList skips blank lines.
        if (input.find_first_not_of(" \t") == std::string::npos)
            throw BatchError("an input's name is blank");
        // The record in an input's folder is read back as one line, so a name with a break in it
        // would come back cut short and never match its input again.
        if (input.find('\n') != std::string::npos)
            throw BatchError("an input's name holds a line break: \"" + input + "\"");
        paths.push_back(absolute(input));
    }
    const auto names = folderNames(paths, takenNames(plan.output_folder));
    for (std::size_t k = 0; k < given.size(); ++k)
        plan.inputs.push_back({given[k], origins[k], paths[k], names[k],
                               (fs::path(plan.output_folder) / names[k]).string()});
    // A single task, numbered from 0, skips the checks, which look at every input and would
    // otherwise be repeated in each task.
    if (options.task < 0) {
        const auto problems = batchProblems(plan, registry);
        if (!problems.empty())
            throw BatchProblems(problems);
    }

    // These are the things all runs have in common; the inputs' own paths and states are added in
    // inputFingerprint.
    Digest run_digest;
    run_digest.field(readWhole(plan.pipeline_file, "pipeline file"))
        .field(readWhole(plan.settings_file, "settings file"))
        .field(fileDigest(plan.orvane_program));
    // Only when given, so that a batch without them keeps the digest it had.
    for (const auto& setting : plan.settings_overrides)
        run_digest.field("--set").field(setting.text);
    plan.run_digest = run_digest.hex();

    boost::system::error_code ec;
    // Made only now, so that a batch refused by one of the steps above leaves no new output folder
    // behind. The call makes the output folder and the folder for the batch's own files in it, and
    // accepts both when they exist.
    fs::create_directories(batchFilesFolder(plan.output_folder), ec);
    if (ec)
        throw BatchError("cannot make the output folder \"" + plan.output_folder + "\": " + ec.message());
    return plan;
}

} // namespace batch
