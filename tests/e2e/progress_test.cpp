// Progress goes to standard error, and only when it is a terminal; there it
// steps aside for every message, so that the screen stays readable.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "run_orvane.h"

namespace {

// The lines a terminal shows after receiving `text`: a carriage return goes
// back to the start of the line, ESC [ K erases from there to its end.
std::vector<std::string> screenLines(const std::string& text)
{
    std::vector<std::string> screen{""};
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& line = screen.back();
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            screen.emplace_back();
            column = 0;
        } else if (c == '\033' && text.compare(i, 3, "\033[K") == 0) {
            line.erase(column);
            i += 2;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    if (screen.back().empty())
        screen.pop_back();
    return screen;
}

} // namespace

// Two whole runs of the sample clip, as progress shows over a run's length:
// some 5 s in the plain build on two CPUs, 20 s under ThreadSanitizer on one.
TEST(Progress, ShownOnATerminalAndNotInAPipe)
{
    e2e::TempDir dir;
    const std::vector<std::string> arguments = {
        "-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s", ORVANE_EXAMPLES "/feature-classes.json",
        "-i", ORVANE_SAMPLE_FRAMES};
    e2e::RunOptions terminal;
    terminal.stderr_terminal = true;
    terminal.working_directory = dir.path().string();
    const auto shown = e2e::runOrvane(arguments, terminal);
    EXPECT_EQ(shown.status, 0) << shown.out;
    // The last redraw shows the whole run: every frame and the clip's four keyframes.
    EXPECT_NE(shown.err.find("frames 270/270"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("fps  keyframes 4"), std::string::npos) << shown.err;
    // Standard output is exactly what it is without a terminal.
    ASSERT_EQ(e2e::lines(shown.out).size(), 1u) << shown.out;
    EXPECT_EQ(shown.out.rfind("fps: ", 0), 0u);

    e2e::RunOptions piped;
    piped.working_directory = dir.path().string();
    const auto quiet = e2e::runOrvane(arguments, piped);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(e2e::lines(quiet.out).size(), 1u);
}

TEST(Progress, StepsAsideForMessagesAndEndsAboveTheLastOne)
{
    struct Case {
        const char* what;
        bool fails;
    };
    for (const Case c : {Case{"stray files mid-run", false}, Case{"a stage failure", true}}) {
        SCOPED_TRACE(c.what);
        e2e::TempDir dir;
        const std::string frames = dir.file("frames");
        e2e::linkSampleFrames(frames, 150);
        dir.write("frames/frame_00040x.txt", "no frame");
        dir.write("frames/frame_00120x.png", "no frame either");
        if (c.fails) // a frame of another size stops the tracker
            cv::imwrite(dir.file("frames/frame_00130x.png"), cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)));

        e2e::RunOptions options;
        options.stderr_terminal = true;
        options.stdout_terminal_too = true;
        options.working_directory = dir.path().string();
        const auto result = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                            ORVANE_EXAMPLES "/feature-classes.json", "-i", frames},
                                           options);
        EXPECT_EQ(result.status, c.fails ? 3 : 0);
        const auto screen = screenLines(result.err);
        ASSERT_GE(screen.size(), 4u) << result.err;

        // Every message stands whole on a line of its own.
        for (const auto* stray : {"frame_00040x.txt", "frame_00120x.png"}) {
            const std::string warning =
                "Warning: skipping \"" + frames + "/" + stray + "\": not a readable image";
            EXPECT_EQ(std::count(screen.begin(), screen.end(), warning), 1)
                << testing::PrintToString(screen);
        }
        // The final state of the progress line stands just above the last
        // message; stray files are not counted in the total, and the frames
        // done agree with the last line's count.
        const std::string& last = screen.back();
        const std::string& final_progress = screen[screen.size() - 2];
        if (c.fails) {
            EXPECT_EQ(last.rfind("Error: Run stopped after 131 frames: stage TrackFeaturesStage cannot work on", 0), 0u)
                << last;
            EXPECT_EQ(final_progress.rfind("frames 131/151 ", 0), 0u) << final_progress;
        } else {
            EXPECT_EQ(last.rfind("fps: ", 0), 0u) << last;
            EXPECT_EQ(final_progress.rfind("frames 150/150 ", 0), 0u) << final_progress;
        }
        // No other line holds a remnant of the progress line.
        for (std::size_t k = 0; k + 2 < screen.size(); ++k)
            EXPECT_EQ(screen[k].find("fps  keyframes"), std::string::npos) << screen[k];
    }
}
