/*
 * Keeps a mutex-guarded ledger of result files: which are expected, how the latest write of each
 * went, and how many writes are still running. A writer raises the count, notes its outcome, then
 * lowers the count. The queries sleep on the condition variable until the count is zero, so they
 * see what every begun write noted.
 */
#include "pipeline/output_status.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace pipeline {

namespace {

std::mutex status_mutex;
std::map<std::string, bool> last_write_succeeded;
std::set<std::string> expected_files;
std::size_t writes_in_flight = 0;
std::condition_variable writes_ended;

} // namespace

void beginOutputWrite()
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    ++writes_in_flight;
}

void endOutputWrite()
{
    {
        const std::lock_guard<std::mutex> lock(status_mutex);
        // The count is unsigned: an end without its begin would wrap it past zero and leave the
        // waiters asleep.
        --writes_in_flight;
    }
    writes_ended.notify_all();
}

void awaitOutputWrites()
{
    std::unique_lock<std::mutex> lock(status_mutex);
    writes_ended.wait(lock, [] { return writes_in_flight == 0; });
}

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
    std::unique_lock<std::mutex> lock(status_mutex);
    writes_ended.wait(lock, [] { return writes_in_flight == 0; });
    std::vector<std::string> unattempted;
    // A failed attempt has an entry too, so such a file is listed by failedOutputs and not here.
    for (const auto& file : expected_files)
        if (last_write_succeeded.count(file) == 0)
            unattempted.push_back(file);
    return unattempted;
}

std::vector<std::string> failedOutputs()
{
    std::unique_lock<std::mutex> lock(status_mutex);
    writes_ended.wait(lock, [] { return writes_in_flight == 0; });
    std::vector<std::string> failed;
    for (const auto& entry : last_write_succeeded)
        if (!entry.second)
            failed.push_back(entry.first);
    return failed;
}

void resetOutputStatus()
{
    const std::lock_guard<std::mutex> lock(status_mutex);
    // The count of running writes stays as it is, since those writes will still lower it.
    last_write_succeeded.clear();
    expected_files.clear();
}

} // namespace pipeline
