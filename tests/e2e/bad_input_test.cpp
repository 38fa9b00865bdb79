// Bad inputs given to the real binary. Every one must end in order: a line
// on standard output naming the file, stage, key or slot at fault, the
// status the README documents, no hang and no death by a signal.
//
// Covered elsewhere and not repeated here:
//   missing pipeline and settings files, a folder as the pipeline file, an
//   unclosed element, a missing colon, text nested 100,000 deep, a missing
//   member or key, an input that does not exist or is a settings file
//   -> command_line_test.cpp;
//   "5.0" as kernel size, text as sigma and as resize factor, an even
//   kernel, a resize to nothing, equalising a colour frame
//   -> conditioning_test.cpp; empty, truncated and stray files and dangling
//   links among the frames -> command_line_test.cpp; a frame of another size
//   in a short run -> keyframes_test.cpp; a CSV whose every write fails
//   -> classes_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sys/stat.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../support/png_writer.h"
#include "replicas/opencv_calls.h"
#include "run_orvane.h"

namespace fs = boost::filesystem;
using e2e::RunResult;

namespace {

const std::string examples = ORVANE_EXAMPLES;
const std::string test_data = ORVANE_TEST_DATA;

struct Invocation {
    std::string pipeline = examples + "/feature-classes.xml";
    std::string settings = examples + "/feature-classes.json";
    std::string input;
    std::vector<std::string> named; // what the last line must name
};

// What a run is told when it may not read a file; with a folder standing in
// for the file, the message says so instead.
std::string refusal()
{
    return e2e::fileRightsHonoured() ? "Permission denied" : "it is a folder";
}

// The files of one run: three sample frames in a folder of its own, where
// the run also writes its CSV.
struct Workspace {
    e2e::TempDir dir;
    std::string frames = dir.file("frames");

    Workspace() { e2e::linkSampleFrames(frames, 3); }

    Invocation defaults() const
    {
        Invocation call;
        call.input = frames;
        return call;
    }

    // The feature example's settings with pieces of text replaced.
    std::string settingsWith(const std::vector<std::pair<std::string, std::string>>& changes) const
    {
        std::string text = e2e::readFile(examples + "/feature-classes.json");
        for (const auto& [from, to] : changes) {
            EXPECT_NE(text.find(from), std::string::npos) << from;
            boost::algorithm::replace_first(text, from, to);
        }
        return dir.write("settings.json", text);
    }

    // Takes every right away from a file or folder. Root reads it anyway, so
    // runs give up that power; where they cannot, a folder may stand in for
    // a file that is read whole (it cannot be read as one either). Returns
    // false when the case cannot be made here.
    bool makeUnreadable(const std::string& path, bool folder_stands_in) const
    {
        if (e2e::fileRightsHonoured()) {
            fs::permissions(path, fs::no_perms);
            return true;
        }
        if (!folder_stands_in)
            return false;
        std::cout << "note: root reads " << path
                  << " whatever its rights here; a folder stands in for it\n";
        fs::remove(path);
        fs::create_directory(path);
        return true;
    }

    // The feature example's settings with the CSV at `csv`, and the line
    // that refuses it for `reason`.
    Invocation writingCsvTo(const std::string& csv, const std::string& reason) const
    {
        auto call = defaults();
        call.settings =
            settingsWith({{R"("filename": "feature-classes.csv")",
                           "\"filename\": \"" + csv + "\""}});
        call.named = {"Error: settings file \"" + call.settings +
                      "\": member \"WriteTagsStage\", key \"filename\": cannot write \"" + csv +
                      "\": " + reason};
        return call;
    }

    std::string pipeWithoutWriter(const std::string& name) const
    {
        const std::string path = dir.file(name);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        return path;
    }

