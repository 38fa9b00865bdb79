// orvane-scenes on what it cannot use: one line naming the problem, a
// status saying whose problem it is, and nothing left under a final name.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include "scene_videos.h"

namespace {

// One row of the table below. Each row is one run of the program, and a row expects status 2 when
// the result file, the input or an option is at fault, and 3 when the output folder cannot be
// used.
struct BadCase {
    // Goes into the trace, so that a failed expectation names its row.
    std::string what;
    std::vector<std::string> arguments; // {} in a word: the test's folder
    // Kept without its newline. The test adds one and compares the whole of standard output, so a
    // second line would fail the row.
    std::string line;                   // {} as above
    int status;
};

// Puts the folder in place of each {}. The search resumes behind the text just inserted, so a
// folder whose own name held {} would not be expanded again and the loop ends. With folder
// "/tmp/t", "{}/out" becomes "/tmp/t/out" and the next search starts at 6. Text without {} comes
// back unchanged.
std::string placed(std::string text, const std::string& folder)
{
    for (auto at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + folder.size()))
        text.replace(at, 2, folder);
    return text;
}

} // namespace

TEST(ScenesBadInput, EndsWithOneLineAndLeavesNothingBehind)
{
    e2e::TempDir dir;
    // Differs from a result file in its first column's name alone; the row under it would be fine.
    dir.write("header.csv", "Frame,Class\n99,0\n");
    // Keyframe 99 is within the 270 frames of the sample and 300 is not, so the error has to name
    // the second row's keyframe.
    dir.write("past.csv", "Keyframe,Class\n99,0\n300,1\n");
    dir.write("order.csv", "Keyframe,Class\n155,0\n99,1\n");
    // Keyframes must rise strictly: an equal one is refused with the same message as a smaller
    // one.
    dir.write("twice.csv", "Keyframe,Class\n99,0\n99,1\n");
    dir.write("not-a-video.mp4", "no video in here");
    // Serves two rows: as the output folder itself it exists but is no folder, and as the parent
    // of one it makes the system answer "Not a directory".
    dir.write("a-file", "");
    const std::string video = e2e::sampleVideo().path;
    const std::string frames = ORVANE_SAMPLE_FRAMES;
    const std::string result = e2e::sample_result;
    const std::string not_a_result = "Error: result file \"{}/header.csv\" does not start with Keyframe,Class";
    // Holds no {}, and is the same for the video and the folder of frames, since both have 270
    // frames.
    const std::string past_end = "Error: keyframe 300 lies past the end of the input (270 frames)";
    const std::string out_of_order =
        "Error: result file \"{}/order.csv\", line 3: keyframe 99 does not come after keyframe 155";
    const std::string unreadable = "Error: input \"{}/not-a-video.mp4\" is neither a folder nor a readable video";
    // The temporary folder's path is known only at run time, so the rows keep {} and the loop
    // fills it in, in the arguments and in the expected line alike.
    const BadCase cases[] = {
        {"list: not a result", {"list", "{}/header.csv", video}, not_a_result, 2},
        {"split: not a result", {"split", "{}/header.csv", video, "{}/out"}, not_a_result, 2},
        {"images: not a result", {"images", "{}/header.csv", frames, "{}/out"}, not_a_result, 2},
        {"list: past the end", {"list", "{}/past.csv", frames}, past_end, 2},
        {"split: past the end", {"split", "{}/past.csv", video, "{}/out"}, past_end, 2},
        {"images: past the end", {"images", "{}/past.csv", video, "{}/out"}, past_end, 2},
        {"list: out of order", {"list", "{}/order.csv", video}, out_of_order, 2},
        {"split: out of order", {"split", "{}/order.csv", video, "{}/out"}, out_of_order, 2},
        {"images: the same keyframe twice",
         {"images", "{}/twice.csv", frames, "{}/out"},
         "Error: result file \"{}/twice.csv\", line 3: keyframe 99 does not come after keyframe 99", 2},
        {"list: no such result",
         {"list", "{}/missing.csv", video},
         "Error: cannot open result file \"{}/missing.csv\"", 2},
        {"list: input that does not open", {"list", result, "{}/not-a-video.mp4"}, unreadable, 2},
        {"split: input that does not open", {"split", result, "{}/not-a-video.mp4", "{}/out"}, unreadable, 2},
        {"images: input that does not open",
         {"images", result, "{}/not-a-video.mp4", "{}/out"}, unreadable, 2},
        {"images: no such input",
         {"images", result, "{}/nowhere", "{}/out"},
         "Error: input \"{}/nowhere\" is neither a folder nor a video file", 2},
        {"split: a folder of frames",
         {"split", result, frames, "{}/out"},
         "Error: split needs a video file, and \"" + frames + "\" is a folder", 2},
        {"list: --fps for a video",
         {"list", "--fps", "25", result, video},
         "Error: --fps is for a folder of frames: the times of video \"" + video +
             "\" come from the video itself", 2},
        {"split: output folder inside a file",
         {"split", result, video, "{}/a-file/out"},
         "Error: cannot make output folder \"{}/a-file/out\": Not a directory", 3},
        {"images: output folder is a file",
         {"images", result, frames, "{}/a-file"},
         "Error: output folder \"{}/a-file\" is not a folder", 3},
        {"report: past the end", {"report", "{}/past.csv", frames, "{}/out"}, past_end, 2},
        {"report: input that does not open",
         {"report", result, "{}/not-a-video.mp4", "{}/out"}, unreadable, 2},
        {"report: output folder is a file",
         {"report", result, frames, "{}/a-file"},
         "Error: output folder \"{}/a-file\" is not a folder", 3},
        {"list: output in no folder",
         {"list", "-o", "{}/nowhere/list.csv", result, video},
         "Error: cannot write in output folder \"{}/nowhere\": No such file or directory", 3},
    };
    // Taken after the fixtures are written and before the first run. The rows share the folder, so
    // something left by one row also fails the rows after it.
    const auto before = e2e::folderNames(dir.path().string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments;
        for (const auto& word : c.arguments)
            arguments.push_back(placed(word, dir.path().string()));
        const auto run = e2e::runScenes(arguments);
        EXPECT_EQ(run.status, c.status);
        // The error is expected on standard output, and standard error has to stay empty.
        EXPECT_EQ(run.out, placed(c.line, dir.path().string()) + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(e2e::folderNames(dir.path().string()), before) << "something was left behind";
    }
}

// Root writes wherever it likes unless it gives that power up, as the run
// does here where it can.
TEST(ScenesBadInput, AnOutputFolderWithoutWriteRightsIsNamed)
{
    if (!e2e::fileRightsHonoured())
        GTEST_SKIP() << "file rights are not honoured here";
    e2e::TempDir dir;
    const std::string out = dir.file("locked");
    // The folder exists before the run, so making it cannot be what fails. Mode 0555 lets it be
    // entered and listed but not written to, which also keeps the listing below possible.
    boost::filesystem::create_directories(out);
    ::chmod(out.c_str(), 0555);
    e2e::RunOptions options;
    options.honour_file_rights = true;
    for (const std::string& command : {std::string("split"), std::string("images"), std::string("report")}) {
        SCOPED_TRACE(command);
        const auto run = e2e::runScenes({command, e2e::sample_result, e2e::sampleVideo().path, out}, options);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "Error: cannot write in output folder \"" + out + "\": Permission denied\n");
        EXPECT_TRUE(e2e::folderNames(out).empty());
    }
    ::chmod(out.c_str(), 0755);
}

