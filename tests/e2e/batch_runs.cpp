/*
 * Starts the batch and single-run programs for the end-to-end tests and reads back what they leave
 * on disk. Both kinds of run go through runOrvane, which takes the program and working directory
 * from RunOptions. The readers turn the summary, the status record and file times into plain
 * values a test can compare. Two more helpers watch a run in progress, by polling a condition and
 * by searching /proc.
 */
#include "batch_runs.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "formats/batch_summary.h"

namespace e2e {

// The options come by value, so setting the program here leaves the caller's copy alone.
RunResult runBatch(const std::vector<std::string>& arguments, RunOptions options)
{
    options.program = ORVANE_BATCH_BINARY;
    return runOrvane(arguments, options);
}

std::vector<std::string> exampleFiles()
{
    return {"--pipeline", ORVANE_EXAMPLES "/feature-classes.xml", "--settings",
            ORVANE_EXAMPLES "/feature-classes.json"};
}

std::vector<std::vector<std::string>> summaryRows(const std::string& output_folder)
{
    std::vector<std::vector<std::string>> rows;
    // A summary that cannot be read marks the test as failed but does not end it; the caller then
    // gets no rows and should check the size before indexing.
    try {
        for (const auto& row : formats::readSummaryCsv(output_folder + "/summary.csv"))
            rows.push_back({row.input, row.status, row.exit_code, row.frames, row.keyframes, row.classes,
                            row.seconds, row.folder});
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    return rows;
}

std::vector<std::string> summaryWithoutSeconds(const std::string& output_folder)
{
    std::vector<std::string> rows;
    for (const auto& fields : summaryRows(output_folder)) {
        std::string row;
        // The first six fields end at classes, so the folder is dropped along with the seconds,
        // which differ from run to run.
        for (std::size_t k = 0; k < std::min<std::size_t>(fields.size(), 6); ++k)
            row += (k ? "," : "") + fields[k];
        rows.push_back(row);
    }
    return rows;
}

std::string plainResult(const std::string& input)
{
    TempDir run_folder;
    RunOptions options;
    options.working_directory = run_folder.path().string();
    const auto plain = runOrvane({"--pipeline", ORVANE_EXAMPLES "/feature-classes.xml", "--settings",
                                  ORVANE_EXAMPLES "/feature-classes.json", "--input", input},
                                 options);
    EXPECT_EQ(plain.status, 0) << plain.out;
    // The text is read before run_folder goes out of scope.
    return readFile(run_folder.file("feature-classes.csv"));
}

bool waitFor(const std::function<bool()>& ready, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is asked before the clock, so it is tried at least once, and once more after
    // the last sleep.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int orvaneRunningIn(const std::string& folder)
{
    namespace fs = boost::filesystem;
    for (fs::directory_iterator it("/proc"), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end during the search or keep its links unreadable; with ec that gives an
        // empty path, which does not match, instead of an exception.
        boost::system::error_code ec;
        if (fs::read_symlink(it->path() / "exe", ec) == fs::path(ORVANE_BINARY) &&
            fs::read_symlink(it->path() / "cwd", ec) == fs::path(folder))
            return std::stoi(name);
    }
    return 0;
}

std::string statusField(const std::string& input_folder, const std::string& field)
{
    for (const auto& line : lines(readFile(input_folder + "/status")))
        if (line.rfind(field + ": ", 0) == 0)
            return line.substr(field.size() + 2);
    return "";
}

long long modifiedNs(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return -1;
    // Nanoseconds show a rewrite within the same second.
    return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
}

} // namespace e2e
