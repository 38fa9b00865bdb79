/*
 * Checks the keyframe decision from the score of one frame's tracks up to the stage that acts on
 * it. A score is worked out from a TTL list and an error list, and the stage offers it to a gate
 * that remembers recent scores: a score the gate turns away makes the frame a keyframe and empties
 * the gate. The gate lives in the stage and not in the tray, so frames fed to one stage build on
 * each other, and a test that needs an empty gate builds a new stage. The remaining tests cover
 * frames with absent or wrongly typed inputs, settings refused while the stage is built, and the
 * rows of the optional trace file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include <boost/filesystem.hpp>

#include "../support/environment.h"
#include "../support/stage_fixture.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"
#include "vision/process_tracks_stage.h"

using Ttl = std::vector<unsigned char>;
using Errors = std::vector<float>;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

using Settings = std::map<std::string, std::string>;

// A complete set that builds a stage. Tests copy it and change or erase one key, so a refusal can
// only come from that key. The trace file is left out because the stage builds without one.
const Settings good_settings = {
    {"input_image", "grey"},      {"output_keyframe", "keyframe"},
    {"input_track_ttl", "ttl"},   {"input_track_error", "error"},
    {"filter_buffer_size", "4"},  {"weighting", "2"},
};

// Writes each value as a JSON string, numbers too. A bad number such as "two" therefore still
// gives well-formed JSON, and the refusal comes from reading the setting. Nothing is escaped, so
// keys and values must hold no quotes or backslashes.
std::string settingsJson(const Settings& keys)
{
    std::string members;
    for (const auto& [key, value] : keys)
        members += (members.empty() ? "\"" : ", \"") + key + "\": \"" + value + "\"";
    return R"({"ProcessTracksStage": {)" + members + "}}";
}

std::shared_ptr<vision::ProcessTracksStage> tracksStage(Settings keys)
{
    return testutil::makeStage<vision::ProcessTracksStage>("ProcessTracksStage",
                                                           settingsJson(keys));
}

std::shared_ptr<vision::ProcessTracksStage> tracksStage(const std::string& capacity,
                                                        const std::string& weighting)
{
    Settings keys = good_settings;
    keys["filter_buffer_size"] = capacity;
    keys["weighting"] = weighting;
    return tracksStage(keys);
}

// Stores newly made lists on each call, so a frame shares no list with the one before it.
void putLists(pipeline::Tray& tray, const Ttl& ttl, const Errors& errors)
{
    tray.put("ttl", std::make_shared<Ttl>(ttl));
    tray.put("error", std::make_shared<Errors>(errors));
}

// With an empty error list this stands for a detection step, which scores 0. The plain formula
// would give not-a-number there, as it divides by the number of errors.
const Ttl detection_ttl(200, 1);

class ProcessTracksStageTest : public testing::Test {
protected:
    testutil::Headless headless; // a keyframe would otherwise wait for a key
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();

    // The stage wants an image in its slot, but the scores come from the two lists alone, so the
    // pixels are left unset.
    void SetUp() override { testutil::putImage(*tray, "grey", cv::Mat(4, 4, CV_8UC1)); }

    // Runs one frame and returns its flag. The tray is reused, so the flag of the previous frame
    // stays in it until the stage overwrites it; the check on execute is what shows that this
    // frame was completed.
    bool keyframeFor(vision::ProcessTracksStage& stage, const Ttl& ttl, const Errors& errors)
    {
        putLists(*tray, ttl, errors);
        EXPECT_TRUE(stage.execute(tray));
        return tray->get<bool>("keyframe").value();
    }

    // One frame per score, each a single found track whose error is the
    // score, so the score is exactly the float given.
    std::vector<bool> keyframesFor(vision::ProcessTracksStage& stage,
                                   const std::vector<float>& scores)
    {
        std::vector<bool> flags;
        for (const float score : scores)
            flags.push_back(keyframeFor(stage, {1}, {score}));
        return flags;
    }
};

// Not-a-number differs from itself under ==, so a plain comparison would fail the cases that
// expect it. Infinities of the same sign do compare equal.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

TEST(TrackScore, FollowsTheListsOfOneStep)
{
    // Rounded at each step of (n / t) * (e / n) with e summed in double.
    const double e = double(0.05f) + double(2.9f) + double(0.1f) + double(3.3f);
    const double stepwise = (4.0 / 3.0) * (e / 4.0);
    // On paper both orders give the same quotient, but rounding sets them apart for these errors.
    // Should they ever agree, the exact comparison below could not tell which order the code uses,
    // so the test stops here.
    ASSERT_NE(stepwise, e / 3.0) << "the case no longer tells the orders apart";

    struct Case {
        const char* what;
        Ttl ttl;
        Errors errors;
        double score;
    };
    // With n errors and t found tracks the score is (n / t) * (e / n). Two found tracks with
    // errors 1, 2, 3 give 1.5 * 2 = 3. Three lost tracks give 3 / 0, infinity, times 2; without
    // any error that infinity meets 0 and yields not-a-number, as does 0 / 0 for empty lists.
    const std::vector<Case> cases = {
        {"a detection step", detection_ttl, {}, 0.0},
        {"every track found", {1, 1, 1, 1}, {1, 2, 3, 6}, 3.0},
        {"lost tracks count their errors but not their TTL", {1, 1, 0, 1},
         {0.05f, 2.9f, 0.1f, 3.3f}, stepwise},
        {"divided by the TTL count, not the error count", {1, 1}, {1, 2, 3}, 3.0},
        {"every track lost", {0, 0, 0}, {1, 2, 3}, inf},
        {"every track lost without error", {0, 0}, {0, 0}, not_a_number},
        {"no tracks at all", {}, {}, not_a_number},
    };
    for (const auto& test : cases) {
        const double score = vision::trackScore(test.ttl, test.errors);
        EXPECT_TRUE(sameDouble(score, test.score))
            << test.what << ": " << score << " instead of " << test.score;
    }
}

TEST_F(ProcessTracksStageTest, KeyframesFollowTheGate)
{
    struct Case {
        const char* what;
        std::string capacity;
        std::string weighting;
        std::vector<float> scores;
        std::vector<bool> keyframes;
    };
    // In the capacity 1 case the first 0 fills the gate, the second equals it, and 1 is turned
    // away. The following 5 is no keyframe, which shows that the gate was emptied and that the
    // score 1 was not kept. For 1, 2, 3, 4 the mean is 2.5 and the deviation 1.118: 4.7 lies 2.2
    // away, inside the limit 2.236 of weighting 2 but outside the 1.118 of weighting 1.
    const std::vector<Case> cases = {
        {"capacity 0 makes every frame a keyframe", "0", "2", {0, 0, 5},
         {true, true, true}},
        {"capacity 1: earliest keyframe at frame 2, then the gate refills", "1", "2",
         {0, 0, 1, 5, 5, 6},
         {false, false, true, false, false, true}},
        {"capacity 4: a near score is no keyframe", "4", "2", {1, 2, 3, 4, 4.7f},
         {false, false, false, false, false}},
        {"weighting 1 turns the same score away", "4", "1", {1, 2, 3, 4, 4.7f},
         {false, false, false, false, true}},
        {"capacity 4: a far score is a keyframe and the next four are not", "4", "2",
         {1, 2, 3, 4, 0.2f, 100, -50, 7, 1e9f, 0, -1e10f},
         {false, false, false, false, true, false, false, false, false, false, true}},
    };
    for (const auto& test : cases) {
        // A new stage per case, since scores left in the gate would shift the verdicts of the next
        // one.
        auto stage = tracksStage(test.capacity, test.weighting);
        EXPECT_EQ(keyframesFor(*stage, test.scores), test.keyframes) << test.what;
    }
}

TEST_F(ProcessTracksStageTest, LosingEveryTrackMakesAKeyframe)
{
    // Scores (3 / 0) * (6 / 3), which is infinite.
    const Ttl lost = {0, 0, 0};
    const Errors lost_errors = {1, 2, 3};

    // Two detection steps fill the window with zeros, so its band is just 0 and the infinite score
    // falls outside it.
    auto full = tracksStage("2", "2");
    EXPECT_FALSE(keyframeFor(*full, detection_ttl, {}));
    EXPECT_FALSE(keyframeFor(*full, detection_ttl, {}));
    EXPECT_TRUE(keyframeFor(*full, lost, lost_errors));

    // Still filling, the gate stores the infinite score; the first test of
    // the then full window fails whatever comes.
    auto filling = tracksStage("2", "2");
    EXPECT_FALSE(keyframeFor(*filling, lost, lost_errors));
    EXPECT_FALSE(keyframeFor(*filling, detection_ttl, {}));
    EXPECT_TRUE(keyframeFor(*filling, detection_ttl, {}));
    // The keyframe before emptied the gate, infinity included, so this score is merely stored.
    EXPECT_FALSE(keyframeFor(*filling, detection_ttl, {}));
}

namespace {

// A tray holding the three inputs and a true flag, except that `missing` is
// absent, or holds an empty pointer when `empty_pointer` is set.
std::shared_ptr<pipeline::Tray> trayLacking(const std::string& missing, bool empty_pointer)
{
    auto tray = std::make_shared<pipeline::Tray>();
    // A marker: a stage that wrote its flag for a first frame would turn it to false.
    tray->put("keyframe", true);
    auto image = std::make_shared<cv::Mat>(4, 4, CV_8UC1);
    auto ttl = std::make_shared<Ttl>(Ttl{1});
    auto errors = std::make_shared<Errors>(Errors{1});
    // A name that matches none of the three leaves the tray complete, which the test of wrongly
    // typed slots relies on.
    if (missing == "grey")
        image.reset();
    if (missing == "ttl")
        ttl.reset();
    if (missing == "error")
        errors.reset();
    // An empty pointer is still put when asked for, so the slot then exists with the right type
    // but points to nothing.
    if (image || empty_pointer)
        tray->put("grey", image);
    if (ttl || empty_pointer)
        tray->put("ttl", ttl);
    if (errors || empty_pointer)
        tray->put("error", errors);
    return tray;
}

} // namespace

TEST_F(ProcessTracksStageTest, MissingInputWritesNothing)
{
    for (const std::string missing : {"grey", "ttl", "error"}) {
        for (const bool empty_pointer : {false, true}) {
            SCOPED_TRACE(missing + (empty_pointer ? " holds an empty pointer" : " is absent"));
            auto partial = trayLacking(missing, empty_pointer);
            // Capacity 1: a completed first frame would write false.
            auto stage = tracksStage("1", "2");
            EXPECT_FALSE(stage->execute(partial));
            // Still the marker put in by trayLacking.
            EXPECT_TRUE(partial->get<bool>("keyframe").value());
            // The gate saw nothing: the next completed frame is still its first.
            EXPECT_FALSE(keyframeFor(*stage, {1}, {7}));
            // The window holds 7 alone, so 8 is turned away. Had the frame without an image left
            // its score of 1 in the gate, the 7 would already have been a keyframe.
            EXPECT_TRUE(keyframeFor(*stage, {1}, {8}));
        }
    }
}

TEST_F(ProcessTracksStageTest, WronglyTypedSlotFailsBeforeWriting)
{
    for (const std::string slot : {"grey", "ttl", "error"}) {
        auto wrong = trayLacking("", false);
        // Replaces the pointer in the slot with an int.
        wrong->put(slot, 3);
        // Keeps what execute prints on failure out of the test log. The capture is ended after the
        // catch, so it is closed whether or not the string was thrown.
        testing::internal::CaptureStdout();
        try {
            tracksStage("1", "2")->execute(wrong);
            ADD_FAILURE() << slot << ": no failure";
        } catch (const std::string& message) {
            EXPECT_EQ(message, "Bad cast when retrieving " + slot + " from tray");
        }
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(wrong->get<bool>("keyframe").value()) << slot;
    }
}

TEST(ProcessTracksStageSettings, EverySettingIsRequired)
{
    for (const auto& entry : good_settings) {
        Settings keys = good_settings;
        keys.erase(entry.first);
        try {
            // Building alone must throw; no frame is run.
            tracksStage(keys);
            ADD_FAILURE() << entry.first << ": built without it";
        } catch (const pipeline::MissingSettingError& error) {
            EXPECT_EQ(error.key(), entry.first);
        }
    }
}

TEST(ProcessTracksStageSettings, NumbersMustBeWholeAndUnsigned)
{
    // Whole in value is not enough: "2.0" is refused as well. The error hands back the key and the
    // text as it was given.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"weighting", "1.5"},
        {"weighting", "two"},
        {"weighting", "2.0"},
        {"filter_buffer_size", "ten"},
        {"filter_buffer_size", "4.5"},
    };
    for (const auto& [key, value] : bad) {
        Settings keys = good_settings;
        keys[key] = value;
        try {
            tracksStage(keys);
            ADD_FAILURE() << key << " = " << value << ": accepted";
        } catch (const pipeline::BadSettingError& error) {
            EXPECT_EQ(error.key(), key);
            EXPECT_EQ(error.value(), value);
        }
    }
}


namespace {

// Reads the file afresh on each call, so it sees what has reached the file by then. A file that
// cannot be opened gives no lines.
std::vector<std::string> linesOf(const boost::filesystem::path& file)
{
    std::ifstream in(file.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// Each completed frame adds its row at once; a frame the stage cannot do
// adds none and takes no number.
TEST_F(ProcessTracksStageTest, TheTraceHasARowForEachCompletedFrame)
{
    namespace fs = boost::filesystem;
    // The percent signs become random digits, so runs at the same time do not share a folder.
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-tracks-%%%%-%%%%");
    fs::create_directories(folder);
    const fs::path trace = folder / "trace.csv";
    Settings keys = good_settings; // capacity 4, weighting 2
    keys["trace_file"] = trace.string();
    auto stage = tracksStage(keys);
    // Building the stage leaves no file behind; the trace appears with its first row.
    EXPECT_TRUE(fs::is_empty(folder));

    EXPECT_EQ(keyframesFor(*stage, {1, 2, 3}), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(linesOf(trace).size(), 4u) << "a row must be there as soon as its frame is done";
    // Falls between frames 3 and 4, whose numbers must still follow each other in the rows below.
    EXPECT_FALSE(stage->execute(trayLacking("ttl", false)));
    EXPECT_EQ(keyframesFor(*stage, {4, 0.2f, 3.5f}), (std::vector<bool>{false, true, false}));

    // Window and its statistics describe the gate before the row's score is offered: row 1 meets 0
    // samples and row 5 meets 4. Low and High stay blank until the window is full. Row 5 shows
    // 0.2f widened to double, and row 6 starts from the gate that keyframe emptied.
    const std::vector<std::string> expected = {
        "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe",
        "1,1,0,,,,,0",
        "2,2,1,1,0,,,0",
        "3,3,2,1.5,0.5,,,0",
        "4,4,3,2,0.816496580927726,,,0",
        // Window 1, 2, 3, 4: mean 2.5, deviation sqrt(1.25), band 2.5 -+ 2.236.
        "5,0.20000000298023224,4,2.5,1.118033988749895,0.2639320225002102,4.73606797749979,1",
        "6,3.5,0,,,,,0",
    };
    EXPECT_EQ(linesOf(trace), expected);
    // The stage is let go before the folder holding its trace is removed, and the output status,
    // which outlives the stage, is reset for the tests that follow.
    stage.reset();
    fs::remove_all(folder);
    pipeline::resetOutputStatus();
}

TEST(ProcessTracksStageSettings, AnUnwritableTraceIsRefusedBeforeTheFirstFrame)
{
    Settings keys = good_settings;
    keys["trace_file"] = "/nonexistent-folder/trace.csv";
    try {
        tracksStage(keys);
        ADD_FAILURE() << "built with a trace it cannot write";
    } catch (const pipeline::UnusableSettingError& error) {
        EXPECT_EQ(error.key(), "trace_file");
        // The reason is the system's own text, so the test needs a root folder without this name.
        EXPECT_EQ(std::string(error.what()),
                  "cannot write \"/nonexistent-folder/trace.csv\": No such file or directory");
    }
}
