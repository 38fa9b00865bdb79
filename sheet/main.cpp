// orvane-sheet: draws the classes of a result file as rows of keyframe
// thumbnails, from the same input the result was made from.
#include <stdexcept>

#include "base/exit_status.h"
#include "base/file_replacement.h"
#include "base/messages.h"
#include "base/program_end.h"
#include "base/stop_signals.h"
#include "command_line/option_values.h"
#include "command_line/program_usage.h"
#include "io/frame_source.h"
#include "pictures/contact_sheet.h"

namespace {

// The column range and the default stand here as plain text, while the code takes them from
// pictures::most_sheet_columns and SheetLayout, so a change there has to be repeated here.
const command_line::ProgramUsage usage{
    "orvane-sheet",
    "Usage: orvane-sheet [--columns <n>] <result.csv> <input folder or video> <sheet.png>",
    "Draws the classes of an orvane result as rows of keyframe thumbnails, each class under a "
    "heading of its own.",
    {{"<result.csv>", "the result file orvane wrote"},
     {"<input folder or video>", "the input the result was made from"},
     {"<sheet.png>", "the image to write"}},
    {{"columns", 0, "<n>", "thumbnails in a row before it wraps, 1 to 64 (default 8)"}},
    {"A .png sheet is written a row at a time: memory stays the same for any number of keyframes.",
     "A word after \"--\" is an argument even when it starts with \"-\"."}};

} // namespace

int main(int argc, char* argv[])
{
    base::watchStopSignals();
    pictures::SheetLayout layout;
    const auto answer = command_line::answerUsage(
        usage, argc, argv, base::printMessage, 1, [&](const command_line::CommandLineWords& words) {
            // Without the option, value_or keeps the number the layout was built with.
            layout.columns = static_cast<int>(command_line::wholeOption(words, "columns", 1,
                                                                        pictures::most_sheet_columns)
                                                  .value_or(layout.columns));
        });
    // Without words there is no work to do, and the answer already holds the exit status.
    if (!answer.words)
        return answer.status;
    const auto& words = *answer.words;
    // The positions follow the usage text: 0 is the result file, 1 the input, 2 the sheet.
    const auto& result_file = words.arguments[0];
    const auto& sheet_file = words.arguments[2];
    // The work runs inside the lambda, so an exception thrown there reaches endOfProgram before
    // main, and what endOfProgram returns is the exit status.
    return base::endOfProgram([&] {
        // The result file is read before the input is opened, so a failure here ends the work
        // without touching the frames.
        const auto entries = pictures::readKeyframeClasses(result_file);
        // Found before the frames are read, which may take a while.
        const std::string obstacle = base::replacementObstacle(sheet_file);
        if (!obstacle.empty())
            throw std::runtime_error("cannot write \"" + sheet_file + "\": " + obstacle);
        auto frames = io::openFrameSource(words.arguments[1]);
        pictures::writeContactSheet(entries, *frames, sheet_file, layout);
        return base::exit_ok;
    });
}
