// The traces the stages write under "trace_file", checked on the sample clip
// against the result file, the track lists and a gate of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../support/folder_contents.h"
#include "pipeline/config_files.h"
#include "pipeline/tray.h"
#include "run_orvane.h"
#include "trace_rows.h"
#include "vision/builtin_stages.h"

namespace fs = boost::filesystem;
using testutil::folderListing;

namespace {

const std::string examples = ORVANE_EXAMPLES;

std::string exampleSettings(const std::string& example)
{
    return examples + "/" + example + ".json";
}

// The example's settings with a trace asked of the keyframe stage and of
// the classifying stage, each by a key put first in the stage's member.
std::string settingsWithTraces(const e2e::TempDir& dir, const std::string& example,
                               const std::string& classifier)
{
    std::string text = e2e::readFile(exampleSettings(example));
    const auto addKey = [&](const std::string& member, const std::string& file) {
        const std::string opening = "\"" + member + "\": {";
        const auto at = text.find(opening);
        ASSERT_NE(at, std::string::npos) << member;
        text.insert(at + opening.size(), "\"trace_file\": \"" + file + "\", ");
    };
    addKey("ProcessTracksStage", "keyframe-trace.csv");
    addKey(classifier, "class-trace.csv");
    return dir.write(example + "-traced.json", text);
}

const std::map<std::string, std::string> classifiers = {
    {"feature-classes", "ClassRegionStage"}, {"histogram-classes", "ImageHistogramStage"}};

// A traced run of an example on the sample clip, shared by the tests.
struct TracedRun {
    e2e::RunResult result;
    std::string csv;
    e2e::CsvRows keyframe_trace;
    e2e::CsvRows class_trace;
    std::vector<std::string> listing;
};

// The traces are those of whole runs of the examples on the sample clip, the
// runs whose results are stored: some 10 s a case in the plain build on two
// CPUs and 20 s under ThreadSanitizer on one, as a shorter input would give
// another result and other traces.
class TraceTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new e2e::TempDir;
        runs = new std::map<std::string, TracedRun>;
    }
    static void TearDownTestSuite()
    {
        delete runs;
        delete dir;
    }

    // Run on first use: each test runs in a process of its own, and most
    // need one example only.
    static const TracedRun& traced(const std::string& example)
    {
        if (runs->count(example))
            return runs->at(example);
        const fs::path folder = dir->path() / example;
        fs::create_directories(folder);
        const auto settings = settingsWithTraces(*dir, example, classifiers.at(example));
        e2e::RunOptions options;
        options.working_directory = folder.string();
        TracedRun run;
        run.result = e2e::runOrvane(
            {"-p", examples + "/" + example + ".xml", "-s", settings, "-i", ORVANE_SAMPLE_FRAMES},
            options);
        run.csv = e2e::readFile((folder / (example + ".csv")).string());
        run.keyframe_trace = e2e::readCsvRows((folder / "keyframe-trace.csv").string());
        run.class_trace = e2e::readCsvRows((folder / "class-trace.csv").string());
        run.listing = folderListing(folder);
        return (*runs)[example] = run;
    }

    static e2e::TempDir* dir;
    static std::map<std::string, TracedRun>* runs;
};

e2e::TempDir* TraceTest::dir = nullptr;
std::map<std::string, TracedRun>* TraceTest::runs = nullptr;

const std::vector<std::string> keyframe_header = {"Frame", "Score", "Window", "Mean",
                                                  "Deviation", "Low", "High", "Keyframe"};
const std::vector<std::string> class_header = {"Keyframe", "Tag",   "Class",
                                               "Distance", "Limit", "Accepted"};

bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

TEST_F(TraceTest, TracesChangeNoResultAndAddOnlyTheirOwnFiles)
{
    for (const std::string example : {"feature-classes", "histogram-classes"}) {
        SCOPED_TRACE(example);
        const auto& run = traced(example);
        EXPECT_EQ(run.result.status, 0) << run.result.out;
        EXPECT_EQ(e2e::lines(run.result.out).size(), 1u) << run.result.out;
        EXPECT_EQ(run.csv, e2e::readFile(ORVANE_TEST_DATA "/" + example + ".csv"));
        EXPECT_EQ(run.listing, (std::vector<std::string>{"class-trace.csv", example + ".csv",
                                                          "keyframe-trace.csv"}));
        EXPECT_EQ(run.keyframe_trace.header, keyframe_header);
        EXPECT_EQ(run.class_trace.header, class_header);
        // One row for each frame of the clip.
        EXPECT_EQ(run.keyframe_trace.rows.size(), e2e::sampleFrames().size());
    }
}

