#pragma once

// A Slurm cluster of one node on this machine, from Debian's packages, for
// the time of one test: munged, slurmctld and slurmd with a configuration,
// state, spool, key and ports of their own, so that tests running at once
// each have their own cluster.

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "run_orvane.h"

namespace e2e {

class LocalSlurm {
public:
    LocalSlurm();
    ~LocalSlurm();
    LocalSlurm(const LocalSlurm&) = delete;
    LocalSlurm& operator=(const LocalSlurm&) = delete;

    // What this machine lacks to run one (root, the programs), or "".
    static std::string missing();

    // Whether the node came up idle; when not, problem() says why.
    bool up() const { return problem_text.empty(); }
    const std::string& problem() const { return problem_text; }

    // The variables through which the Slurm commands find this cluster.
    std::map<std::string, std::string> environment() const;
    std::string partition() const { return "orvane"; }

    // Runs a Slurm command (sinfo, scontrol, squeue ...) against this cluster.
    RunResult command(const std::vector<std::string>& words) const;

    // Waits until no task of the job is queued or running; whether it came to that.
    bool awaitJob(const std::string& job, int seconds) const;

private:
    void start();
    pid_t startDaemon(const std::vector<std::string>& command, const std::string& log_name);
    std::string logs() const;

    TempDir dir;
    std::vector<pid_t> daemons; // in the order they started
    std::string problem_text;
};

} // namespace e2e
