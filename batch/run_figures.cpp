/*
 * Works out the figures reported for a finished run without decoding a frame. The frame count is
 * pieced together from the run's log and its input, the keyframe and class counts from its result
 * file. Figures travel as text, and an empty string means unknown, so failures to read an input or
 * a result end as empty figures and not as exceptions.
 */
#include "batch/run_figures.h"

#include <regex>
#include <set>
#include <sstream>

#include <boost/filesystem.hpp>

#include "io/frame_folder.h"
#include "io/frame_source.h"
#include "io/result_file.h"
#include "io/video_loader.h"

namespace batch {

namespace {

// The pattern needs one capture group, whose text is returned. A later match replaces an earlier
// one, and no match gives an empty string.
std::string lastMatch(const std::string& log, const std::regex& pattern)
{
    std::string found;
    std::istringstream in(log);
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, pattern))
            found = match[1];
    return found;
}

std::size_t countLines(const std::string& log, const std::string& start)
{
    std::size_t count = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

} // namespace

std::string framesRun(const std::string& log, const std::string& input, bool completed)
{
    if (!completed)
        return lastMatch(log, std::regex("^Error: Run .* after ([0-9]+) frames?"));
    boost::system::error_code ec;
    try {
        if (boost::filesystem::is_directory(input, ec)) {
            const std::size_t files = io::listFrameFiles(input).size();
            // One warning line stands for one skipped file: 120 files and 3 warnings give "117".
            // More warnings than files means the two no longer agree, and the unsigned subtraction
            // would wrap, so the count is left unknown.
            const std::size_t skipped = countLines(log, "Warning: skipping \"");
            return skipped <= files ? std::to_string(files - skipped) : "";
        }
        const std::string ended =
            lastMatch(log, std::regex("^Warning: video .* ended after ([0-9]+) of the [0-9]+ frames"));
        if (!ended.empty())
            return ended;
        const auto video = io::openVideo(input);
        return video->expectedCount() > 0 ? std::to_string(video->expectedCount()) : "";
    } catch (const std::exception&) {
        return "";
    }
}

ResultFigures resultFigures(const std::string& result_file)
{
    std::vector<io::KeyframeClass> rows;
    try {
        rows = io::readKeyframeClasses(result_file);
    } catch (const std::exception&) {
        // Both figures stay empty here, which differs from the "0" and "0" of a readable result
        // without rows.
        return {};
    }
    std::set<std::uint64_t> classes;
    for (const auto& row : rows)
        classes.insert(row.class_id);
    return {std::to_string(rows.size()), std::to_string(classes.size())};
}

} // namespace batch
