#include "app/driver.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "app/command_line.h"
#include "app/progress.h"
#include "base/counted.h"
#include "base/exit_status.h"
#include "base/file_replacement.h"
#include "base/messages.h"
#include "base/stop_signals.h"
#include "formats/run_report.h"
#include "io/frame_source.h"
#include "pipeline/configured_pipeline.h"
#include "pipeline/frame_numbers.h"
#include "pipeline/output_status.h"
#include "pipeline/pipeline.h"
#include "pipeline/run_counters.h"
#include "pipeline/run_setup.h"
#include "pipeline/settings_override.h"
#include "pipeline/wiring_check.h"

namespace app {

namespace {

// What the consumer thread leaves behind when a stage stops the run early.
struct ConsumerOutcome {
    std::atomic<bool> stopped{false};
    bool failed = false; // read only after join
    std::string reason;  // followed by the frame's name
    std::string refusal; // why a stage cannot work on that frame, if that ended it
};

// The slot the run loop puts each frame into.
const std::string frame_slot = "source";

std::string failedStageText(const pipeline::Pipeline& application)
{
    const auto* stage = application.failedStage();
    return stage ? "stage " + stage->stageName() : "a stage";
}

void consume(pipeline::Pipeline application, std::shared_ptr<pipeline::StopFlag> terminate,
             ConsumerOutcome& outcome)
{
    try {
        pipeline::startWorkers();
        application.run(terminate, frame_slot);
    } catch (const std::string& payload) {
        outcome.failed = true;
        outcome.reason = failedStageText(application) + ": " + payload;
    } catch (const pipeline::FrameRefused& refused) {
        outcome.failed = true;
        outcome.reason = failedStageText(application) + " cannot work on";
        outcome.refusal = refused.what();
    } catch (const std::exception&) {
        // Stage::execute has already printed what went wrong.
        outcome.failed = true;
        outcome.reason = failedStageText(application) + " failed";
    } catch (...) {
        outcome.failed = true;
        outcome.reason = failedStageText(application) + " failed with an unknown error";
    }
    outcome.stopped = true;
}

std::string framesText(std::int32_t count)
{
    return base::counted(static_cast<std::size_t>(count), "frame", "frames");
}

int reportError(const std::string& message, int status)
{
    base::printMessage("Error: " + message);
    return status;
}

// One pause of the driver's poll: a sleep of zero length, asked of the
// system, then a yield. libstdc++'s sleep_for returns at once for a zero
// duration without asking; the system's zero-length sleep lets this core idle
// for a moment (the timer slack, some tens of microseconds), and an idle core
// is where the scheduler moves OpenCV's worker while the consumer has it busy
// on a detection or a keyframe. With two cores and the driver merely
// yielding, the worker kept sharing the consumer's core instead.
void pauseBetweenPolls()
{
    timespec zero{0, 0};
    nanosleep(&zero, nullptr);
    std::this_thread::yield();
}

void printAll(const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        base::printMessage(line);
}

// Waits for the consumer to finish its last frame. When a stop was asked
// and that frame outlasts the moment in which a repeated signal counts as
// the same one, says what happens and how to end the run at once.
void awaitConsumer(const ConsumerOutcome& outcome, Progress& progress, std::size_t frames,
                   const io::FrameSource& source)
{
    bool told = false;
    while (!outcome.stopped) {
        if (const int signal_number = base::stopSignal()) {
            if (!told && base::millisecondsSinceStopRequest() >= base::stop_repeat_window_ms) {
                told = true;
                const std::string again = signal_number == SIGINT
                                              ? "press Ctrl-C again"
                                              : "send " + base::signalName(signal_number) + " again";
                base::printMessage("Stopping after the frame in progress; " + again +
                                   " to end the run at once");
            }
        }
        progress.update(frames, source.expectedCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Said only of a run that saw frames: without any, the reason is already
// told (an input without frames, an early interruption).
void printEndOfRunWarnings(const pipeline::Pipeline& application, std::int32_t frame_count)
{
    if (frame_count == 0)
        return;
    printAll(pipeline::idleStageWarnings(application));
    for (const auto& file : pipeline::unattemptedOutputs())
        base::printMessage("Warning: the result file \"" + file +
                           "\" was not written, as no keyframe was found; "
                           "an earlier file of that name is left as it was");
}

} // namespace

int runApplication(int argc, const char* const argv[], const pipeline::StageRegistry& registry,
                   const SourceOpener& open)
{
    const auto answer = answerCommandLine(argc, argv);
    if (!answer.run)
        return answer.status;
    const auto& command_line = answer.run;
    // Found now, as the result file is, rather than after a long run.
    if (command_line->report_file) {
        const std::string obstacle = base::replacementObstacle(*command_line->report_file);
        if (!obstacle.empty())
            return reportError("cannot write the run report \"" + *command_line->report_file + "\": " + obstacle,
                               base::exit_unusable);
    }
    pipeline::setUpRun();
    // From here on a signal asks the run to stop in order, even while the
    // configuration is still being read.
    base::watchStopSignals();
    const auto time_start = std::chrono::high_resolution_clock::now();

    // The counters serve every run of the process; this run's are what it adds.
    const std::uint64_t keyframes_before = pipeline::runCounters().keyframes;
    pipeline::runCounters().classes = -1;
    std::int32_t frame_count = 0;
    std::uint64_t first_frame = 1; // the input's number for the first frame of the run
    std::unique_ptr<io::FrameSource> frames;
    // Every run that got past its command line ends here: the last line
    // when something went wrong, then the report when one was asked for.
    auto endRun = [&](int status, const char* stopped, const std::string& error) {
        if (!error.empty())
            base::printMessage("Error: " + error);
        if (!command_line->report_file)
            return status;
        formats::RunReport report;
        report.frames = static_cast<std::uint64_t>(frame_count);
        report.skipped_files = frames ? frames->skippedCount() : 0;
        report.keyframes = pipeline::runCounters().keyframes - keyframes_before;
        if (pipeline::runCounters().classes >= 0)
            report.classes = static_cast<std::uint64_t>(pipeline::runCounters().classes);
        report.seconds = std::chrono::duration<double>(std::chrono::high_resolution_clock::now() - time_start).count();
        report.exit_status = status;
        report.stopped = stopped;
        report.error = error;
        report.settings_overrides = command_line->settings_overrides;
        if (frame_count > 0) {
            report.first_frame = first_frame;
            report.last_frame = first_frame + static_cast<std::uint64_t>(frame_count) - 1;
        }
        report.input = command_line->input;
        report.pipeline = command_line->pipeline_file;
        report.settings = command_line->settings_file;
        const std::string reason = base::replaceFileContent(*command_line->report_file, formats::runReportText(report));
        if (reason.empty())
            return status;
        base::printMessage("Error: cannot write the run report \"" + *command_line->report_file + "\": " + reason);
        return status == base::exit_ok ? static_cast<int>(base::exit_result_unwritten) : status;
    };

    std::shared_ptr<pipeline::Pipeline> application;
    try {
        application = pipeline::configurePipeline(command_line->pipeline_file, command_line->settings_file,
                                                  registry, frame_slot, base::printMessage,
                                                  pipeline::parseSettingOverrides(command_line->settings_overrides));
        frames = open(command_line->input, command_line->range);
        first_frame = frames->firstFrameNumber();
        pipeline::setFirstFrameNumber(first_frame);
    } catch (const std::exception& error) {
        return endRun(base::exit_unusable, formats::run_stopped_configuration, error.what());
    }

    auto terminate = std::make_shared<pipeline::StopFlag>(false);
    auto buffer = std::make_shared<pipeline::FrameBuffer>(1);
    application->setBuffer(buffer);

    Progress progress;
    ConsumerOutcome outcome;
    std::thread consumer(consume, *application, terminate, std::ref(outcome));

    // The consumer takes each frame out before it runs the stages, so the
    // next file decodes here while the stages work on the last one. A frame
    // counts once the consumer has taken it; one still waiting when the
    // consumer stops or the run is interrupted is taken back, neither run
    // nor counted, so the count is the number of frames the stages saw.
    std::string frame_in_progress; // names the frame the consumer took last
    cv::Mat image;
    while (!outcome.stopped && !base::stopSignal() && frames->next(image)) {
        buffer->push(image);
        bool taken = true;
        while (buffer->full()) {
            if ((outcome.stopped || base::stopSignal()) && buffer->dropNewest()) {
                taken = false;
                break;
            }
            progress.update(frame_count, frames->expectedCount());
            pauseBetweenPolls();
        }
        if (taken) {
            ++frame_count;
            frame_in_progress = frames->frameLabel();
        }
        progress.update(frame_count, frames->expectedCount());
    }
    frames->stop(); // what was decoded ahead and not taken is dropped
    *terminate = true;
    awaitConsumer(outcome, progress, frame_count, *frames);
    consumer.join();
    pipeline::awaitOutputWrites(); // what the last result writes say comes before the last lines
    progress.finish(frame_count, frames->expectedCount());

    if (outcome.failed)
        return endRun(base::exit_incomplete, formats::run_stopped_stage_failed,
                      "Run stopped after " + framesText(frame_count) + ": " + outcome.reason +
                          (outcome.refusal.empty() ? " at " : " ") + frame_in_progress +
                          (outcome.refusal.empty() ? "" : ": " + outcome.refusal));
    printEndOfRunWarnings(*application, frame_count);
    if (const int signal_number = base::stopSignal())
        return endRun(base::exitStatusOfSignal(signal_number), formats::run_stopped_interrupted,
                      "Run interrupted by " + base::signalName(signal_number) + " after " + framesText(frame_count));

    const auto time_end = std::chrono::high_resolution_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time_end - time_start).count();
    const float fps = static_cast<float>(frame_count) * 1e9f / static_cast<float>(elapsed);
    std::ostringstream fps_line;
    fps_line << "fps: " << fps << "s";
    base::printMessage(fps_line.str());

    // A result file whose last write failed holds an old result or none.
    const auto unwritten = pipeline::failedOutputs();
    if (!unwritten.empty()) {
        std::string files;
        for (const auto& file : unwritten)
            files += (files.empty() ? "\"" : ", \"") + file + "\"";
        return endRun(base::exit_result_unwritten, formats::run_stopped_output_failed,
                      "Result not written: the last write failed for " + files);
    }
    return endRun(base::exit_ok, formats::run_stopped_input_ended, "");
}

} // namespace app
