/*
 * Pins down what Stage::execute adds around process: it hands on a true result, reports a standard
 * exception under the stage's name before passing it on, and lets the tray's bad-cast exception
 * through without such a report. Two stages that fail in different ways drive it, with standard
 * output captured around the call.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "pipeline/stage.h"

using pipeline::Stage;
using pipeline::Tray;

namespace {

class FailingStage : public Stage {
public:
    using Stage::Stage;
    bool process(const std::shared_ptr<Tray>&) override { throw std::runtime_error("it broke"); }
};

class MiswiredStage : public Stage {
public:
    using Stage::Stage;
    bool process(const std::shared_ptr<Tray>& tray) override
    {
        // The test puts an int in this slot, so the call throws and the return below is not
        // reached.
        tray->get<bool>("image");
        return true;
    }
};

auto noSettings()
{
    return std::make_shared<boost::property_tree::ptree>();
}

} // namespace

TEST(Stage, BaseProcessDoesNothingAndLetsTheGroupGoOn)
{
    Stage stage("Stage", noSettings(), nullptr);
    auto tray = std::make_shared<Tray>();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(stage.execute(tray));
}

TEST(Stage, StandardFailureIsReportedAndPassedOn)
{
    FailingStage stage("SmoothImageStage", noSettings(), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_THROW(stage.execute(std::make_shared<Tray>()), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "it broke\n\n"
              "Error: Pipeline stage SmoothImageStage has exited prematurely. Stopping pipeline.\n");
}

TEST(Stage, BadCastPassesThroughUnreported)
{
    MiswiredStage stage("MiswiredStage", noSettings(), nullptr);
    auto tray = std::make_shared<Tray>();
    // This get() is the shared pointer's own, giving the plain Tray pointer, not a read of a slot.
    tray.get()->put("image", 5);
    testing::internal::CaptureStdout();
    // The exception is a std::string, which a handler for std::exception does not catch. The one
    // line captured below is the cast error, with no mention of the stage.
    EXPECT_THROW(stage.execute(tray), std::string);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "boost::bad_any_cast: failed conversion using boost::any_cast\n\n");
}

TEST(Stage, TrayPointerIsOnlyWhatSetTrayGave)
{
    Stage stage("Stage", noSettings(), nullptr);
    EXPECT_FALSE(stage.getTray());
    auto tray = std::make_shared<Tray>();
    stage.setTray(tray);
    EXPECT_EQ(stage.getTray(), tray);
}