    RunResult run(const Invocation& call) const
    {
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        options.timeout_seconds = 60;
        options.honour_file_rights = true;
        return e2e::runOrvane({"-p", call.pipeline, "-s", call.settings, "-i", call.input},
                              options);
    }
};

// What every bad input must show; returns the lines of standard output.
std::vector<std::string> expectOrderlyEnd(const RunResult& result, int status,
                                          const std::vector<std::string>& named)
{
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, status) << result.out;
    EXPECT_EQ(result.err, "");
    const auto out = e2e::lines(result.out);
    if (out.empty()) {
        ADD_FAILURE() << "nothing on standard output";
        return out;
    }
    EXPECT_EQ(out.back().rfind("Error: ", 0), 0u) << out.back();
    for (const auto& name : named)
        EXPECT_NE(out.back().find(name), std::string::npos) << name << " not in " << out.back();
    return out;
}

struct Case {
    std::string what;
    // Empties `input` when the case cannot be made on this machine.
    std::function<Invocation(const Workspace&)> prepare;
};

} // namespace

TEST(BadInput, UnusableConfigurationEndsWithStatus2AndOneLine)
{
    // Each case prepares its run and what the error line must name.
    const std::vector<Case> cases = {
        {"pipeline file without read rights",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.pipeline = t.dir.write("pipeline.xml", e2e::readFile(call.pipeline));
             if (!t.makeUnreadable(call.pipeline, true))
                 call.input.clear();
             call.named = {call.pipeline, refusal()};
             return call;
         }},
        {"settings file without read rights",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings = t.settingsWith({});
             if (!t.makeUnreadable(call.settings, true))
                 call.input.clear();
             call.named = {call.settings, refusal()};
             return call;
         }},
        {"a pipe nobody writes to as the pipeline file",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.pipeline = t.pipeWithoutWriter("pipeline.xml");
             call.named = {call.pipeline, "is empty"};
             return call;
         }},
        {"a pipe nobody writes to as the settings file",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings = t.pipeWithoutWriter("settings.json");
             call.named = {call.settings, "is empty"};
             return call;
         }},
        {"an endless file as the settings file",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings = "/dev/zero";
             call.named = {call.settings, "more than 16 MiB"};
             return call;
         }},
        {"an empty pipeline file",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.pipeline = t.dir.write("pipeline.xml", "");
             call.named = {call.pipeline, "is empty"};
             return call;
         }},
        {"a closing tag that does not match its element",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.pipeline = t.dir.write(
                 "pipeline.xml", "<Parallel>\n  <GreyscaleConvertStage/>\n</Paralel>\n");
             call.named = {call.pipeline, "line 3", "Paralel"};
             return call;
         }},
        {"the sample video as the pipeline file",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.pipeline = examples + "/data/Megamind.avi";
             call.named = {call.pipeline};
             return call;
         }},
        {"settings cut off inside a member",
         [](const Workspace& t) {
             auto call = t.defaults();
             const auto text = e2e::readFile(call.settings);
             call.settings =
                 t.dir.write("settings.json", text.substr(0, text.find("\"weighting\"")));
             call.named = {call.settings, "line"};
             return call;
         }},
        {"a comma before a closing brace",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings =
                 t.settingsWith({{R"("output_image": "grey"})", R"("output_image": "grey",})"}});
             call.named = {call.settings, "line 3"};
             return call;
         }},
        {"1.5 as weighting",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings = t.settingsWith({{R"("weighting": 4)", R"("weighting": 1.5)"}});
             call.named = {call.settings, "ProcessTracksStage", "weighting", "1.5"};
             return call;
         }},
        {"a negative window size",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings = t.settingsWith(
                 {{R"("filter_buffer_size": 20)", R"("filter_buffer_size": -20)"}});
             call.named = {call.settings, "ProcessTracksStage", "filter_buffer_size", "-20"};
             return call;
         }},
        {"a text file as the input video",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.input = t.dir.write("clip.avi", "not a video\n");
             call.named = {call.input};
             return call;
         }},
        {"a video without read rights",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.input = t.dir.write("clip.avi", e2e::readFile(examples + "/data/Megamind.avi"));
             if (!t.makeUnreadable(call.input, false))
                 call.input.clear();
             call.named = {call.input};
             return call;
         }},
        {"a frame folder without read rights",
         [](const Workspace& t) {
             auto call = t.defaults();
             if (!t.makeUnreadable(call.input, false))
                 call.input.clear();
             call.named = {call.input, refusal()};
             return call;
         }},
        {"a pipe as the input",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.input = t.pipeWithoutWriter("clip.avi");
             call.named = {call.input};
             return call;
         }},
        {"a CSV in a folder that does not exist",
         [](const Workspace& t) {
             return t.writingCsvTo(t.dir.file("absent/result.csv"), "No such file or directory");
         }},
        {"a CSV in a folder without write rights",
         [](const Workspace& t) {
             const std::string locked = t.dir.file("locked");
             fs::create_directory(locked);
             fs::permissions(locked, fs::owner_read | fs::owner_exe);
             auto call = t.writingCsvTo(locked + "/result.csv", "Permission denied");
             if (!e2e::fileRightsHonoured())
                 call.input.clear();
             return call;
         }},
        {"a CSV path that runs through a file",
         [](const Workspace& t) {
             return t.writingCsvTo(t.dir.write("plain-file", "") + "/result.csv",
                                   "Not a directory");
         }},
        {"a folder as the CSV",
         [](const Workspace& t) {
             fs::create_directories(t.dir.file("folder.csv/inside"));
             return t.writingCsvTo(t.dir.file("folder.csv"), "Is a directory");
         }},
        {"an empty CSV name",
         [](const Workspace& t) {
             auto call = t.defaults();
             call.settings = t.settingsWith(
                 {{R"("filename": "feature-classes.csv")", R"("filename": "")"}});
             call.named = {call.settings,
                           R"(member "WriteTagsStage", key "filename": the file name is empty)"};
             return call;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Workspace workspace;
        const Invocation call = c.prepare(workspace);
        if (call.input.empty()) {
            continue;
        }
        const auto out = expectOrderlyEnd(workspace.run(call), 2, call.named);
        EXPECT_EQ(out.size(), 1u) << testing::PrintToString(out);
    }
}

