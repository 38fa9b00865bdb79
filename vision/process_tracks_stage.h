#pragma once

#include <memory>
#include <vector>

#include "pipeline/stage.h"
#include "vision/debug_window.h"
#include "vision/sample_gate.h"
#include "vision/trace_file.h"

namespace vision {

// The track score of one frame: the tracking error per track found again,
// computed as (n / t) * (e / n) with n the TTL count, t the TTL sum and e the
// error sum, in that order so results are reproducible to the bit. A
// detection step (200 ones, no errors) scores exactly 0; a step that lost
// every track scores infinity, or NaN when the errors add up to 0.
double trackScore(const std::vector<unsigned char>& track_ttl,
                  const std::vector<float>& track_error);

// Makes the keyframe decision: a frame whose track score the sample gate
// rejects is a keyframe, and the gate then starts afresh. The input image is
// shown in the window "blah" on every frame, with the frame number, the
// score and the gate's band in its status bar; on a keyframe the pipeline is
// held until a key is pressed there (only when a window opens on the
// display; see DebugWindow). With the optional key "trace_file" every
// decision is written as a row of that CSV (see keyframeTraceRow).
class ProcessTracksStage : public pipeline::Stage {
public:
    static pipeline::StageContract<ProcessTracksStage> contract();

    ProcessTracksStage(std::string name,
                       const std::shared_ptr<boost::property_tree::ptree>& settings,
                       std::shared_ptr<pipeline::Tray> tray);
    ~ProcessTracksStage() override;

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override;

private:
    std::string input_image;
    std::string output_keyframe;
    std::string input_track_ttl;
    std::string input_track_error;
    std::unique_ptr<SampleGate> gate;
    std::unique_ptr<TraceFile> trace; // none unless asked for
    std::uint64_t frame_count = 0; // the number of the frame seen last, in the input's own count
    // Made once the settings are read, so that a settings error is reported
    // before, and without, a look for the display.
    std::unique_ptr<DebugWindow> window;
};

} // namespace vision
