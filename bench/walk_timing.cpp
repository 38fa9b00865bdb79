// The feature classifier's walk over the earlier tags, keyframe by keyframe:
// how many tags each keyframe was compared with, and what ClassRegionStage
// cost on it, beside the time of all stages.
//
// Every comparison builds an LSH index whose hash tables take a fixed number
// of draws from the calling thread's OpenCV generator, so the comparisons a
// keyframe made are read off how far the generator moved. That needs nothing
// from the stage itself, so this tool measures any revision of it alike.
//
// Frames are decoded one at a time (a many-shot input does not fit in memory
// decoded), and only the stages are timed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench/stage_clock.h"
#include "io/frame_folder.h"
#include "pipeline/config_files.h"
#include "pipeline/pipeline.h"
#include "vision/tag.h"
// Built into earlier revisions too (bench/many-shot), from before the table
// of built-in stages sat beside the stages and the pipeline took it by default,
// and from before the run's process settings moved from the driver to the pipeline.
#if __has_include("vision/builtin_stages.h")
#include "vision/builtin_stages.h"
#define ORVANE_BUILTIN_STAGES vision::builtinStages()
#else
#define ORVANE_BUILTIN_STAGES pipeline::stage_registry
#endif
#if __has_include("pipeline/run_setup.h")
#include "pipeline/run_setup.h"
namespace run_setup = pipeline;
#else
#include "app/run_setup.h"
namespace run_setup = app;
#endif

namespace {

using bench::Clock;
using bench::className;
using bench::secondsSince;

// 20 hash tables, each drawn as a shuffle of the 256 bits of a descriptor.
constexpr int draws_per_comparison = 20 * 256;

// How many comparisons took the generator from `before` to `after`; -1 when
// it did not get there within `most`.
long comparisonsBetween(std::uint64_t before, std::uint64_t after, long most)
{
    cv::RNG rng;
    rng.state = before;
    for (long comparisons = 0; comparisons <= most; ++comparisons) {
        if (rng.state == after)
            return comparisons;
        for (int i = 0; i < draws_per_comparison; ++i)
            rng.next();
    }
    return -1;
}

struct Keyframe {
    std::size_t frame;
    long comparisons;
    double class_seconds;
    std::size_t tags_before;
    double write_seconds;         // WriteTagsStage's on this frame
    double ordinary_class_seconds; // ClassRegionStage's mean on the frames since the previous keyframe
};

int timeWalk(const char* pipeline_file, const char* settings_file, const char* folder,
             const char* keyframe_table)
{
    run_setup::setUpRun();
    run_setup::startWorkers();
    const auto settings = pipeline::readSettingsFile(settings_file);
    const std::string tags_slot = settings->get<std::string>("ClassRegionStage.output_tags");
    pipeline::Pipeline application(pipeline::readPipelineFile(pipeline_file), settings,
                                   ORVANE_BUILTIN_STAGES);
    auto tray = application.getTray();

    std::vector<Keyframe> keyframes;
    double class_total = 0;
    double stages_total = 0;
    std::size_t frames = 0;
    std::size_t tags_before = 0;
    double ordinary_total = 0;
    std::size_t ordinary_frames = 0;
    for (const auto& file : io::listFrameFiles(folder)) {
        cv::Mat frame = cv::imread(file, cv::IMREAD_COLOR);
        if (frame.empty())
            continue;
        ++frames;
        tray->put("source", std::make_shared<cv::Mat>(frame));
        bool keyframe = false;
        std::size_t tags_now = tags_before;
        long comparisons = 0;
        double class_seconds = 0;
        double write_seconds = 0;
        const auto frame_start = Clock::now();
        for (const auto& group : application.stageGroups())
            for (const auto& stage : group) {
                const std::string name = className(*stage);
                const std::uint64_t rng_before = cv::theRNG().state;
                const auto start = Clock::now();
                const bool go_on = stage->execute(tray);
                const double seconds = secondsSince(start);
                if (name == "vision::ClassRegionStage") {
                    class_seconds = seconds;
                    const auto tags = tray->get<std::shared_ptr<vision::TagList>>(tags_slot);
                    tags_now = tags && *tags ? (*tags)->size() : 0;
                    keyframe = tags_now > tags_before;
                    if (keyframe)
                        comparisons = comparisonsBetween(rng_before, cv::theRNG().state,
                                                         static_cast<long>(tags_before));
                } else if (name == "vision::WriteTagsStage") {
                    write_seconds = seconds;
                }
                if (!go_on)
                    break;
            }
        stages_total += secondsSince(frame_start);
        class_total += class_seconds;
        if (keyframe) {
            keyframes.push_back({frames, comparisons, class_seconds, tags_before, write_seconds,
                                 ordinary_frames ? ordinary_total / static_cast<double>(ordinary_frames)
                                                 : 0.0});
            ordinary_total = 0;
            ordinary_frames = 0;
        } else {
            ordinary_total += class_seconds;
            ++ordinary_frames;
        }
        tags_before = tags_now;
    }

    std::size_t classes = 0;
    if (const auto tags = tray->get<std::shared_ptr<vision::TagList>>(tags_slot); tags && *tags)
        for (const auto& tag : **tags)
            classes = std::max<std::size_t>(classes, tag.class_id + 1);

    if (keyframe_table) {
        std::ofstream table(keyframe_table);
        table << "frame,tags_before,comparisons,class_ms,write_ms,ordinary_class_ms\n";
        for (const auto& k : keyframes)
            table << k.frame << "," << k.tags_before << "," << k.comparisons << ","
                  << 1e3 * k.class_seconds << "," << 1e3 * k.write_seconds << ","
                  << 1e3 * k.ordinary_class_seconds << "\n";
    }

    double keyframe_total = 0;
    double slowest = 0;
    std::size_t slowest_frame = 0;
    long comparisons = 0;
    long most_comparisons = 0;
    for (const auto& k : keyframes) {
        keyframe_total += k.class_seconds;
        if (k.class_seconds > slowest) {
            slowest = k.class_seconds;
            slowest_frame = k.frame;
        }
        comparisons += std::max(0L, k.comparisons);
        most_comparisons = std::max(most_comparisons, k.comparisons);
    }
    const double count = std::max<double>(1.0, static_cast<double>(keyframes.size()));
    std::cout << std::fixed << std::setprecision(3) << "frames " << frames << " keyframes "
              << keyframes.size() << " classes " << classes << " comparisons " << comparisons << " mean_walk "
              << comparisons / count << " longest_walk " << most_comparisons
              << " class_ms_per_keyframe " << 1e3 * keyframe_total / count
              << " slowest_keyframe_ms " << 1e3 * slowest << " slowest_at " << slowest_frame
              << " class_ms_per_frame " << 1e3 * class_total / std::max<std::size_t>(1, frames)
              << " stages_ms_per_frame " << 1e3 * stages_total / std::max<std::size_t>(1, frames)
              << std::endl;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4 && argc != 5) {
        std::cout << "Usage: orvane-walk-timing <pipeline.xml> <settings.json> <folder of frames>"
                     " [keyframe table.csv]"
                  << std::endl;
        return 1;
    }
    try {
        return timeWalk(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
    } catch (const std::string& error) {
        std::cout << "Error: " << error << std::endl;
    }
    return 2;
}