TEST(BadInput, SlotsOfTheWrongTypeAreNamedBeforeTheFirstFrameAndStopTheRunWithStatus3)
{
    // Each settings change points a stage's input at a slot that a stage
    // fills with a value of another type: the stages' contracts name the
    // clash before any frame, and the tray's check stops the run on the
    // frame where the stage first reads it.
    const std::string image = "an image (std::shared_ptr<cv::Mat>)";
    const std::string flag = "a flag (bool)";
    struct Misnamed {
        std::string from, to;
        std::string clash;       // the warning after the settings file
        std::string stage, slot; // the stage that reads the slot
        int frames;              // the frame on which the mismatch is first read
    };
    const Misnamed misnamed[] = {
        // A keyframe flag read from the grey image.
        {R"("filename": "feature-classes.csv", "input_keyframe": "keyframe")",
         R"("filename": "feature-classes.csv", "input_keyframe": "grey")",
         R"(stage WriteTagsStage reads slot "grey" (key "input_keyframe") as )" + flag +
             R"(, but stage GreyscaleConvertStage writes it (key "output_image") as )" + image,
         "WriteTagsStage", "grey", 1},
        // An image read from the keyframe flag.
        {R"("ClassRegionStage": {"input_image": "grey")",
         R"("ClassRegionStage": {"input_image": "keyframe")",
         R"(stage ClassRegionStage reads slot "keyframe" (key "input_image") as )" + image +
             R"(, but stage TrackFeaturesStage writes it (key "input_keyframe") as )" + flag,
         "ClassRegionStage", "keyframe", 1},
        // The TTL bytes read from the error list of floats.
        {R"("input_track_ttl": "track_ttl")", R"("input_track_ttl": "track_error")",
         R"(stage ProcessTracksStage reads slot "track_error" (key "input_track_ttl") as a list of )"
         R"(bytes (std::shared_ptr<std::vector<unsigned char>>), but stage TrackFeaturesStage writes )"
         R"(it (key "output_track_error") as a list of numbers (std::shared_ptr<std::vector<float>>))",
         "ProcessTracksStage", "track_error", 1},
        // The flag read from the tracker's own track positions, which exist
        // from frame 2 on.
        {R"("input_keyframe": "keyframe",
        "output_tracks")",
         R"("input_keyframe": "tracks",
        "output_tracks")",
         R"(stage TrackFeaturesStage reads slot "tracks" (key "input_keyframe") as )" + flag +
             R"(, but it writes it (key "output_tracks") as a list of points )"
             R"((std::shared_ptr<std::vector<cv::Point2f>>))",
         "TrackFeaturesStage", "tracks", 2},
    };
    for (const auto& m : misnamed) {
        SCOPED_TRACE(m.to);
        const Workspace workspace;
        auto call = workspace.defaults();
        call.settings = workspace.settingsWith({{m.from, m.to}});
        const std::string frames =
            std::to_string(m.frames) + (m.frames == 1 ? " frame" : " frames");
        const auto out = expectOrderlyEnd(workspace.run(call), 3,
                                          {"Run stopped after " + frames + ": stage " + m.stage +
                                           ": Bad cast when retrieving " + m.slot + " from tray"});
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], "Warning: settings file \"" + call.settings + "\": " + m.clash);
        EXPECT_EQ(out[1], "boost::bad_any_cast: failed conversion using boost::any_cast");
    }
}

