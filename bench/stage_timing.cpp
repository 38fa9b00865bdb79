// Time per frame of each stage of a pipeline, measured by running the stages
// directly on decoded frames (decoding is not counted).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/frame_folder.h"
#include "pipeline/config_files.h"
#include "pipeline/pipeline.h"

namespace {

std::string className(const pipeline::Stage& stage)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(stage).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : typeid(stage).name();
    std::free(readable);
    return name;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cout << "Usage: orvane-stage-timing <pipeline.xml> <settings.json> <folder of frames>"
                  << std::endl;
        return 1;
    }
    pipeline::Pipeline application(pipeline::readPipelineFile(argv[1]),
                                   pipeline::readSettingsFile(argv[2]));
    std::vector<cv::Mat> frames;
    for (const auto& file : app::listFrameFiles(argv[3]))
        frames.push_back(cv::imread(file, cv::IMREAD_COLOR));

    // One row per stage in pipeline order; stages of one class keep apart.
    struct Row {
        std::string name;
        double seconds = 0;
        std::size_t runs = 0;
    };
    std::vector<Row> rows;
    std::map<const pipeline::Stage*, std::size_t> row_of;
    for (const auto& group : application.stageGroups())
        for (const auto& stage : group) {
            row_of[stage.get()] = rows.size();
            rows.push_back({className(*stage), 0, 0});
        }

    auto tray = application.getTray();
    double copy_seconds = 0;
    for (const auto& frame : frames) {
        const auto copy_start = std::chrono::steady_clock::now();
        tray->put("source", std::make_shared<cv::Mat>(frame.clone()));
        copy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - copy_start).count();
        for (const auto& group : application.stageGroups())
            for (const auto& stage : group) {
                const auto start = std::chrono::steady_clock::now();
                const bool go_on = stage->execute(tray);
                auto& row = rows[row_of[stage.get()]];
                row.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                ++row.runs;
                if (!go_on)
                    break;
            }
    }
    std::cout << std::fixed << std::setprecision(3);
    std::cout << "frame copy into the tray: " << 1e3 * copy_seconds / frames.size() << " ms/frame\n";
    for (const auto& row : rows)
        std::cout << row.name << ": " << (row.runs ? 1e3 * row.seconds / row.runs : 0.0)
                  << " ms/frame over " << row.runs << " frames\n";
    return 0;
}
