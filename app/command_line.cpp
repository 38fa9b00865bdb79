/*
 * Turns the program's words into either a filled CommandLine to run or an exit status to end with.
 * One static table describes the options, and the parser, the help text and the version line all
 * work from it. answerCommandLine reads the words first, settles a rejection, a help request or a
 * version request by printing and returning an empty run, and only then picks out the option
 * values. File names and overrides pass on as plain text, while the frame range is converted
 * before that.
 */
#include "app/command_line.h"

#include "base/exit_status.h"
#include "base/messages.h"
#include "command_line/frame_time.h"
#include "command_line/option_values.h"

namespace app {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file. Here the text accompanies a rejected command
// line, while --help prints lines made from the table below.
const std::string usage_text =
    "Arguments --pipeline <link to pipeline xml> --settings <config JSON> "
    "--input <Parent directory of images>";

namespace {

const command_line::ProgramUsage& orvaneUsage()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The long names must match the strings answerCommandLine looks up. The options marked
    // true as required are the ones it reads without first asking whether they were given; the
    // second true on "set" lets that option occur more than once.
    static const command_line::ProgramUsage usage{
        "orvane",
        "Usage: orvane --pipeline <pipeline.xml> --settings <settings.json> "
        "--input <folder or video>",
        "Cuts a video at its keyframes and sorts the keyframes into classes, writing a CSV file "
        "of keyframe and class numbers.",
        {},
        {{"pipeline", 'p', "<pipeline.xml>", "the pipeline file (XML) naming the stages", true},
         {"settings", 's', "<settings.json>", "the settings file (JSON) holding each stage's keys",
          true},
         {"input", 'i', "<folder or video>",
          "a folder of frames (its files in natural name order) or a video file", true},
         {"report", 0, "<report.json>",
          "also write what the run did (frames, keyframes, classes, seconds, status) to this file",
          false},
         {"set", 0, "<STAGE.KEY=VALUE>",
          "set a key of a stage's settings member for this run, as if the settings file said so "
          "(repeatable)",
          false, true},
         {"start", 0, "<frame or time>",
          "begin at this frame: a number N (the first frame is 1) or a time SS.sss or HH:MM:SS.sss",
          false},
         {"end", 0, "<frame or time>", "stop after this frame, or before the first one starting at this time",
          false}},
        {"A long option takes its value as the next word or after \"=\" (--input=clip.avi), a short",
         "one as the next word or attached (-iclip.avi); a long name may be shortened while it",
         "stays unambiguous (--pipe).",
         "--set takes VALUE as the settings file would hold it without quotes (50, 0.5, true, a slot",
         "or file name); a later --set of the same key wins.",
         "The last line, as \"fps: 23.8095s\", gives the frames run divided by the seconds from the",
         "accepted command line to the end of the run, reading the files and building the stages",
         "included: frames a second (the \"s\" closes the line and is no unit of its own).",
         "With --start or --end only that part of the input runs, a video from the keyframe before",
         "its start where the video can seek; the result, the traces and the messages number the",
         "frames and time them as a run over the whole input does. The detection starts afresh at",
         "the range's start (a new gate, new tracks, classes counted from 0), and the gate's window",
         "must fill again before the first keyframe. A time picks the first frame starting at or",
         "after it (to the millisecond, as the scene list's Start Time); a folder of frames has no",
         "times, only numbers."}};
    return usage;
}

} // namespace

CommandLineAnswer answerCommandLine(int argc, const char* const argv[])
{
    const auto& usage = orvaneUsage();
    command_line::CommandLineWords words;
    base::FrameRange range;
    // Both readings share this try, so a problem reported for the range ends in the same two
    // messages and the same status as one in the words themselves. Other kinds of exception pass
    // through to the caller.
    try {
        words = command_line::readCommandLine(usage, argc, argv);
        // Help and version requests leave the range at its default, since they return below
        // without using it.
        if (words.request == command_line::Request::run)
            range = command_line::frameRangeOption(words);
    } catch (const command_line::CommandLineProblem& problem) {
        base::printMessage("Error: Improper use " + usage_text);
        base::printMessage(problem.what());
        return {boost::none, base::exit_usage};
    }
    if (words.request == command_line::Request::help) {
        for (const auto& line : command_line::helpLines(usage))
            base::printMessage(line);
        return {boost::none, base::exit_ok};
    }
    if (words.request == command_line::Request::version) {
        base::printMessage(command_line::versionLine(usage));
        return {boost::none, base::exit_ok};
    }
    // The report is counted before it is read, because as() on an absent option throws; without
    // --report the field stays none.
    return {CommandLine{words.options["pipeline"].as<std::string>(),
                        words.options["settings"].as<std::string>(),
                        words.options["input"].as<std::string>(),
                        words.options.count("report") ? boost::make_optional(words.options["report"].as<std::string>())
                                                      : boost::none,
                        command_line::repeatedOptionTexts(words, "set"),
                        range},
            base::exit_ok};
}

} // namespace app