// A device passes the check before the first frame and is written in place at
// every keyframe; what the device does with the write decides. /dev/full
// refuses every write as a full disk would.
TEST(BadInput, ADeviceAsTheCsvIsWrittenInPlaceAndAFailedLastWriteEndsWithStatus4)
{
    struct Device {
        std::string csv;
        int status;
        std::string refusal; // what each write gives, empty when it succeeds
    };
    const Device devices[] = {
        {"/dev/null", 0, ""},
        {"/dev/full", 4, "No space left on device"},
    };
    for (const auto& device : devices) {
        SCOPED_TRACE(device.csv);
        ASSERT_EQ(fs::status(device.csv).type(), fs::character_file);
        const Workspace workspace;
        auto call = workspace.defaults();
        // Every frame a keyframe, so that the three frames give three writes.
        call.settings = workspace.settingsWith(
            {{R"("filename": "feature-classes.csv")", "\"filename\": \"" + device.csv + "\""},
             {R"("filter_buffer_size": 20)", R"("filter_buffer_size": 0)"}});
        const auto result = workspace.run(call);
        EXPECT_EQ(result.status, device.status) << result.out;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> expected{
            "Warning: settings file \"" + call.settings +
            "\": member \"ProcessTracksStage\", key \"filter_buffer_size\": 0 keeps no scores to "
            "judge a frame by, so every frame is a keyframe"};
        if (!device.refusal.empty())
            expected.insert(expected.end(), 3,
                            "Error: cannot write \"" + device.csv + "\": " + device.refusal);
        expected.push_back("fps: (the rate)");
        if (!device.refusal.empty())
            expected.push_back("Error: Result not written: the last write failed for \"" +
                               device.csv + "\"");
        auto out = e2e::lines(result.out);
        for (auto& line : out)
            if (line.rfind("fps: ", 0) == 0)
                line = "fps: (the rate)";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(fs::status(device.csv).type(), fs::character_file);
        EXPECT_EQ(std::distance(fs::directory_iterator(workspace.dir.path()),
                                fs::directory_iterator()),
                  2)
            << "only the frames and the settings";
    }
}

