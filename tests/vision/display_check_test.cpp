#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sys/wait.h>

#include "../support/environment.h"
#include "../support/silent_display.h"
#include "vision/display_check.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StaleCase {
    boost::optional<std::string> display;
    boost::optional<std::string> wayland_display;
};

// No child of the check is left behind, running or unreaped.
bool noChildLeft()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace

// Qt 5 opens xcb whichever variable is set, so a Wayland name alone fails
// as surely as an X display that is not there. The child fails at once; it
// is not the time limit that ends it.
TEST(DisplayCheck, AWindowDoesNotOpenOnAStaleDisplay)
{
    const std::vector<StaleCase> cases = {
        {std::string(":99"), boost::none},
        {boost::none, std::string("wayland-9")},
        {std::string(""), std::string("wayland-9")},
        {std::string(":99"), std::string("wayland-9")},
    };
    for (const auto& test : cases) {
        testutil::ScopedEnvironment environment;
        environment.set("DISPLAY", test.display);
        environment.set("WAYLAND_DISPLAY", test.wayland_display);
        const auto start = Clock::now();
        EXPECT_FALSE(vision::windowOpens()) << vision::namedDisplay();
        EXPECT_LT(Clock::now() - start, vision::display_check_limit / 2) << vision::namedDisplay();
        EXPECT_TRUE(noChildLeft());
    }
}

// A server that takes the connection and never answers holds the child for
// good: the check gives up at its limit and leaves no process behind.
TEST(DisplayCheck, AHungDisplayIsGivenUpAtTheLimit)
{
    const testutil::SilentDisplay silent;
    testutil::ScopedEnvironment environment;
    environment.set("DISPLAY", silent.name());
    environment.set("WAYLAND_DISPLAY", boost::none);
    const std::chrono::milliseconds limit(300);
    const auto start = Clock::now();
    EXPECT_FALSE(vision::windowOpens(limit));
    const auto took = Clock::now() - start;
    EXPECT_GE(took, limit);
    EXPECT_LT(took, limit + std::chrono::seconds(2));
    EXPECT_TRUE(silent.awaited()) << "the check never reached the display";
    EXPECT_TRUE(noChildLeft());
}

TEST(DisplayCheck, NoDisplayNamedIsUnusableWithoutATry)
{
    testutil::Headless headless;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(vision::displayUsable());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(noChildLeft());
}