// Whole runs of both examples, for their stored results (see TraceTest).
TEST(TraceAbsent, ARunWithoutTheKeyWritesTheResultAlone)
{
    for (const std::string example : {"feature-classes", "histogram-classes"}) {
        SCOPED_TRACE(example);
        EXPECT_EQ(e2e::readFile(exampleSettings(example)).find("trace_file"), std::string::npos);
        e2e::TempDir dir;
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        const auto run = e2e::runOrvane({"-p", examples + "/" + example + ".xml", "-s",
                                         exampleSettings(example), "-i", ORVANE_SAMPLE_FRAMES},
                                        options);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{example + ".csv"});
        EXPECT_EQ(e2e::readFile(dir.file(example + ".csv")),
                  e2e::readFile(ORVANE_TEST_DATA "/" + example + ".csv"));
    }
}

// The score of each frame, reckoned here from the track lists the tracker
// publishes: the tracker runs again on the same frames, fed the keyframe
// flags the trace gives for the frame before, as the run fed them.
TEST_F(TraceTest, EachScoreIsTheOneOfTheTrackListsOfItsFrame)
{
    const auto& trace = traced("feature-classes").keyframe_trace;
    const auto settings = pipeline::readSettingsFile(exampleSettings("feature-classes"));
    const auto& stages = vision::builtinStages();
    const auto grey = stages.at("GreyscaleConvertStage")->create("GreyscaleConvertStage", settings, nullptr);
    const auto tracker = stages.at("TrackFeaturesStage")->create("TrackFeaturesStage", settings, nullptr);
    auto tray = std::make_shared<pipeline::Tray>();

    const auto frames = e2e::sampleFrames();
    ASSERT_EQ(trace.rows.size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        tray->put("source", std::make_shared<cv::Mat>(cv::imread(frames[k], cv::IMREAD_COLOR)));
        if (k > 0)
            tray->put("keyframe", trace.rows[k - 1].at("Keyframe") == "1");
        ASSERT_TRUE(grey->execute(tray));
        ASSERT_TRUE(tracker->execute(tray));
        const auto ttl = *tray->get<std::shared_ptr<std::vector<unsigned char>>>("track_ttl").value();
        const auto errors = *tray->get<std::shared_ptr<std::vector<float>>>("track_error").value();
        const double n = static_cast<double>(ttl.size());
        double t = 0.0, e = 0.0;
        for (const auto found : ttl)
            t += found;
        for (const auto error : errors)
            e += static_cast<double>(error);
        const double score = (n / t) * (e / n);

        const auto& row = trace.rows[k];
        EXPECT_EQ(row.at("Frame"), std::to_string(k + 1));
        EXPECT_TRUE(sameDouble(e2e::csvNumber(row.at("Score")), score))
            << "frame " << k + 1 << ": the trace says " << row.at("Score") << ", the lists give "
            << score;
    }
}

TEST_F(TraceTest, TheKeyframesAreExactlyThoseOfTheResult)
{
    for (const std::string example : {"feature-classes", "histogram-classes"}) {
        SCOPED_TRACE(example);
        const auto& run = traced(example);
        std::vector<std::string> traced_keyframes, result_keyframes;
        for (const auto& row : run.keyframe_trace.rows) {
            EXPECT_TRUE(row.at("Keyframe") == "0" || row.at("Keyframe") == "1") << row.at("Frame");
            if (row.at("Keyframe") == "1")
                traced_keyframes.push_back(row.at("Frame"));
        }
        const auto result = e2e::lines(run.csv);
        for (std::size_t k = 1; k < result.size(); ++k)
            result_keyframes.push_back(result[k].substr(0, result[k].find(',')));
        EXPECT_EQ(traced_keyframes, result_keyframes);
        EXPECT_FALSE(result_keyframes.empty());
    }
}