// A clip whose final name is taken by a folder stops the run before any
// clip gets its final name.
TEST(ScenesBadInput, AFailureHalfWayLeavesNoClipUnderItsFinalName)
{
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    // Scenes are numbered from 000, so three clips come before the blocked one. A run that named
    // each clip as soon as it was finished would leave those behind.
    boost::filesystem::create_directories(out + "/Megamind-scene-003.mp4");
    const auto run = e2e::runScenes({"split", "--codec", "mpeg4", e2e::sample_result,
                                     e2e::sampleVideo().path, out});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "Error: cannot write \"" + out + "/Megamind-scene-003.mp4\": it is a folder\n");
    // The listing includes names that begin with a dot, so a leftover temporary would fail this
    // too.
    EXPECT_EQ(e2e::folderNames(out), std::vector<std::string>{"Megamind-scene-003.mp4"});
}

TEST(ScenesBadInput, AnInterruptedSplitLeavesNothingBehind)
{
    e2e::TempDir dir;
    // Only a path: the test does not make the folder, so the run has to make it and also remove
    // it.
    const std::string out = dir.file("clips");
    e2e::RunOptions options;
    options.signal_number = SIGINT;
    // Once the first clip is being written under its temporary name.
    options.signal_when = [&] {
        const auto names = e2e::folderNames(out);
        // The folder may be missing or empty when this is asked, so the empty check must come
        // before front(). rfind with position 0 tests for a prefix, and the leading dot tells the
        // temporary name from the final one.
        return !names.empty() && names.front().rfind(".Megamind-scene-000", 0) == 0;
    };
    const auto run = e2e::runScenes({"split", e2e::sample_result, e2e::sampleVideo().path, out}, options);
    // 128 plus the signal's number, and SIGINT is 2.
    EXPECT_EQ(run.status, 130) << run.out;
    EXPECT_EQ(run.out, "Error: stopped by SIGINT; nothing was written\n");
    EXPECT_FALSE(boost::filesystem::exists(out)) << "the folder made for the run goes too";
}

// What timeout and a kill of a process group send: the same request twice,
// 20 ms apart. It is one request, and the split stops as in order.
TEST(ScenesBadInput, TwoSigtermsInAMomentStopASplitInOrder)
{
    e2e::TempDir dir;
    const std::string out = dir.file("clips");
    e2e::RunOptions options;
    options.signal_number = SIGTERM;
    // The second signal can arrive while the first is still being handled. The expectations match
    // those for a single signal, so it must not cut the clean-up short.
    options.repeat_signal_after_ms = 20;
    options.signal_when = [&] {
        const auto names = e2e::folderNames(out);
        return !names.empty() && names.front().rfind(".Megamind-scene-000", 0) == 0;
    };
    const auto run = e2e::runScenes({"split", e2e::sample_result, e2e::sampleVideo().path, out}, options);
    // SIGTERM is 15, so this is 143.
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.out;
    EXPECT_EQ(run.out, "Error: stopped by SIGTERM; nothing was written\n");
    EXPECT_FALSE(boost::filesystem::exists(out)) << "no temporary and no folder is left";
}
