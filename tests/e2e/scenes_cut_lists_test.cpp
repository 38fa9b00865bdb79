// orvane-scenes list --format edl, ffmpeg and chapters: each read by the
// tool it is written for (FFmpeg), or, for the EDL, by a reader of the
// CMX 3600 layout, and held against the scene list of the same run.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <boost/filesystem.hpp>

#include "scene_videos.h"

namespace {

namespace fs = boost::filesystem;

struct ListedScene {
    std::string scene, class_id;
    std::size_t first = 0, last = 0;
    double start = 0, end = 0;
};

std::vector<ListedScene> sceneList(const std::string& video)
{
    const auto run = e2e::runScenes({"list", e2e::sample_result, video});
    EXPECT_EQ(run.status, 0) << run.out;
    std::vector<ListedScene> scenes;
    const auto rows = e2e::csvRows(run.out);
    for (std::size_t k = 1; k < rows.size(); ++k)
        scenes.push_back({rows[k][0], rows[k][1], std::stoul(rows[k][2]), std::stoul(rows[k][3]),
                          std::stod(rows[k][7]), std::stod(rows[k][8])});
    return scenes;
}

std::string listed(const std::string& format, const std::string& video)
{
    const auto run = e2e::runScenes({"list", "--format", format, e2e::sample_result, video});
    EXPECT_EQ(run.status, 0) << run.out;
    return run.out;
}

e2e::RunResult ffmpeg(const std::vector<std::string>& arguments)
{
    e2e::RunOptions options;
    options.program = ORVANE_FFMPEG;
    return e2e::runOrvane(arguments, options);
}

// Each decoded frame's checksum, in order: which frames a list gives.
std::vector<std::string> frameSums(const std::vector<std::string>& input)
{
    std::vector<std::string> arguments{"-v", "error"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    for (const char* word : {"-map", "0:v", "-f", "framemd5", "-"})
        arguments.push_back(word);
    const auto run = ffmpeg(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> sums;
    for (const auto& line : e2e::lines(run.out))
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(',') + 2));
    return sums;
}

// The frames of a concat list as the README's exact command takes them.
std::vector<std::string> concatFrames(const std::string& list)
{
    return frameSums({"-copyts", "-f", "concat", "-safe", "0", "-segment_time_metadata", "1", "-i", list, "-vf",
                      "select=concatdec_select", "-fps_mode", "passthrough"});
}

std::string writeFile(const std::string& name, const std::string& text)
{
    const auto path = (fs::current_path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A CMX 3600 timecode back into a frame count: HH:MM:SS:FF at the rounded
// rate, and drop-frame (";" before the frames) skipping two labels a
// minute at 29.97, four at 59.94, but in every tenth minute.
std::size_t edlFrame(const std::string& code, int rate, bool drop)
{
    const int hours = std::stoi(code.substr(0, 2)), minutes = std::stoi(code.substr(3, 2));
    const int seconds = std::stoi(code.substr(6, 2)), frames = std::stoi(code.substr(9, 2));
    EXPECT_EQ(code[8], drop ? ';' : ':') << code;
    const int total_minutes = hours * 60 + minutes;
    const int skipped = drop ? rate / 15 * (total_minutes - total_minutes / 10) : 0;
    return static_cast<std::size_t>(((hours * 3600 + minutes * 60 + seconds) * rate + frames) - skipped);
}

struct EdlEvent {
    std::size_t number = 0, source_in = 0, source_out = 0, record_in = 0, record_out = 0;
    std::string reel, clip, file, scene, class_id;
};

struct Edl {
    std::string title;
    bool drop_frame = false;
    std::vector<EdlEvent> events;
};

// Reads the layout: a TITLE line, an FCM line, then each event's line
// (number, reel, track, transition, four timecodes) and the comment lines
// that follow it, starting with "*".
Edl readEdl(const std::string& text, int rate)
{
    Edl edl;
    const std::regex event_line(
        R"((\d{3,})  (\S{1,8}) +V +C +(\d\d:\d\d:\d\d[:;]\d\d) (\S{11}) (\S{11}) (\S{11}))");
    std::smatch match;
    for (const auto& line : e2e::lines(text)) {
        if (line.rfind("TITLE: ", 0) == 0) {
            edl.title = line.substr(7);
        } else if (line.rfind("FCM: ", 0) == 0) {
            EXPECT_TRUE(line == "FCM: DROP FRAME" || line == "FCM: NON-DROP FRAME") << line;
            edl.drop_frame = line == "FCM: DROP FRAME";
        } else if (std::regex_match(line, match, event_line)) {
            EdlEvent event;
            event.number = std::stoul(match[1]);
            event.reel = match[2];
            event.source_in = edlFrame(match[3], rate, edl.drop_frame);
            event.source_out = edlFrame(match[4], rate, edl.drop_frame);
            event.record_in = edlFrame(match[5], rate, edl.drop_frame);
            event.record_out = edlFrame(match[6], rate, edl.drop_frame);
            edl.events.push_back(event);
        } else if (line.rfind("* FROM CLIP NAME: ", 0) == 0 && !edl.events.empty()) {
            edl.events.back().clip = line.substr(18);
        } else if (line.rfind("* SOURCE FILE: ", 0) == 0 && !edl.events.empty()) {
            edl.events.back().file = line.substr(15);
        } else if (line.rfind("* SCENE: ", 0) == 0 && !edl.events.empty()) {
            edl.events.back().scene = line.substr(9);
        } else if (line.rfind("* CLASS: ", 0) == 0 && !edl.events.empty()) {
            edl.events.back().class_id = line.substr(9);
        } else {
            EXPECT_EQ(line, "") << "a line an EDL reader would not take";
        }
    }
    return edl;
}

struct EdlCase {
    e2e::SceneVideo video;
    int rate;
    bool drop_frame;
};

void PrintTo(const EdlCase& c, std::ostream* os)
{
    *os << c.video.name;
}

class CutListOfAVideo : public testing::TestWithParam<EdlCase> {
protected:
    void SetUp() override
    {
        if (!e2e::haveFfprobe())
            GTEST_SKIP() << "ffmpeg or ffprobe missing: scripts/setup-dependencies --tests installs them";
        folder = fs::temp_directory_path() / fs::unique_path("orvane-cut-lists-%%%%-%%%%");
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    void TearDown() override
    {
        if (!folder.empty()) {
            fs::current_path(fs::temp_directory_path());
            fs::remove_all(folder);
        }
    }
    fs::path folder;
};

} // namespace

TEST_P(CutListOfAVideo, EdlEventsGiveBackTheScenesFrames)
{
    const auto& c = GetParam();
    const auto scenes = sceneList(c.video.path);
    const Edl edl = readEdl(listed("edl", c.video.path), c.rate);
    EXPECT_EQ(edl.title, fs::path(c.video.path).stem().string());
    EXPECT_EQ(edl.drop_frame, c.drop_frame);
    ASSERT_EQ(edl.events.size(), scenes.size());
    std::size_t record = edlFrame(c.drop_frame ? "01:00:00;00" : "01:00:00:00", c.rate, c.drop_frame);
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        SCOPED_TRACE("event " + std::to_string(k + 1));
        const auto& event = edl.events[k];
        EXPECT_EQ(event.number, k + 1);
        EXPECT_EQ(event.reel, "AX");
        EXPECT_EQ(event.clip, fs::path(c.video.path).filename().string());
        EXPECT_TRUE(fs::equivalent(event.file, c.video.path)) << event.file;
        EXPECT_EQ(event.scene, scenes[k].scene);
        EXPECT_EQ(event.class_id, scenes[k].class_id.empty() ? "NONE" : scenes[k].class_id);
        // Source timecodes count frames from 0; the out point is exclusive.
        EXPECT_EQ(event.source_in + 1, scenes[k].first);
        EXPECT_EQ(event.source_out, scenes[k].last);
        EXPECT_EQ(event.record_in, record);
        record += event.source_out - event.source_in;
        EXPECT_EQ(event.record_out, record);
    }
}

TEST_P(CutListOfAVideo, FfmpegTakesEachSceneOfTheConcatListExactly)
{
    const auto& video = GetParam().video;
    const auto all = frameSums({"-i", video.path});
    const auto scenes = sceneList(video.path);
    const std::string list = listed("ffmpeg", video.path);
    // Each scene on its own, as a list a user kept one scene of.
    const auto blocks_start = list.find("\n\n");
    const std::string head = list.substr(0, blocks_start + 1);
    std::size_t at = blocks_start + 2;
    for (const auto& scene : scenes) {
        SCOPED_TRACE("scene " + scene.scene);
        const auto next = list.find("\n\n", at);
        const std::string one = head + list.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
        at = next + 2;
        const auto frames = concatFrames(writeFile("one.txt", one));
        ASSERT_EQ(frames.size(), scene.last - scene.first + 1);
        EXPECT_TRUE(std::equal(frames.begin(), frames.end(), all.begin() + (scene.first - 1)));
    }
    // The segment times split a new encoding at the scenes' first frames.
    const std::regex times_line("# segment_times ([0-9.,]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(list, match, times_line)) << list;
    const auto split = ffmpeg({"-v", "error", "-i", video.path, "-an", "-fps_mode", "passthrough",
                               "-force_key_frames", match[1], "-f", "segment", "-segment_times", match[1],
                               "-reset_timestamps", "1", "-c:v", "mpeg4", "scene%03d.mkv"});
    ASSERT_EQ(split.status, 0) << split.err;
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "scene%03zu.mkv", k);
        EXPECT_EQ(frameSums({"-i", name}).size(), scenes[k].last - scenes[k].first + 1) << name;
    }
}

TEST_P(CutListOfAVideo, ChaptersMuxedByTheReadmesCommandAreTheScenes)
{
    const auto& video = GetParam().video;
    const auto scenes = sceneList(video.path);
    const auto chapters = writeFile("chapters.txt", listed("chapters", video.path));
    const auto mux = ffmpeg({"-v", "error", "-i", video.path, "-i", chapters, "-map_metadata", "1", "-codec", "copy",
                             "chaptered.mp4"});
    ASSERT_EQ(mux.status, 0) << mux.err;
    e2e::RunOptions options;
    options.program = ORVANE_FFPROBE;
    const auto probe = e2e::runOrvane({"-v", "error", "-show_chapters", "-of", "csv=p=0", "chaptered.mp4"}, options);
    ASSERT_EQ(probe.status, 0) << probe.err;
    const auto rows = e2e::csvRows(probe.out); // id, time base, start, start_time, end, end_time, title
    ASSERT_EQ(rows.size(), scenes.size()) << probe.out;
    for (std::size_t k = 0; k < scenes.size(); ++k) {
        SCOPED_TRACE("chapter " + std::to_string(k));
        ASSERT_EQ(rows[k].size(), 7u);
        // The scene list's times and MP4's chapters are to the millisecond;
        // the first chapter begins with the video.
        EXPECT_NEAR(std::stod(rows[k][3]), k == 0 ? 0.0 : scenes[k].start, 0.0011);
        EXPECT_NEAR(std::stod(rows[k][5]), scenes[k].end, 0.0011);
        EXPECT_EQ(rows[k][6], scenes[k].class_id.empty() ? "No class" : "Class " + scenes[k].class_id);
    }
}

INSTANTIATE_TEST_SUITE_P(Videos, CutListOfAVideo,
                         testing::Values(EdlCase{e2e::sampleVideo(), 24, false},
                                         EdlCase{e2e::variableRateVideo(), 24, false},
                                         EdlCase{{"Ntsc", ORVANE_TEST_VIDEOS "/ntsc.mp4"}, 30, true}),
                         [](const testing::TestParamInfo<EdlCase>& info) { return info.param.video.name; });

TEST_F(CutListOfAVideo, AConcatListOfAllScenesIsTheVideoWhateverItsName)
{
    const std::string video = ORVANE_TEST_VIDEOS "/ntsc.mp4";
    // A quote ends a quoted name and a newline a directive: neither may
    // break the list or slip a directive into it.
    const auto quoted = (folder / "it's \"#1\" \\ x.mp4").string();
    fs::copy_file(video, quoted);
    const auto frames = concatFrames(writeFile("list.txt", listed("ffmpeg", quoted)));
    EXPECT_EQ(frames, frameSums({"-i", video}));

    const auto broken = (folder / "a\nfile 'b.mp4'").string();
    fs::copy_file(video, broken);
    const auto run = e2e::runScenes({"list", "--format", "ffmpeg", e2e::sample_result, broken});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("line break"), std::string::npos) << run.out;
}

