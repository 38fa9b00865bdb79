#include "pipeline/output_status.h"

#include <map>
#include <set>
#include <mutex>

namespace pipeline {

namespace {

std::mutex status_mutex;
std::map<std::string, bool> last_write_succeeded;
std::set<std::string> expected_files;

} // namespace

void noteOutputWrite(const std::string& file, bool succeeded)
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    last_write_succeeded[file] = succeeded;
}

void noteOutputExpected(const std::string& file)
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    expected_files.insert(file);
}

std::vector<std::string> unattemptedOutputs()
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    std::vector<std::string> unattempted;
    for (const auto& file : expected_files)
        if (last_write_succeeded.count(file) == 0)
            unattempted.push_back(file);
    return unattempted;
}

std::vector<std::string> failedOutputs()
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    std::vector<std::string> failed;
    for (const auto& entry : last_write_succeeded)
        if (!entry.second)
            failed.push_back(entry.first);
    return failed;
}

void resetOutputStatus()
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    last_write_succeeded.clear();
    expected_files.clear();
}

} // namespace pipeline
