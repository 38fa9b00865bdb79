// Time per frame of each stage of a pipeline, measured by running the stages
// directly on frames decoded beforehand, so that decoding is timed on its own.
//
// The mean alone hides what holds a run back: the driver can decode only one
// frame ahead, so a frame whose stages take longer than a decode makes the
// driver wait, however quick the other frames are. The tool therefore also
// shows the slowest frame of each stage and estimates the run as the stages
// and the decoding overlap in the program: each frame costs the copy into
// the tray plus the longer of its stages and the next file's decode.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <map>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bench/stage_clock.h"
#include "io/frame_folder.h"
#include "pipeline/config_files.h"
#include "pipeline/pipeline.h"
#include "pipeline/run_setup.h"
#include "vision/builtin_stages.h"

namespace {

using bench::Clock;
using bench::className;
using bench::secondsSince;

// Running figures of one row of the table.
struct Timing {
    double total = 0;
    double slowest = 0;
    std::size_t runs = 0;

    void add(double seconds)
    {
        total += seconds;
        slowest = std::max(slowest, seconds);
        ++runs;
    }
    double meanMs() const { return runs ? 1e3 * total / static_cast<double>(runs) : 0.0; }
    double slowestMs() const { return 1e3 * slowest; }
};

// One row per stage in pipeline order (stages of one class keep apart),
// filled as the pipeline runs each stage; this frame's times are kept
// apart too, for the list of slow frames.
class StageTimes : public pipeline::StageObserver {
public:
    struct Row {
        std::string name;
        Timing timing;
    };

    explicit StageTimes(const pipeline::Pipeline& application)
    {
        for (const auto& group : application.stageGroups())
            for (const auto& stage : group) {
                row_of[stage.get()] = rows.size();
                rows.push_back({className(*stage), {}});
            }
        frame.assign(rows.size(), 0.0);
    }

    void beforeStage(const pipeline::Stage&) override { start = Clock::now(); }
    void afterStage(const pipeline::Stage& stage, bool) override
    {
        const double seconds = secondsSince(start);
        const std::size_t row = row_of.at(&stage);
        rows[row].timing.add(seconds);
        frame[row] = seconds;
    }

    // The stages' times of the frame since the last call (0 for a stage that
    // did not run), and a fresh start.
    std::vector<double> takeFrame()
    {
        std::vector<double> times(rows.size(), 0.0);
        times.swap(frame);
        return times;
    }

    std::vector<Row> rows;

private:
    std::map<const pipeline::Stage*, std::size_t> row_of;
    std::vector<double> frame;
    Clock::time_point start;
};

void printRow(const std::string& name, const Timing& timing)
{
    std::cout << std::left << std::setw(34) << name << std::right << std::setw(9)
              << timing.meanMs() << std::setw(10) << timing.slowestMs() << std::setw(8)
              << timing.runs << "\n";
}

int timeStages(const char* pipeline_file, const char* settings_file, const char* folder)
{
    pipeline::setUpRun();
    pipeline::startWorkers();
    pipeline::Pipeline application(pipeline::readPipelineFile(pipeline_file),
                                   pipeline::readSettingsFile(settings_file),
                                   vision::builtinStages());

    Timing decode;
    std::vector<cv::Mat> frames;
    for (const auto& file : io::listFrameFiles(folder)) {
        const auto start = Clock::now();
        cv::Mat frame = cv::imread(file, cv::IMREAD_COLOR);
        decode.add(secondsSince(start));
        // Kept as a copy, so that the next decode reuses this one's memory
        // as it does in the program, which keeps no frames.
        if (!frame.empty())
            frames.push_back(frame.clone());
    }
    if (frames.empty()) {
        std::cout << "No frames in " << folder << std::endl;
        return 1;
    }

    StageTimes stage_times(application);
    const auto& rows = stage_times.rows;
    application.setObserver(&stage_times);

    const double decode_mean = decode.total / static_cast<double>(decode.runs);
    auto tray = application.getTray();
    Timing copy;
    Timing all_stages;
    double overlapped = 0;
    // The frames that hold the driver up, each with its stages' times.
    std::vector<std::pair<std::size_t, std::vector<double>>> slow_frames;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const auto& frame = frames[index];
        const auto copy_start = Clock::now();
        tray->put("source", std::make_shared<cv::Mat>(frame.clone()));
        copy.add(secondsSince(copy_start));
        const auto frame_start = Clock::now();
        application.runGroups();
        const double stages = secondsSince(frame_start);
        all_stages.add(stages);
        overlapped += std::max(decode_mean, stages);
        auto times = stage_times.takeFrame();
        if (stages > decode_mean)
            slow_frames.emplace_back(index + 1, std::move(times));
    }
    overlapped += copy.total;

    std::cout << std::fixed << std::setprecision(3);
    std::cout << std::left << std::setw(34) << "ms per frame" << std::right << std::setw(9)
              << "mean" << std::setw(10) << "slowest" << std::setw(8) << "frames" << "\n";
    printRow("decode (cv::imread)", decode);
    printRow("frame copy into the tray", copy);
    for (const auto& row : rows)
        printRow(row.name, row.timing);
    printRow("all stages of a frame", all_stages);
    std::cout << "Frames whose stages outlast a decode (ms):\n";
    for (const auto& [number, times] : slow_frames) {
        std::cout << "  frame " << std::setw(5) << number << ":";
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (times[row] * 1e3 >= 0.5)
                std::cout << " " << rows[row].name.substr(rows[row].name.rfind(':') + 1) << " "
                          << std::setprecision(1) << times[row] * 1e3;
        std::cout << "\n" << std::setprecision(3);
    }
    std::cout << std::setprecision(2) << "Frames whose stages outlast a decode: "
              << slow_frames.size() << " of " << frames.size() << ". Decoding and stages overlapped: "
              << static_cast<double>(frames.size()) / overlapped << " fps, "
              << decode.total / overlapped << " of the decode floor.\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cout << "Usage: orvane-stage-timing <pipeline.xml> <settings.json> <folder of frames>"
                  << std::endl;
        return 1;
    }
    try {
        return timeStages(argv[1], argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
    } catch (const std::string& error) {
        std::cout << "Error: " << error << std::endl;
    }
    return 2;
}