TEST(BadInput, FramesThatCannotBeReadAreSkipped)
{
    const Workspace workspace;
    const std::string locked = workspace.dir.write("frames/frame_00002a.png",
                                         e2e::readFile(e2e::sampleFrames()[3]));
    const bool locked_made = e2e::fileRightsHonoured();
    if (locked_made)
        fs::permissions(locked, fs::no_perms);
    workspace.pipeWithoutWriter("frames/frame_00002b.png");

    const auto result = workspace.run(workspace.defaults());
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.out;
    const auto out = e2e::lines(result.out);
    // The pipe is no regular file and is passed over like a folder. The
    // few frames hold no keyframe, which is said before the last line.
    ASSERT_EQ(out.size(), locked_made ? 3u : 2u) << result.out;
    if (locked_made) {
        EXPECT_EQ(out[0], "Warning: skipping \"" + locked + "\": permission denied");
    }
    EXPECT_EQ(out[out.size() - 2].rfind("Warning: the result file \"feature-classes.csv\" was not written", 0), 0u)
        << result.out;
    EXPECT_EQ(out.back().rfind("fps: ", 0), 0u);
}

// Frames that make libpng warn (here of a colour profile that is no ICC
// profile) are used; the warning comes once, in the
// run's words, on standard output, and nothing reaches standard error from
// any read-ahead thread.
TEST(BadInput, LibpngWarningsAboutFramesAreSaidOnceOnStandardOutput)
{
    if (replicas::openCvCallsChosen())
        GTEST_SKIP() << "OpenCV's own calls leave libpng's warnings to imread, which prints them on standard error";
    const Workspace workspace;
    std::vector<std::string> frames;
    const auto samples = e2e::sampleFrames();
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string content = testutil::withBadColourProfile(e2e::readFile(samples[k]));
        const std::string name = fs::path(samples[k]).filename().string();
        fs::remove(workspace.frames + "/" + name); // a link to the sample
        frames.push_back(workspace.dir.write("frames/" + name, content));
    }

    const auto result = workspace.run(workspace.defaults());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const auto out = e2e::lines(result.out);
    ASSERT_FALSE(out.empty()) << result.out;
    const std::string said = "Warning: frame \"" + frames[0] + "\": libpng: iCCP: ";
    EXPECT_EQ(out[0].rfind(said, 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("libpng", result.out.find(said) + said.size()), std::string::npos)
        << "said more than once:\n" << result.out;
}

// A stage failure after some keyframes leaves the CSV of those keyframes as
// it was written at the last of them: whole, and holding nothing later.
class FailureAfterKeyframes : public testing::TestWithParam<std::string> {};

TEST_P(FailureAfterKeyframes, LeavesTheirCsvWhole)
{
    const std::string example = GetParam();
    const std::size_t good_frames = 210;
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.file("frames"), good_frames);
    cv::imwrite(dir.file("frames/frame_00211.png"), cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)));
    e2e::linkSampleFrames(dir.file("frames"), 10, good_frames + 1);

    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.timeout_seconds = 120;
    const auto result =
        e2e::runOrvane({"-p", examples + "/" + example + ".xml", "-s",
                        examples + "/" + example + ".json", "-i", dir.file("frames")},
                       options);
    const auto out = expectOrderlyEnd(
        result, 3,
        {"Run stopped after " + std::to_string(good_frames + 1) +
         " frames: stage TrackFeaturesStage cannot work on \"" + dir.file("frames/frame_00211.png") +
         "\": its \"grey\" image is 64x48 pixels, unlike the 720x528 of the frames before it"});

    // The stored result of the whole clip, cut after the good frames.
    std::string expected;
    for (const auto& row : e2e::lines(e2e::readFile(test_data + "/" + example + ".csv")))
        if (expected.empty() || std::stoul(row.substr(0, row.find(','))) <= good_frames)
            expected += row + "\n";
    ASSERT_GT(e2e::lines(expected).size(), 2u) << "the good frames hold several keyframes";
    EXPECT_EQ(e2e::readFile(dir.file(example + ".csv")), expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, FailureAfterKeyframes,
                         testing::Values("feature-classes", "histogram-classes"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return boost::algorithm::replace_all_copy(info.param, "-", "_");
                         });
