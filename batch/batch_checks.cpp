/*
 * Looks for what would make the runs of a batch fail before the first one starts, and gathers the
 * findings as lines of text. The pipeline is configured inside a throwaway folder with the display
 * variables unset; scope objects set this up and undo it when the check returns or throws. They
 * change the environment and the working folder of the whole process, so relative paths mean
 * something else meanwhile.
 */
#include "batch/batch_checks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <boost/optional.hpp>

#include "pipeline/configured_pipeline.h"

namespace batch {

namespace fs = boost::filesystem;

namespace {

// The run loop's slot for each frame, as orvane fills it.
const char* const frame_slot = "source";

// Holds a variable of the environment unset while it lives.
class UnsetVariable {
public:
    explicit UnsetVariable(const char* name) : name(name)
    {
        if (const char* value = std::getenv(name))
            saved = std::string(value);
        ::unsetenv(name);
    }
    ~UnsetVariable()
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
    }
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

private:
    const char* name;
    boost::optional<std::string> saved;
};

// An empty folder laid out as a run's folder is when orvane starts in it
// (the result file's subfolder made), the working folder while it lives.
class RunFolderStandIn {
public:
    explicit RunFolderStandIn(const std::string& result_name)
    {
        boost::system::error_code ec;
        folder = fs::temp_directory_path(ec) / fs::unique_path("orvane-batch-check-%%%%-%%%%-%%%%");
        fs::create_directories(folder / fs::path(result_name).parent_path(), ec);
        if (ec)
            throw BatchError("cannot make the folder \"" + folder.string() + "\" to check the settings in: " +
                             ec.message());
        // An open descriptor leads back to the earlier working folder even if that folder is
        // renamed meanwhile.
        previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (previous < 0 || ::chdir(folder.c_str()) != 0) {
            // Copied before the clean-up, whose own system calls may overwrite errno. The clean-up
            // is called by hand because a constructor that throws gets no destructor call.
            const std::string reason = std::strerror(errno);
            removeFolder();
            throw BatchError("cannot check the settings in \"" + folder.string() + "\": " + reason);
        }
    }
    ~RunFolderStandIn()
    {
        [[maybe_unused]] const int back = ::fchdir(previous);
        removeFolder();
    }
    RunFolderStandIn(const RunFolderStandIn&) = delete;
    RunFolderStandIn& operator=(const RunFolderStandIn&) = delete;

private:
    void removeFolder()
    {
        if (previous >= 0)
            ::close(previous);
        boost::system::error_code ec;
        fs::remove_all(folder, ec);
    }

    fs::path folder;
    int previous = -1;
};

std::string configurationProblem(const BatchPlan& plan, const pipeline::StageRegistry& registry)
{
    // Runs go without a display; the check must not open one either.
    const UnsetVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    // The working folder changes here, so the plan's two file names must be absolute, as makePlan
    // leaves them.
    const RunFolderStandIn run_folder(plan.result_name);
    try {
        pipeline::configurePipeline(plan.pipeline_file, plan.settings_file, registry, frame_slot,
                                    [](const std::string&) {}, plan.settings_overrides);
    } catch (const pipeline::ConfigurationError& error) {
        // Other kinds of exception pass through to the caller, after the folder and the variables
        // are restored.
        return error.what();
    }
    return "";
}

} // namespace

std::vector<std::string> batchProblems(const BatchPlan& plan, const pipeline::StageRegistry& registry)
{
    std::vector<std::string> problems;
    const std::string configuration = configurationProblem(plan, registry);
    if (!configuration.empty())
        problems.push_back(configuration);
    std::map<std::string, const BatchInput*> named;
    for (const auto& input : plan.inputs) {
        const std::string which = "input \"" + input.given + "\" (" + input.origin + ")";
        boost::system::error_code ec;
        const auto status = fs::status(input.path, ec);
        // The type is tested before the error code, which may be set for a missing file as well.
        if (status.type() == fs::file_not_found)
            problems.push_back(which + " does not exist");
        else if (ec)
            problems.push_back(which + " cannot be reached: " + ec.message());
        // emplace keeps the entry already there, so of three equal paths the second and the third
        // both point to the origin of the first. Paths are compared as text: two links to one file
        // count as two inputs.
        const auto earlier = named.emplace(input.path, &input);
        if (!earlier.second)
            problems.push_back(which + " is named already (" + earlier.first->second->origin +
                               "); each input runs once");
    }
    return problems;
}

} // namespace batch
