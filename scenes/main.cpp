// orvane-scenes: the scenes of a result as a list of time codes, as clips
// and as images, from the same input the result was made from.
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/file_set.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/stop_signals.h"
#include "pipeline/names.h"
#include "scenes/commands.h"
#include "scenes/detect_command.h"
#include "scenes/ffmpeg_log.h"

namespace {

int unknownCommand(const command_line::ProgramUsage& usage, const std::string& word)
{
    std::vector<std::string> names;
    for (const auto& command : scenes::commands())
        names.push_back(command.name);
    const std::string meant = pipeline::nearestName(word, names);
    base::printMessage(usage.usage_line);
    base::printMessage("unknown command \"" + word + "\" " +
                           (meant.empty() ? "(detect, list, split, images or report)" : "(did you mean \"" + meant + "\"?)"));
    return base::exit_usage;
}

int answer(const command_line::ProgramUsage& usage, const scenes::Command* command, int argc, char* argv[])
{
    const auto answer = command_line::answerUsage(usage, argc, argv, base::printMessage);
    if (!answer.words)
        return answer.status;
    const auto& words = *answer.words;
    if (!command)
        return unknownCommand(usage, words.arguments[0]);
    return base::endOfProgram([&]() -> int {
        try {
            command->run(words);
        } catch (const scenes::EndedWithStatus& ended) {
            return ended.status;
        } catch (const command_line::CommandLineProblem& problem) {
            command_line::printProblem(usage, problem, base::printMessage);
            return base::exit_usage;
        } catch (const base::OutputProblem& problem) {
            base::printMessage(std::string("Error: ") + problem.what());
            return base::exit_incomplete;
        }
        return base::exit_ok;
    });
}

} // namespace

int main(int argc, char* argv[])
{
    scenes::quietFfmpegLog();
    base::watchStopSignals();
    if (argc >= 2) {
        for (const auto& command : scenes::commands())
            if (command.name == argv[1])
                return answer(command.usage, &command, argc - 1, argv + 1);
        // The first word names the command; the words after it are that
        // command's, so they say nothing about what is wrong.
        if (argv[1][0] != '-')
            return unknownCommand(scenes::programUsage(), argv[1]);
    }
    return answer(scenes::programUsage(), nullptr, argc, argv);
}
