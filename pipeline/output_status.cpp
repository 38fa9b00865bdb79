#include "pipeline/output_status.h"

#include <map>
#include <mutex>

namespace pipeline {

namespace {

std::mutex status_mutex;
std::map<std::string, bool> last_write_succeeded;

} // namespace

void noteOutputWrite(const std::string& file, bool succeeded)
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    last_write_succeeded[file] = succeeded;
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
}

} // namespace pipeline