// A gate of the test's own, from the example's window size and weighting,
// gives every column: the window it held, its mean and deviation, the band
// once it is full, and the verdict, which is always "outside the band".
TEST_F(TraceTest, TheWindowAndBandAreThoseOfTheGateAndDecideTheKeyframes)
{
    const auto settings = pipeline::readSettingsFile(exampleSettings("feature-classes"));
    const auto capacity =
        settings->get_child("ProcessTracksStage").get<std::size_t>("filter_buffer_size");
    const auto weighting = settings->get_child("ProcessTracksStage").get<double>("weighting");
    std::vector<double> window;
    std::size_t accepted_with_band = 0, rejected = 0;
    for (const auto& row : traced("feature-classes").keyframe_trace.rows) {
        SCOPED_TRACE("frame " + row.at("Frame"));
        const double score = e2e::csvNumber(row.at("Score"));
        EXPECT_EQ(row.at("Window"), std::to_string(window.size()));
        double mean = 0.0, squares = 0.0;
        for (const double x : window)
            mean += x;
        mean /= static_cast<double>(window.size());
        for (const double x : window)
            squares += (x - mean) * (x - mean);
        const double deviation = std::sqrt(squares / static_cast<double>(window.size()));
        if (window.empty()) {
            EXPECT_EQ(row.at("Mean"), "");
            EXPECT_EQ(row.at("Deviation"), "");
        } else {
            EXPECT_EQ(e2e::csvNumber(row.at("Mean")), mean);
            EXPECT_EQ(e2e::csvNumber(row.at("Deviation")), deviation);
        }
        const bool keyframe = row.at("Keyframe") == "1";
        if (window.size() < capacity) {
            EXPECT_EQ(row.at("Low"), "");
            EXPECT_EQ(row.at("High"), "");
            EXPECT_FALSE(keyframe);
        } else {
            const double low = e2e::csvNumber(row.at("Low"));
            const double high = e2e::csvNumber(row.at("High"));
            EXPECT_EQ(low, mean - weighting * deviation);
            EXPECT_EQ(high, mean + weighting * deviation);
            EXPECT_EQ(keyframe, !(low <= score && score <= high))
                << score << " against " << low << " to " << high;
            (keyframe ? rejected : accepted_with_band) += 1;
        }
        if (keyframe) {
            window.clear();
        } else {
            if (window.size() == capacity)
                window.erase(window.begin());
            window.push_back(score);
        }
    }
    EXPECT_GT(accepted_with_band, 100u);
    EXPECT_GT(rejected, 1u);
}

// The class trace, walked as the classifier walks its tags: each keyframe
// is compared with the tags so far in list order until one accepts it, and
// the one that accepts gives its class; when none does, it founds the next
// class. Each verdict is its distance against its limit.
TEST_F(TraceTest, TheClassTraceExplainsEveryClassOfTheResult)
{
    for (const std::string example : {"feature-classes", "histogram-classes"}) {
        SCOPED_TRACE(example);
        const auto& run = traced(example);
        struct Tag {
            std::string keyframe, class_id;
        };
        std::vector<Tag> tags;
        std::map<std::string, std::string> class_limits; // class -> the limit it was founded with
        const auto& rows = run.class_trace.rows;
        std::size_t next = 0;
        const auto result = e2e::lines(run.csv);
        for (std::size_t r = 1; r < result.size(); ++r) {
            const std::string keyframe = result[r].substr(0, result[r].find(','));
            const std::string class_id = result[r].substr(result[r].find(',') + 1);
            SCOPED_TRACE("keyframe " + keyframe);
            std::string joined;
            for (const auto& tag : tags) {
                ASSERT_LT(next, rows.size());
                const auto& row = rows[next++];
                EXPECT_EQ(row.at("Keyframe"), keyframe);
                EXPECT_EQ(row.at("Tag"), tag.keyframe);
                EXPECT_EQ(row.at("Class"), tag.class_id);
                EXPECT_EQ(row.at("Limit"), class_limits[tag.class_id]);
                const bool within = !row.at("Distance").empty() &&
                                    e2e::csvNumber(row.at("Distance")) <= e2e::csvNumber(row.at("Limit"));
                EXPECT_EQ(row.at("Accepted"), within ? "1" : "0");
                if (within) {
                    joined = tag.class_id;
                    break;
                }
            }
            if (joined.empty()) {
                ASSERT_LT(next, rows.size());
                const auto& founding = rows[next++];
                EXPECT_EQ(founding.at("Keyframe"), keyframe);
                EXPECT_EQ(founding.at("Tag"), "");
                EXPECT_EQ(founding.at("Distance"), "");
                EXPECT_EQ(founding.at("Accepted"), "");
                EXPECT_EQ(founding.at("Class"), std::to_string(class_limits.size()));
                class_limits[founding.at("Class")] = founding.at("Limit");
                joined = founding.at("Class");
            }
            EXPECT_EQ(joined, class_id);
            tags.push_back({keyframe, class_id});
        }
        EXPECT_EQ(next, rows.size()) << "rows left over";
    }
}

