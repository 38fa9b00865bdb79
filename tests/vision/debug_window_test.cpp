#include <gtest/gtest.h>

#include "../support/environment.h"
#include "vision/debug_window.h"

namespace {

struct DisplayCase {
    boost::optional<std::string> display;
    boost::optional<std::string> wayland_display;
    bool available;
    std::string named; // as the warning names it
};

} // namespace

TEST(DebugWindow, DisplayIsAvailableOnlyWhenAVariableIsNonEmpty)
{
    const std::vector<DisplayCase> cases = {
        {boost::none, boost::none, false, ""},
        {std::string(""), boost::none, false, ""},
        {std::string(""), std::string(""), false, ""},
        {std::string(":0"), boost::none, true, "DISPLAY=\":0\""},
        {boost::none, std::string("wayland-0"), true, "WAYLAND_DISPLAY=\"wayland-0\""},
        {std::string(""), std::string("wayland-0"), true, "WAYLAND_DISPLAY=\"wayland-0\""},
        {std::string("localhost:10.0"), std::string("wayland-1"), true,
         "DISPLAY=\"localhost:10.0\" WAYLAND_DISPLAY=\"wayland-1\""},
    };
    for (const auto& test : cases) {
        testutil::ScopedEnvironment environment;
        environment.set("DISPLAY", test.display);
        environment.set("WAYLAND_DISPLAY", test.wayland_display);
        const std::string context = "DISPLAY=" + test.display.value_or("(unset)") +
                                    " WAYLAND_DISPLAY=" + test.wayland_display.value_or("(unset)");
        EXPECT_EQ(vision::displayAvailable(), test.available) << context;
        EXPECT_EQ(vision::namedDisplay(), test.named) << context;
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

// Qt would abort the test at show() on either display. Two windows stand for
// two stages: the display is tried once and the warning comes once.
TEST(DebugWindow, AStaleDisplayWarnsOnceAndStaysHeadless)
{
    const std::vector<std::pair<std::string, std::string>> stale = {{"DISPLAY", ":99"},
                                                                   {"WAYLAND_DISPLAY", "wayland-9"}};
    for (const auto& [variable, value] : stale) {
        testutil::ScopedEnvironment environment;
        environment.set("DISPLAY", boost::none);
        environment.set("WAYLAND_DISPLAY", boost::none);
        environment.set(variable, value);
        testing::internal::CaptureStdout();
        vision::DebugWindow first("blah");
        vision::DebugWindow second("blah");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "Warning: cannot open the display " + variable + "=\"" + value +
                           "\"; running without the debug window\n");
        for (auto* window : {&first, &second}) {
            EXPECT_FALSE(window->visible()) << variable;
            window->show(cv::Mat(8, 8, CV_8UC1, cv::Scalar(128)));
            EXPECT_EQ(window->waitKey(0), -1) << variable;
        }
    }
}