TEST_F(CutListOfAVideo, EdlSourceTimecodesRunFromTheVideosOwn)
{
    // Camera files carry the timecode of their first frame; an editor's
    // tool matches the EDL's source timecodes against it.
    const std::string tagged = (folder / "tagged.mov").string();
    const auto tag = ffmpeg({"-v", "error", "-i", ORVANE_TEST_VIDEOS "/ntsc.mp4", "-c", "copy", "-timecode",
                             "10:59:59;28", tagged});
    ASSERT_EQ(tag.status, 0) << tag.err;
    const Edl edl = readEdl(listed("edl", tagged), 30);
    ASSERT_EQ(edl.events.size(), 5u);
    const std::size_t first = edlFrame("10:59:59;28", 30, true);
    EXPECT_EQ(edl.events[0].source_in, first);
    EXPECT_EQ(edl.events[1].source_in, first + 98);
    EXPECT_EQ(edl.events[1].record_in, edlFrame("01:00:00;00", 30, true) + 98);
}

TEST(CutListOfAFolder, TakesItsRateFromTheFps)
{
    // (Without --fps, or as an FFmpeg list, a folder is refused: see the
    // rejected command lines in scenes_usage_test.cpp.)
    const auto folder = fs::temp_directory_path() / fs::unique_path("orvane-cut-folder-%%%%-%%%%");
    e2e::linkSampleFrames(folder, 270);
    const auto run = [&](const char* format) {
        return e2e::runScenes({"list", "--format", format, "--fps", "29.97", e2e::sample_result, folder.string()});
    };
    const auto edl = run("edl");
    ASSERT_EQ(edl.status, 0) << edl.out;
    const Edl read = readEdl(edl.out, 30);
    EXPECT_TRUE(read.drop_frame);
    ASSERT_EQ(read.events.size(), 5u);
    EXPECT_EQ(read.events[4].source_in, 225u);
    EXPECT_EQ(read.events[4].source_out, 270u);
    EXPECT_EQ(read.events[4].clip, folder.filename().string());
    const auto chapters = run("chapters");
    ASSERT_EQ(chapters.status, 0) << chapters.out;
    // Frame 226 starts at 225 / 29.97 s, the last ends at 270 / 29.97 s.
    EXPECT_NE(chapters.out.find("START=7507508\nEND=9009010\ntitle=Class 2\n"), std::string::npos) << chapters.out;
    fs::remove_all(folder);
}