// An interrupted run leaves one whole row for each frame it ran, the same
// rows a whole run gives those frames.
TEST_F(TraceTest, AnInterruptedRunLeavesAWholeRowForEachFrameItRan)
{
    e2e::TempDir run_dir;
    e2e::linkLoopedSampleFrames(run_dir.file("frames"), 4 * e2e::sampleFrames().size());
    const auto settings = settingsWithTraces(run_dir, "feature-classes", "ClassRegionStage");
    const std::string trace = run_dir.file("keyframe-trace.csv");
    e2e::RunOptions options;
    options.working_directory = run_dir.path().string();
    options.signal_number = SIGINT;
    options.signal_when = [&] { return e2e::lines(e2e::readFile(trace)).size() > 300; };
    const auto run = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s", settings, "-i",
                                     run_dir.file("frames")},
                                    options);
    ASSERT_EQ(run.status, 130) << run.out;
    const std::string last = e2e::lines(run.out).back();
    const std::string prefix = "Error: Run interrupted by SIGINT after ";
    ASSERT_EQ(last.rfind(prefix, 0), 0u) << last;
    const std::size_t frames = std::stoul(last.substr(prefix.size()));

    const std::string text = e2e::readFile(trace);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto rows = e2e::readCsvRows(trace).rows; // throws on a cut row
    ASSERT_EQ(rows.size(), frames);
    const auto& whole = traced("feature-classes").keyframe_trace.rows;
    ASSERT_GE(rows.size(), whole.size());
    for (std::size_t k = 0; k < whole.size(); ++k)
        EXPECT_EQ(rows[k], whole[k]) << "frame " << k + 1;
}

TEST(TraceUnwritable, IsReportedAsTheResultFileIs)
{
    e2e::TempDir dir;
    e2e::linkSampleFrames(dir.path() / "frames", 100); // up to the first keyframe, 99
    struct Case {
        std::string member;
        std::string file;
        int status;
        std::vector<std::string> out; // "fps" stands for the rate line
    };
    const std::string absent = dir.file("absent/trace.csv");
    const std::vector<Case> cases = {
        {"ProcessTracksStage", "/dev/full", 4,
         {"Error: cannot write \"/dev/full\": No space left on device", "fps",
          "Error: Result not written: the last write failed for \"/dev/full\""}},
        {"ProcessTracksStage", absent, 2,
         {"Error: settings file \"" + dir.file("settings.json") +
          "\": member \"ProcessTracksStage\", key \"trace_file\": cannot write \"" + absent +
          "\": No such file or directory"}},
        {"ClassRegionStage", absent, 2,
         {"Error: settings file \"" + dir.file("settings.json") +
          "\": member \"ClassRegionStage\", key \"trace_file\": cannot write \"" + absent +
          "\": No such file or directory"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member + " " + c.file);
        std::string text = e2e::readFile(exampleSettings("feature-classes"));
        const std::string opening = "\"" + c.member + "\": {";
        text.insert(text.find(opening) + opening.size(), "\"trace_file\": \"" + c.file + "\", ");
        const auto settings = dir.write("settings.json", text);
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        const auto run = e2e::runOrvane(
            {"-p", examples + "/feature-classes.xml", "-s", settings, "-i", dir.file("frames")}, options);
        EXPECT_EQ(run.status, c.status) << run.out;
        auto out = e2e::lines(run.out);
        for (auto& line : out)
            if (line.rfind("fps: ", 0) == 0)
                line = "fps";
        EXPECT_EQ(out, c.out);
    }
}
