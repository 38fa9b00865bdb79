#pragma once

#include <string>
#include <vector>

namespace batch {

struct SlurmRequest {
    bool submit = false;
    std::string partition; // empty: the cluster's default
    std::string time;      // empty: the partition's default
    int max_running = 0;   // 0: no throttle
    bool wait = true;
};

// What orvane-batch was asked to do, as the command line said it.
struct BatchOptions {
    std::string pipeline_file;
    std::string settings_file;
    std::vector<std::string> settings_overrides; // --set texts, passed on to every run
    std::string output_folder;
    std::string list_file;
    std::vector<std::string> inputs; // besides those of the list, which come first
    int jobs = 0;                    // 0: from the cores
    std::string orvane_program;      // empty: beside orvane-batch, else on PATH
    bool status = false;
    long task = -1; // the one input to run, by its place from 0; -1: all
    SlurmRequest slurm;
};

} // namespace batch
