// The driver's side of a run that a stage stops: the consumer ends, the
// driver notices instead of waiting on a full buffer, and the run ends with
// status 3 naming how many frames the consumer took. Run in-process, so that
// the thread checkers see both threads.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/driver.h"
#include "base/exit_status.h"
#include "pipeline/settings.h"
#include "pipeline/stage_registry.h"

namespace fs = boost::filesystem;

namespace {

// Global because the registry builds the stage, and the tests hold no pointer to it. Its size
// doubles as the frame counter, so a test clears it before a run.
std::vector<int> frames_seen;

// Notes the first pixel of every frame it sees, and fails as its settings
// say on the frame numbered "fail_on" (counting from 1).
class FailOnFrameStage : public pipeline::Stage {
public:
    FailOnFrameStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
                     std::shared_ptr<pipeline::Tray> tray)
        : Stage(name, settings, tray)
    {
        // The settings are looked up under the stage's own name, the "FailOnFrameStage" key that
        // run() writes to settings.json.
        const pipeline::StageSettings config(*settings, this->name);
        fail_on = config.number<int>("fail_on");
        failure = config.text("failure");
    }

    bool process(const std::shared_ptr<pipeline::Tray>& tray) override
    {
        const auto source = tray->get<std::shared_ptr<cv::Mat>>("source");
        // SetUp paints frame n in the grey value n and PNG is lossless, so this pixel is the index
        // of the frame, counting from 0.
        frames_seen.push_back((*source)->at<cv::Vec3b>(0, 0)[0]);
        if (static_cast<int>(frames_seen.size()) != fail_on)
            return true;
        if (failure == "exception")
            throw std::runtime_error("frame rejected");
        // "source" holds a matrix pointer, so asking for a bool makes the tray itself throw. The
        // expected message in the test table comes from there.
        if (failure == "bad cast")
            tray->get<bool>("source");
        // An int is not a std::exception, so a handler for those does not catch it. Any other
        // failure text, such as "other", ends up here.
        throw 42;
    }

private:
    int fail_on = 0;
    std::string failure;
};

// The name has to match the element in pipeline.xml, which is how the driver finds the stage.
const pipeline::StageRegistry test_registry = {
    pipeline::registryEntry<FailOnFrameStage>("FailOnFrameStage"),
};

class DriverStopTest : public testing::Test {
protected:
    // The random part keeps tests that run at the same time out of each other's files.
    fs::path root = fs::temp_directory_path() / fs::unique_path("orvane-driver-%%%%-%%%%");
    std::string frames = (root / "frames").string();

    void SetUp() override
    {
        fs::create_directories(frames);
        // Writes frame_0.png to frame_4.png. With one digit each, sorting by name and by number
        // gives the same order.
        for (int frame = 0; frame < frame_count; ++frame)
            cv::imwrite((root / "frames" / ("frame_" + std::to_string(frame) + ".png")).string(),
                        cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(frame)));
        write("pipeline.xml", "<FailOnFrameStage/>");
    }

    void TearDown() override { fs::remove_all(root); }

    std::string write(const std::string& name, const std::string& content) const
    {
        const auto path = (root / name).string();
        std::ofstream(path) << content;
        return path;
    }

    // Runs the driver and returns its status and standard output.
    std::pair<int, std::string> run(int fail_on, const std::string& failure) const
    {
        // For example {"FailOnFrameStage": {"fail_on": 3, "failure": "exception"}}: the number
        // stands bare, the text in quotes.
        const auto settings = write("settings.json",
                                    "{\"FailOnFrameStage\": {\"fail_on\": " + std::to_string(fail_on) +
                                        ", \"failure\": \"" + failure + "\"}}");
        const auto pipeline = (root / "pipeline.xml").string();
        // The array borrows from `pipeline`, `settings` and `frames`, which outlive the call. The
        // 7 passed below is its number of entries and changes with it.
        const char* argv[] = {"orvane", "-p", pipeline.c_str(), "-s", settings.c_str(),
                              "-i", frames.c_str()};
        testing::internal::CaptureStdout();
        const int status = app::runApplication(7, argv, test_registry);
        return {status, testing::internal::GetCapturedStdout()};
    }

    static constexpr int frame_count = 5;
};

std::string lastLine(const std::string& text)
{
    // Trailing newlines are skipped first. "a\nb\n" has end 2 and start 1, which gives "b".
    // Without an earlier newline start is npos, and end - npos wraps to end + 1, the full length:
    // "abc\n" gives 2 + 1 = 3 characters.
    const auto end = text.find_last_not_of('\n');
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

} // namespace

TEST_F(DriverStopTest, AFailingStageStopsTheRunAtItsFrame)
{
    struct Case {
        int fail_on;
        const char* failure;
        std::string reason;
    };
    // The first, a middle and the last frame, then the two other ways to fail. On the last frame
    // no input is left, yet the run still has to count as incomplete.
    const Case cases[] = {
        {1, "exception", "stage FailOnFrameStage failed"},
        {3, "exception", "stage FailOnFrameStage failed"},
        {frame_count, "exception", "stage FailOnFrameStage failed"},
        {2, "bad cast", "stage FailOnFrameStage: Bad cast when retrieving source from tray"},
        {4, "other", "stage FailOnFrameStage failed with an unknown error"},
    };
    for (const auto& c : cases) {
        // Left over frames would shift the stage's count, and it would fail on the wrong frame or
        // not at all.
        frames_seen.clear();
        const auto result = run(c.fail_on, c.failure);
        EXPECT_EQ(result.first, base::exit_incomplete) << result.second;
        const std::string frames =
            std::to_string(c.fail_on) + (c.fail_on == 1 ? " frame" : " frames");
        // The line names the file of the frame that was in progress.
        const std::string frame_file =
            (root / "frames" / ("frame_" + std::to_string(c.fail_on - 1) + ".png")).string();
        EXPECT_EQ(lastLine(result.second),
                  "Error: Run stopped after " + frames + ": " + c.reason + " at \"" + frame_file + "\"")
            << result.second;
        // With fail_on 3 the stage has seen 0, 1 and 2, and the message names frame_2.png. A
        // longer list would mean that frames still reached the stage after its failure.
        std::vector<int> expected;
        for (int frame = 0; frame < c.fail_on; ++frame)
            expected.push_back(frame);
        EXPECT_EQ(frames_seen, expected) << c.failure << " on frame " << c.fail_on;
    }
}

TEST_F(DriverStopTest, ARunThatNoStageStopsTakesEveryFrame)
{
    frames_seen.clear();
    // The stage would fail on frame 6, but there are only 5.
    const auto result = run(frame_count + 1, "exception");
    EXPECT_EQ(result.first, base::exit_ok) << result.second;
    // rfind from position 0 matches at the start only, so this asks whether the line begins with
    // "fps: ".
    EXPECT_EQ(lastLine(result.second).rfind("fps: ", 0), 0u) << result.second;
    EXPECT_EQ(frames_seen.size(), static_cast<std::size_t>(frame_count));
}
