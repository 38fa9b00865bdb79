// orvane-scenes: the scenes of a result as a list of time codes, as clips
// and as images, from the same input the result was made from.
#include <cstring>
#include <exception>

#include "pipeline/messages.h"
#include "scenes/commands.h"
#include "scenes/ffmpeg_log.h"
#include "scenes/staged_files.h"
#include "scenes/stop_request.h"

namespace {

int answer(const app::ProgramUsage& usage, const scenes::Command* command, int argc, char* argv[])
{
    app::CommandLineWords words;
    try {
        words = app::readCommandLine(usage, argc, argv);
    } catch (const app::CommandLineProblem& problem) {
        pipeline::printMessage(usage.usage_line);
        pipeline::printMessage(problem.what());
        return 1;
    }
    if (words.request == app::Request::help) {
        for (const auto& line : app::helpLines(usage))
            pipeline::printMessage(line);
        return 0;
    }
    if (words.request == app::Request::version) {
        pipeline::printMessage(app::versionLine(usage));
        return 0;
    }
    if (!command) {
        pipeline::printMessage(usage.usage_line);
        pipeline::printMessage("unknown command \"" + words.arguments[0] + "\" (list, split or images)");
        return 1;
    }
    try {
        command->run(words);
    } catch (const app::CommandLineProblem& problem) {
        pipeline::printMessage(usage.usage_line);
        pipeline::printMessage(problem.what());
        return 1;
    } catch (const scenes::Stopped& stopped) {
        pipeline::printMessage(std::string("Error: ") + stopped.what());
        return 128 + stopped.signal_number;
    } catch (const scenes::OutputProblem& problem) {
        pipeline::printMessage(std::string("Error: ") + problem.what());
        return 3;
    } catch (const std::exception& error) {
        pipeline::printMessage(std::string("Error: ") + error.what());
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    scenes::quietFfmpegLog();
    scenes::catchStopSignals();
    if (argc >= 2)
        for (const auto& command : scenes::commands())
            if (command.name == argv[1])
                return answer(command.usage, &command, argc - 1, argv + 1);
    return answer(scenes::programUsage(), nullptr, argc, argv);
}
