// The command line of orvane-scenes detect.
#include "scenes/detect_command.h"

#include <set>

#include <boost/any.hpp>

namespace scenes {

namespace {

// `left_out`: those detect gives the command itself.
std::vector<command_line::OptionUsage> prefixed(const command_line::ProgramUsage& command, const std::string& prefix,
                                                const std::set<std::string>& left_out = {})
{
    std::vector<command_line::OptionUsage> options;
    // Each option is copied, so the renaming below leaves the command's own usage as it was.
    for (auto option : command.options) {
        // This check comes before the renaming because `left_out` holds the command's own names:
        // "start", not "split-start".
        if (left_out.count(option.long_name))
            continue;
        // A split option named "filename" is offered as "split-filename". passedOnWords looks it
        // up under the same spelling, so the two must change together.
        option.long_name = prefix + "-" + option.long_name;
        // One-letter names are dropped: detect has its own, p and s, and two commands could bring
        // the same letter.
        option.short_name = 0;
        option.help = "with --" + prefix + ": " + option.help;
        options.push_back(option);
    }
    return options;
}

} // namespace

// The options are joined in one list: detect's own, then those taken from split, images and
// report, then those for orvane-sheet, orvane-plot and orvane itself. What detect settles for a
// command is left out of that command's share, so it can't be given twice with different values:
// report loses trace, run-report and fps as well as start and end.
command_line::ProgramUsage detectUsage(const command_line::ProgramUsage& split,
                                       const command_line::ProgramUsage& images,
                                       const command_line::ProgramUsage& report)
{
    // An option's entry goes by position: long name, letter (0 for none), the word shown for its
    // value, help, then flags that may be left off. The defaults named in the help are only words
    // here, so a default changed where the value is used needs the same change in this text.
    command_line::ProgramUsage usage{
        "orvane-scenes",
        "Usage: orvane-scenes detect [options] <input folder or video>",
        "Runs orvane on the input and writes its result and its scene list, "
        "<outdir>/<name>.csv and <name>-scenes.csv, and prints the list's first rows.",
        {{"<input folder or video>", "a video file or a folder of frames"}},
        {{"output-dir", 0, "<folder>", "where every output goes, made when missing (default: the current folder)"},
         {"pipeline", 'p', "<pipeline.xml>", "run this pipeline rather than the built-in one"},
         {"settings", 's', "<settings.json>", "run these settings rather than the built-in ones"},
         {"set", 0, "<STAGE.KEY=VALUE>", "passed on to orvane: one key of the settings, given again for more", false,
          true},
         {"start", 0, "<T>", "run from here in the input, as orvane --start: the scenes are those of the range"},
         {"end", 0, "<T>", "run up to here in the input, as orvane --end: the scenes are those of the range"},
         {"format", 0, "<format>", "the scene list as csv (the default) or json, <name>-scenes.json"},
         {"fps", 0, "<rate>", "frames a second of a folder of frames, for the list's times"},
         {"split", 0, "<folder>", "also write one clip per scene, as split does, into this folder (default: the output folder)",
          false, false, true},
         {"images", 0, "<folder>",
          "also write a few images of each scene, as images does, into this folder (default: the output folder)", false,
          false, true},
         {"sheet", 0, "<file>", "also draw the contact sheet, as orvane-sheet does (default: <outdir>/<name>-sheet.png)",
          false, false, true},
         {"plot", 0, "<file>",
          "also draw the keyframe trace, as orvane-plot does with --result (default: <outdir>/<name>-plot.png); "
          "the trace is kept as <outdir>/<name>-trace.csv unless the settings name one",
          false, false, true},
         {"report", 0, "<folder>",
          "also write the report page of the run, as report does with the run's trace and run report, into "
          "this folder (default: <outdir>/<name>-report); orvane's run report is kept as "
          "<outdir>/<name>-run-report.json, the trace as with --plot",
          false, false, true},
},
        {"Without --pipeline and --settings the run is examples/feature-classes.xml and .json, built into "
         "the program; they are written beside the result as <name>.pipeline.xml and <name>.settings.json "
         "(a file of that name that differs, edited say, is left as it is) to be edited and given back with "
         "--pipeline and --settings.",
         "The result and the list are those of orvane and \"orvane-scenes list\" run on the same files; "
         "orvane runs in a hidden folder of the output folder, and any other file its settings name "
         "(a trace, say) lands in the output folder. Nothing is written under a final name unless every "
         "step succeeds.",
         "--split, --images, --report, --sheet and --plot take the next word for their value unless it is an "
         "option: give the input before them (detect video.mp4 --split) or a value after them (--split clips).",
         "A word after \"--\" is an argument even when it starts with \"-\"."}};
    // detect's own --start and --end give the range of what it runs.
    for (const auto& options : {prefixed(split, "split", {"start", "end"}), prefixed(images, "images", {"start", "end"}),
                                prefixed(report, "report", {"trace", "run-report", "fps", "start", "end"})})
        usage.options.insert(usage.options.end(), options.begin(), options.end());
    // orvane-sheet's and orvane-plot's, which are programs of their own.
    usage.options.insert(
        usage.options.end(),
        {{"sheet-columns", 0, "<n>", "with --sheet: thumbnails in a row before it wraps, 1 to 64 (default 8)"},
         {"plot-size", 0, "<W>x<H>", "with --plot: the picture's size in pixels (default 1200x420)"},
         {"plot-fps", 0, "<rate>", "with --plot: frames a second of the input: a time axis under the frames' one"},
         {"orvane", 0, "<program>", "the orvane to run (default: the one beside this program, else on PATH)"}});
    return usage;
}

// Undoes the renaming done by `prefixed`. It walks the command's options rather than the words
// given, so detect's own options and those under other prefixes stay behind. With prefix "split",
// a given "split-filename" comes out as "filename".
command_line::CommandLineWords passedOnWords(const command_line::CommandLineWords& words,
                                             const command_line::ProgramUsage& command,
                                             const std::string& prefix,
                                             std::vector<std::string> arguments)
{
    command_line::CommandLineWords passed;
    passed.arguments = std::move(arguments);
    for (const auto& option : command.options) {
        // An option that detectUsage leaves out, such as "split-start", has no entry to find, so
        // the caller must add its value to the result if the command is to have it.
        const auto given = words.options.find(prefix + "-" + option.long_name);
        // An option that wasn't given stays absent instead of being filled in, as if it were
        // missing from the command's own command line.
        if (given != words.options.end())
            passed.options.insert({option.long_name, given->second});
    }
    return passed;
}

} // namespace scenes
