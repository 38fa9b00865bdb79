/*
 * Builds pipelines from short XML texts and checks which stages run, in what order and on which
 * frame. The stages and the observer append lines to one shared list, and the tests compare that
 * list with the expected sequence. The fixture clears the list and the instance counter before
 * each test, so instance numbers start at 1. Most tests feed frames through runFrames, which runs
 * a copy of the pipeline on a second thread; others raise the stop flag beforehand and call run on
 * the test's own thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "pipeline/config_files.h"
#include "pipeline/pipeline.h"
#include "pipeline/settings.h"

using pipeline::FrameBuffer;
using pipeline::Pipeline;
using pipeline::Stage;
using pipeline::StopFlag;
using pipeline::Tray;

namespace {

// Has no lock: during runFrames the consumer thread alone appends to it, and the tests read it
// after that thread is joined.
std::vector<std::string> events;

// Records which instance saw which frame (the frame's first pixel) and
// answers as its settings say.
class RecordingStage : public Stage {
public:
    // The counter goes up before the settings are read, so instance numbers follow the order of
    // construction. A stage without an "answer" key cannot be built.
    RecordingStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
                   std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray), instance(++instances)
    {
        answer = pipeline::StageSettings(*settings, this->name).text("answer");
    }

    bool process(const std::shared_ptr<Tray>& tray) override
    {
        auto source = tray->get<std::shared_ptr<cv::Mat>>("source");
        // A run without a "source" slot is recorded with marker -1, which no pixel value from 0 to
        // 255 can equal.
        const int marker = source ? (*source)->at<unsigned char>(0, 0) : -1;
        events.push_back(name + "#" + std::to_string(instance) + ":" + std::to_string(marker));
        // The event is already recorded at this point, so a throwing stage still shows up in the
        // list.
        if (answer == "throw")
            throw std::runtime_error("stage failed");
        // Any answer other than "true" or "throw" counts as false.
        return answer == "true";
    }

    static int instances;

private:
    int instance;
    std::string answer;
};
int RecordingStage::instances = 0;

// One class stands behind all four names; the name selects the settings member, and with it the
// answer.
const pipeline::StageRegistry test_registry = {
    pipeline::registryEntry<RecordingStage>("Record"),
    pipeline::registryEntry<RecordingStage>("Other"),
    pipeline::registryEntry<RecordingStage>("Refuse"),
    pipeline::registryEntry<RecordingStage>("Explode"),
};

const char* test_settings = R"({
    "Record": {"answer": "true"},
    "Other": {"answer": "true"},
    "Refuse": {"answer": "false"},
    "Explode": {"answer": "throw"}
})";

class PipelineTest : public testing::Test {
protected:
    void SetUp() override
    {
        events.clear();
        RecordingStage::instances = 0;
        settings = std::make_shared<boost::property_tree::ptree>();
        pipeline::parseSettingsText(test_settings, *settings);
    }

    // The stages are constructed inside the Pipeline constructor, so the numbers in the events are
    // fixed once this returns, including those of stages that never run.
    Pipeline build(const std::string& xml)
    {
        auto tree = std::make_shared<boost::property_tree::ptree>();
        pipeline::parsePipelineText(xml, *tree);
        return Pipeline(tree, settings, test_registry);
    }

    // Feeds frames whose first pixel is 0, 1, 2, ... the way the driver does.
    static void runFrames(Pipeline& application, int count)
    {
        // With room for a single frame, the feeder and the consumer move in step.
        auto buffer = std::make_shared<FrameBuffer>(1);
        application.setBuffer(buffer);
        auto terminate = std::make_shared<StopFlag>(false);
        bool result = false;
        // The thread works on a copy that shares the tray with the original, so a test can look at
        // the last "source" through its own pipeline afterwards. The reference to result stays
        // valid because the thread is joined before this method returns. An exception leaving the
        // thread function would end the whole program, so a throwing stage must not be run this
        // way.
        std::thread consumer([copy = application, terminate, &result]() mutable {
            result = copy.run(terminate, "source");
        });
        for (int frame = 0; frame < count; ++frame) {
            // OpenCV saturates the value to 8 bits, so markers are distinct up to frame 255 and
            // then repeat.
            buffer->push(cv::Mat(2, 2, CV_8UC1, cv::Scalar(frame)));
            // Waits until the frame has been taken, so the next push finds room and the flag is
            // not raised while the last frame is still in the buffer.
            while (buffer->full())
                std::this_thread::sleep_for(std::chrono::nanoseconds(0));
        }
        *terminate = true;
        consumer.join();
        EXPECT_TRUE(result);
        EXPECT_TRUE(buffer->empty());
    }

    static std::vector<std::size_t> groupSizes(const Pipeline& application)
    {
        std::vector<std::size_t> sizes;
        for (const auto& group : application.stageGroups())
            sizes.push_back(group.size());
        return sizes;
    }

    std::shared_ptr<boost::property_tree::ptree> settings;
};

} // namespace

TEST_F(PipelineTest, GroupsFollowTheTopLevelElements)
{
    struct Case {
        const char* xml;
        std::vector<std::size_t> sizes;
    };
    // A top-level Parallel makes one group of its known direct children, and any other known
    // element makes a group of one. In the first case Unknown is dropped, leaving 2 of 3. A nested
    // Parallel is not descended into, so just Other counts there, and a "pipeline" wrapper yields
    // no group. Names must match exactly: "record" and "vision::Record" are passed over.
    const Case cases[] = {
        {"<Parallel><Record/><Unknown/><Other/></Parallel>", {2}},
        {"<Record/><Other/>", {1, 1}},
        {"<Parallel><Record/></Parallel><Parallel><Other/><Record/></Parallel>", {1, 2}},
        {"<Parallel/>", {0}},
        {"<pipeline><Record/><Other/></pipeline>", {}},
        {"<!-- note --><Parallel a=\"1\"><!-- c --><Record x=\"y\">text</Record></Parallel>", {1}},
        {"<Parallel><Parallel><Record/></Parallel><Other/></Parallel>", {1}},
        {"<?xml version=\"1.0\"?><record/><vision::Record/><Record/>", {1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupSizes(build(c.xml)), c.sizes) << c.xml;
}

TEST_F(PipelineTest, StagesAreBuiltInDocumentOrderAsFreshInstances)
{
    auto application = build("<Record/><Parallel><Other/><Record/></Parallel>");
    const auto& groups = application.stageGroups();
    ASSERT_EQ(groups.size(), 2u);
    // Two elements of the same name give two objects, not one shared stage.
    EXPECT_NE(groups[0][0], groups[1][1]);
    runFrames(application, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"Record#1:0", "Other#2:0", "Record#3:0"}));
}

TEST_F(PipelineTest, FalseEndsOnlyItsOwnGroup)
{
    auto application = build("<Parallel><Record/><Refuse/><Other/></Parallel><Other/>");
    runFrames(application, 2);
    // Other#3 follows Refuse in the same group and is skipped for both frames. It was still
    // constructed, which is why the stage of the second group has number 4.
    EXPECT_EQ(events, (std::vector<std::string>{"Record#1:0", "Refuse#2:0", "Other#4:0",
                                                "Record#1:1", "Refuse#2:1", "Other#4:1"}));
}

TEST_F(PipelineTest, FalseFromASingleStageGroupDoesNotStopTheNext)
{
    auto application = build("<Refuse/><Record/>");
    runFrames(application, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"Refuse#1:0", "Record#2:0"}));
}

// Notes each stage's run into the shared events, beside the stages' own.
class RecordingObserver : public pipeline::StageObserver {
public:
    void beforeStage(const Stage& stage) override { events.push_back("before " + stage.stageName()); }
    // The flag passed in is the answer of the stage, so a refusing stage leaves a line ending in "
    // false".
    void afterStage(const Stage& stage, bool go_on) override
    {
        events.push_back("after " + stage.stageName() + (go_on ? "" : " false"));
    }
};

TEST_F(PipelineTest, AnObserverSeesEachStageRunAsTheLoopRunsIt)
{
    auto application = build("<Parallel><Record/><Refuse/><Other/></Parallel><Other/>");
    RecordingObserver observer;
    // The pipeline takes a plain pointer, so the observer has to outlive the runs. It is set
    // before runFrames makes its copy, which then reports to the same observer.
    application.setObserver(&observer);
    runFrames(application, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"before Record", "Record#1:0", "after Record",
                                                "before Refuse", "Refuse#2:0", "after Refuse false",
                                                "before Other", "Other#4:0", "after Other"}));

    // Once taken away, it is told of nothing more.
    events.clear();
    application.setObserver(nullptr);
    runFrames(application, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"Record#1:0", "Refuse#2:0", "Other#4:0"}));
}

TEST_F(PipelineTest, AStageFailureReachesTheObserverBeforeButNotAfter)
{
    auto application = build("<Explode/><Record/>");
    // runGroups is called without a buffer here, so the test fills the "source" slot by hand.
    application.getTray()->put("source", std::make_shared<cv::Mat>(2, 2, CV_8UC1, cv::Scalar(5)));
    RecordingObserver observer;
    application.setObserver(&observer);
    // Keeps the failure message out of the test output; the text is dropped below.
    testing::internal::CaptureStdout();
    EXPECT_THROW(application.runGroups(), std::runtime_error);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(events, (std::vector<std::string>{"before Explode", "Explode#1:5"}));
    ASSERT_NE(application.failedStage(), nullptr);
    EXPECT_EQ(application.failedStage()->stageName(), "Explode");
}

TEST_F(PipelineTest, EveryFrameIsCopiedIntoSourceEvenWithoutGroups)
{
    auto application = build("<pipeline><Record/></pipeline>");
    runFrames(application, 3);
    EXPECT_TRUE(events.empty());
    auto source = application.getTray()->get<std::shared_ptr<cv::Mat>>("source");
    ASSERT_TRUE(source);
    // Frames 0, 1 and 2 were fed, so the tray ends up holding the third.
    EXPECT_EQ((*source)->at<unsigned char>(0, 0), 2);
}

TEST_F(PipelineTest, SourceIsADeepCopyOfTheBufferedFrame)
{
    auto application = build("<Record/>");
    auto buffer = std::make_shared<FrameBuffer>(1);
    application.setBuffer(buffer);
    cv::Mat frame(2, 2, CV_8UC1, cv::Scalar(7));
    buffer->push(frame);
    auto terminate = std::make_shared<StopFlag>(true);
    // The flag is up but a frame waits: it is processed before run returns.
    EXPECT_TRUE(application.run(terminate, "source"));
    EXPECT_EQ(events, (std::vector<std::string>{"Record#1:7"}));
    // Overwrites the pixels in place: a "source" that shared them would now read 99.
    frame.setTo(cv::Scalar(99));
    auto source = *application.getTray()->get<std::shared_ptr<cv::Mat>>("source");
    EXPECT_EQ(source->at<unsigned char>(0, 0), 7);
    EXPECT_NE(source->data, frame.data);
}

TEST_F(PipelineTest, RaisedFlagWithEmptyBufferRunsNothing)
{
    auto application = build("<Record/>");
    application.setBuffer(std::make_shared<FrameBuffer>(1));
    EXPECT_TRUE(application.run(std::make_shared<StopFlag>(true), "source"));
    EXPECT_TRUE(events.empty());
}

TEST_F(PipelineTest, MissingFlagIsReportedAndTakesNoFrame)
{
    auto application = build("<Record/>");
    auto buffer = std::make_shared<FrameBuffer>(1);
    buffer->push(cv::Mat(2, 2, CV_8UC1));
    application.setBuffer(buffer);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(application.run(nullptr, "source"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Input termination pointer to pipeline is uninitialised\n");
    // The flag is checked before the buffer is touched, so the waiting frame stays.
    EXPECT_EQ(buffer->size(), 1u);
}

TEST_F(PipelineTest, StageFailureLeavesRunAndStopsTheFrame)
{
    auto application = build("<Explode/><Record/>");
    auto buffer = std::make_shared<FrameBuffer>(1);
    application.setBuffer(buffer);
    buffer->push(cv::Mat(2, 2, CV_8UC1, cv::Scalar(3)));
    testing::internal::CaptureStdout();
    EXPECT_THROW(application.run(std::make_shared<StopFlag>(true), "source"), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "stage failed\n\nError: Pipeline stage Explode has exited prematurely. Stopping pipeline.\n");
    EXPECT_EQ(events, (std::vector<std::string>{"Explode#1:3"}));
    // The frame had left the buffer before the stage threw, so it is not there for another run.
    EXPECT_TRUE(buffer->empty());
}

TEST_F(PipelineTest, ConstructorFailuresNameTheMember)
{
    auto tree = std::make_shared<boost::property_tree::ptree>();
    pipeline::parsePipelineText("<Record/>", *tree);
    auto empty_settings = std::make_shared<boost::property_tree::ptree>();
    try {
        Pipeline application(tree, empty_settings, test_registry);
        FAIL() << "a missing member must fail";
    } catch (const pipeline::MissingSettingError& error) {
        EXPECT_EQ(error.stage(), "Record");
        // An empty key means that the whole member is missing, not one key in it.
        EXPECT_EQ(error.key(), "");
    }
}

TEST_F(PipelineTest, EachCreateMakesANewObject)
{
    auto creator = test_registry.at("Record");
    // A null tray is accepted at construction, and the stage then reports having none.
    auto first = creator->create("Record", settings, nullptr);
    auto second = creator->create("Record", settings, nullptr);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->getTray());
}
