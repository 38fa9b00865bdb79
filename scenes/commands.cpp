/*
 * Builds the command table of orvane-scenes, which ties each command's name to its help and to the
 * function that runs it, and the program's own usage. Texts and options that several commands
 * share are written once at the top and spliced into their entries. commands() lists four commands
 * in full and then derives detect from the usages of three of them. Both tables are made on first
 * use and handed out by reference; they read the constants above them, so neither may be asked for
 * from another file's static initialiser.
 */
#include "scenes/commands.h"

#include <algorithm>

#include "scenes/detect_command.h"

namespace scenes {

namespace {

// Closes the notes of the four commands written out in commands().
const std::string dashes_note = "A word after \"--\" is an argument even when it starts with \"-\".";
// Arguments are read by position: the copying split, for one, takes the result from the first word
// and the input from the second. The order in an entry's argument list therefore has to follow the
// order in which its run reads them.
const command_line::ArgumentUsage result_argument{"<result.csv>", "the result file orvane wrote"};
// Shared by list, images and report. split describes a "<video>" of its own instead, since it
// cannot cut clips from a folder of frames.
const command_line::ArgumentUsage input_argument{"<input folder or video>", "the input the result was made from"};

// The range of orvane --start/--end that the result was made from.
const std::vector<command_line::OptionUsage> range_options{
    {"start", 0, "<T>", "the result was made from the input's frames from T on, as orvane --start T took them"},
    {"end", 0, "<T>", "the result was made from the input's frames up to T, as orvane --end T took them"}};
// Belongs with withRange: an entry that takes the range options also carries this note. For a
// range that begins at frame 100, the first scene starts at frame 100, not at 1.
const std::string range_note =
    "With --start and --end, scene 0 starts at the range's first frame and the last scene ends at its last; "
    "frame numbers and times stay the input's own.";

// Puts --start and --end after a command's own options, so list's five become seven. Nothing looks
// for duplicates, so a command must not have an option of either name already.
std::vector<command_line::OptionUsage> withRange(std::vector<command_line::OptionUsage> options)
{
    // Copies the entries, leaving the shared list whole for the next command.
    options.insert(options.end(), range_options.begin(), range_options.end());
    return options;
}

// Ends the help of --filename in both split and images, so the two describe the same fields. By
// its last example, scene 7 fills {scene:3} as 007. It is a std::string rather than a literal
// because the entries join it to literals with +.
const std::string template_fields =
    "{name}, {scene}, {image}, {frame}, {time} (HH-MM-SS.mmm); a width pads a number with zeros, "
    "{scene:3}";
// For split and images. "In any format" is matched by the copying split, which compares earlier
// files with the template under each of the clip formats: a rerun that writes mp4 also replaces
// the mkv clips of the run before.
const std::string template_note =
    "With --filename, a rerun replaces the files that the same template gives for the same input, in "
    "any format, and leaves the others alone.";

} // namespace

// The commands are set out here by hand, apart from the table in commands(). A command that is
// added, renamed or given other arguments there has to be changed here as well, both in the
// "<command>" line and in the list below it.
const command_line::ProgramUsage& programUsage()
{
    // Filled in the same order as the usages in commands(): program, usage line, summary,
    // arguments, options, notes. The empty braces stand in the place of the options. The spaces
    // inside the notes line up the descriptions.
    static const command_line::ProgramUsage usage{
        "orvane-scenes",
        "Usage: orvane-scenes <command> [options] <arguments>",
        "Turns the keyframes of an orvane result into scenes: a list of time codes, a clip or a few "
        "images for each.",
        {{"<command>", "detect, list, split, images or report"}},
        {},
        {"Commands:",
         "  detect <input folder or video>                        runs orvane on it, then lists its scenes",
         "  list <result.csv> <input folder or video>             the scenes, their frames and times",
         "  split <result.csv> <video> <outdir>                   one video clip per scene",
         "  images <result.csv> <input folder or video> <outdir>  a few images of each scene",
         "  report <result.csv> <input folder or video> <outdir>  a page of the scenes for a browser",
         "\"orvane-scenes <command> --help\" tells a command's options.",
         "A scene runs from a keyframe to the frame before the next; the frames before the first "
         "keyframe are scene 0, which has no class."}};
    // The reference stays good until the program ends, so callers need no copy.
    return usage;
}

// The order is list, split, images, report, detect, not the order of the program's help, so a
// command is to be found by its name and not by its place. Names must be unique: the search below
// stops at the first match.
const std::vector<Command>& commands()
{
    // The lambda is called on the spot, once, when commands() first runs. It lets the table be
    // built in two steps, the second reading the first, and still be const afterwards.
    static const std::vector<Command> all = [] {
    // An option is written as its long name, its letter or 0 for none, a placeholder for its
    // value, and its help. An empty placeholder marks a switch without a value, such as --copy or
    // --single-file. The long names are the keys by which the runs look options up, so a name
    // changed here must be changed there too. Defaults and ranges in the texts repeat values kept
    // in the code, such as h264's 0-51 and 18, and have to be kept in step with it.
    std::vector<Command> listed{
        {"list",
         {"orvane-scenes",
          "Usage: orvane-scenes list [options] <result.csv> <input folder or video>",
          "Lists the scenes of an orvane result with their frames and times, as CSV or JSON, or as "
          "a cut list for editing tools and FFmpeg.",
          {result_argument, input_argument},
          withRange({{"output", 'o', "<file>", "write the list to this file rather than to standard output"},
           {"format", 0, "<format>",
            "csv (the default), json, edl (a CMX 3600 edit decision list), ffmpeg (a script for FFmpeg's "
            "concat demuxer) or chapters (FFmpeg's metadata file, one chapter per scene)"},
           {"fps", 0, "<rate>",
            "frames a second of a folder of frames, for its times (a video's times are its own)"},
           {"images", 0, "<folder>",
            "with --format json, list each scene's image files that images wrote into this folder"},
           {"filename", 0, "<template>", "the template images named them by, when not today's names"}}),
          {"Times are HH:MM:SS.mmm and seconds, rounded to the millisecond, from the start of the "
           "video stream: each frame's presentation time less the stream's start time (ffprobe's "
           "start_time), the clock players count and ffmpeg -ss seeks by, not the raw times "
           "ffprobe -show_frames prints. A first frame decoded after the stream's first packet starts "
           "after 0 (0.042 in the sample AVI, whose decoder gives its first picture with the second "
           "packet). A scene ends where the next begins.",
           "Without --fps the times of a folder of frames are left empty; edl and chapters need "
           "them, and ffmpeg a video file.",
           "edl: one cut event per scene, reel AX, the clip in \"* FROM CLIP NAME:\" and "
           "\"* SOURCE FILE:\", the scene and class in comments; timecodes count frames at the video's rate (drop-frame at 29.97 and "
           "59.94), the source from the video's own timecode or 00:00:00:00, the record from "
           "01:00:00:00.",
           "ffmpeg: take it with ffmpeg -copyts -f concat -safe 0 -segment_time_metadata 1 -i list.txt "
           "-fps_mode passthrough -vf select=concatdec_select out.mp4 (not with -c copy); its "
           "\"# segment_times\" line is for -force_key_frames and -segment_times.",
           "chapters: ffmpeg -i video -i chapters.txt -map_metadata 1 -codec copy out.mp4 puts them in.",
           range_note, dashes_note}},
         runList},
        {"split",
         {"orvane-scenes",
          "Usage: orvane-scenes split [options] <result.csv> <video> <outdir>",
          "Writes each scene of an orvane result as a clip of its own, "
          "<outdir>/<video name>-scene-NNN.<format>.",
          {result_argument,
           {"<video>", "the video the result was made from"},
           {"<outdir>", "the folder for the clips, made when missing"}},
          withRange({{"codec", 0, "<codec>",
            "h264 (the default where FFmpeg has libx264, else mpeg4), mpeg4, or ffv1 (lossless)"},
           {"quality", 0, "<n>",
            "lower is better; h264: rate factor 0-51 (default 18), mpeg4: quantiser 1-31 (default 2)"},
           {"format", 0, "<format>", "the clips' container: mp4 (the default; mkv for ffv1), mkv or mov"},
           {"filename", 0, "<template>", "name the clips by this template, the extension added: " + template_fields},
           {"audio", 0, "<which>", "the sound the clips carry: first (the default: the first audio stream), "
            "all, or none"},
           {"copy", 0, "", "copy the packets, nothing decoded: quick, but each clip starts at the keyframe "
            "at or before its scene, so it may start early"}}),
          {"Each clip is encoded anew from the decoded frames, so that it holds exactly its scene's "
           "frames, each at its own time from the clip's start, and its sound from its first frame to "
           "where its last ends: PCM as it is (MOV and Matroska), any other sound encoded anew as AAC "
           "(MP4, MOV) or FLAC (Matroska). The clips laid end to end hold the sound once.",
           "--copy copies the video's and the sound's packets as they are, into mp4 where it holds "
           "them, else mkv; it takes no --codec or --quality, and says how many frames early each "
           "clip starts.",
           "With --filename, {frame} and {time} are those of a clip's first frame; the template "
           "needs {scene} or {frame}.",
           template_note, range_note, dashes_note}},
         runSplit},
        {"images",
         {"orvane-scenes",
          "Usage: orvane-scenes images [options] <result.csv> <input folder or video> <outdir>",
          "Writes the first, middle and last frame of each scene of an orvane result as "
          "<outdir>/<name>-scene-NNN-01.png, -02, -03.",
          {result_argument, input_argument, {"<outdir>", "the folder for the images, made when missing"}},
          withRange({{"count", 0, "<k>",
            "images of each scene, 1 to 999, spread evenly from its first frame to its last "
            "(default 3)"},
           {"format", 0, "<format>", "png (the default) or jpg (jpeg is taken for jpg)"},
           {"filename", 0, "<template>", "name the images by this template, the extension added: " + template_fields}}),
          {"A scene of fewer frames than --count gives an image of each of its frames; --count 1 "
           "gives the middle one.",
           "With --filename, the template needs {frame}, or {scene} and (with more than one image "
           "a scene) {image}; {time} needs a video.",
           template_note, range_note, dashes_note}},
         runImages},
        {"report",
         {"orvane-scenes",
          "Usage: orvane-scenes report [options] <result.csv> <input folder or video> <outdir>",
          "Writes a page to look at in a browser, <outdir>/index.html: the input, a timeline of its scenes "
          "coloured by class, each scene with its frames, times and images, the scenes of each class "
          "together and, with --trace, the detector's plot, each keyframe linked to its scene.",
          {result_argument, input_argument, {"<outdir>", "the folder for the page, made when missing"}},
          withRange({{"trace", 0, "<trace.csv>", "the keyframe trace of the run (\"trace_file\"), for its plot"},
           {"run-report", 0, "<report.json>",
            "the file orvane --report wrote for the run: its settings and overrides go in the header"},
           {"single-file", 0, "", "hold the pictures inside the page rather than in <outdir>/images"},
           {"count", 0, "<k>", "images of each scene, 1 to 99, as images spreads them (default 3)"},
           {"fps", 0, "<rate>",
            "frames a second of a folder of frames, for its times (a video's times are its own)"}}),
          {"The images are 160 pixels wide, JPEG, named as images names them. The page loads nothing "
           "from elsewhere and runs no script, so it opens without a network and can be sent as it is "
           "with --single-file.",
           range_note, dashes_note}},
         runReport},
    };
    // detect takes split's, images' and report's options as its own.
    const auto usageOf = [&](const std::string& name) -> const command_line::ProgramUsage& {
        // The result is used without a check for the end, so the name must be one already listed.
        // The reference points into `listed` and holds only until the vector grows.
        return std::find_if(listed.begin(), listed.end(), [&](const Command& c) { return c.name == name; })->usage;
    };
    // Has to come after the entries it looks up. The new Command is complete before push_back can
    // move the vector's contents, so the three references are still good while detectUsage reads
    // them.
    listed.push_back({"detect", detectUsage(usageOf("split"), usageOf("images"), usageOf("report")), runDetect});
    return listed;
    }();
    // The table does not change after this, so pointers to its entries can be kept.
    return all;
}

} // namespace scenes
