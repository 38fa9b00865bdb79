#include "vision/process_tracks_stage.h"

#include <cstdint>
#include <stdexcept>

#include "pipeline/frame_numbers.h"
#include "pipeline/run_counters.h"
#include "pipeline/settings.h"
#include "vision/keyframe_trace.h"

namespace vision {

namespace {

const int ordinary_frame_wait_ms = 5;
const int keyframe_wait_ms = 0; // until a key is pressed

} // namespace

double trackScore(const std::vector<unsigned char>& track_ttl,
                  const std::vector<float>& track_error)
{
    const double n = static_cast<double>(track_ttl.size());
    double t = 0.0;
    for (const unsigned char ttl : track_ttl)
        t += ttl;
    const double ratio = n / t;
    double e = 0.0;
    for (const float error : track_error)
        e += static_cast<double>(error);
    // Divided by the TTL count, not the error count: the two differ after a
    // detection, and the score is then 0 either way.
    const double mean_error = e / n;
    return ratio * mean_error;
}

pipeline::StageContract<ProcessTracksStage> ProcessTracksStage::contract()
{
    using pipeline::reads;
    return {
        reads<std::shared_ptr<cv::Mat>>("input_image", &ProcessTracksStage::input_image),
        pipeline::writes<bool>("output_keyframe", &ProcessTracksStage::output_keyframe),
        reads<std::shared_ptr<std::vector<unsigned char>>>("input_track_ttl",
                                                           &ProcessTracksStage::input_track_ttl),
        reads<std::shared_ptr<std::vector<float>>>("input_track_error", &ProcessTracksStage::input_track_error),
    };
}

ProcessTracksStage::ProcessTracksStage(
    std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
    std::shared_ptr<pipeline::Tray> tray)
    : Stage(name, settings, tray)
{
    const pipeline::StageSettings config(*settings, this->name);
    bindSlots(config, contract());
    const auto buffer_capacity = config.number<std::uint64_t>("filter_buffer_size");
    if (buffer_capacity == 0)
        noteSetting("filter_buffer_size",
                    "0 keeps no scores to judge a frame by, so every frame is a keyframe");
    // Read as a whole number on purpose: "1.5" does not convert.
    const auto weighting = config.number<std::uint64_t>("weighting");
    gate = std::make_unique<SampleGate>(buffer_capacity, static_cast<double>(weighting));
    trace = optionalTraceFile(config, this->name, keyframe_trace_header);
    window = std::make_unique<DebugWindow>("blah");
}

ProcessTracksStage::~ProcessTracksStage() = default;

bool ProcessTracksStage::process(const std::shared_ptr<pipeline::Tray>& tray)
{
    const auto img_ptr = tray->get<std::shared_ptr<cv::Mat>>(input_image);
    const auto track_ttl_ptr = tray->get<std::shared_ptr<std::vector<unsigned char>>>(input_track_ttl);
    const auto track_error_ptr = tray->get<std::shared_ptr<std::vector<float>>>(input_track_error);
    if (!img_ptr || !*img_ptr || !track_ttl_ptr || !*track_ttl_ptr || !track_error_ptr ||
        !*track_error_ptr)
        return false;

    const cv::Mat img = **img_ptr;
    const double score = trackScore(**track_ttl_ptr, **track_error_ptr);

    window->show(img);

    KeyframeDecision decision;
    decision.frame = frame_count = pipeline::nextFrameNumber(frame_count);
    decision.score = score;
    // Reckoned only for someone to read: it costs a pass over the window.
    if (trace || window->visible())
        decision.window = gate->window();
    decision.keyframe = !gate->accept(score);
    if (decision.keyframe) {
        ++pipeline::runCounters().keyframes;
        gate->clear();
    }
    // Written before the wait for a key, so that the trace shows the
    // keyframe the run is holding on.
    if (trace)
        trace->addRow(keyframeTraceRow(decision));
    if (window->visible())
        window->showStatus(keyframeStatusLine(decision, true));
    window->waitKey(decision.keyframe ? keyframe_wait_ms : ordinary_frame_wait_ms);

    tray->put(output_keyframe, decision.keyframe);
    return true;
}

} // namespace vision
