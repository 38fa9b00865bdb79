#include <gtest/gtest.h>

#include "../support/environment.h"
#include "vision/debug_window.h"

namespace {

struct DisplayCase {
    boost::optional<std::string> display;
    boost::optional<std::string> wayland_display;
    bool available;
};

} // namespace

TEST(DebugWindow, DisplayIsAvailableOnlyWhenAVariableIsNonEmpty)
{
    const std::vector<DisplayCase> cases = {
        {boost::none, boost::none, false},
        {std::string(""), boost::none, false},
        {std::string(""), std::string(""), false},
        {std::string(":0"), boost::none, true},
        {boost::none, std::string("wayland-0"), true},
        {std::string(""), std::string("wayland-0"), true},
    };
    for (const auto& test : cases) {
        testutil::ScopedEnvironment environment;
        environment.set("DISPLAY", test.display);
        environment.set("WAYLAND_DISPLAY", test.wayland_display);
        EXPECT_EQ(vision::displayAvailable(), test.available)
            << "DISPLAY=" << test.display.value_or("(unset)")
            << " WAYLAND_DISPLAY=" << test.wayland_display.value_or("(unset)");
    }
}

// Qt aborts the process when highgui is used without a display, so merely
// getting through show() and waitKey(0) proves the headless path leaves highgui alone.
TEST(DebugWindow, HeadlessShowsNothingAndNeverWaits)
{
    const testutil::Headless headless;
    vision::DebugWindow window("blah");
    EXPECT_FALSE(window.visible());
    window.show(cv::Mat(8, 8, CV_8UC1, cv::Scalar(128)));
    EXPECT_EQ(window.waitKey(0), -1);
    EXPECT_EQ(window.waitKey(5), -1);
}

// The decision is taken when the window is made: a display that appears
// later does not switch a headless window on halfway through a run.
TEST(DebugWindow, DisplayIsDecidedAtConstruction)
{
    testutil::ScopedEnvironment environment;
    environment.set("DISPLAY", boost::none);
    environment.set("WAYLAND_DISPLAY", boost::none);
    vision::DebugWindow window("blah");
    environment.set("DISPLAY", std::string(":12345"));
    EXPECT_FALSE(window.visible());
    window.show(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)));
    EXPECT_EQ(window.waitKey(0), -1);
}
