// The report page as a browser shows it: headless Chromium, driven through
// ChromeDriver by tests/e2e/browser/page_check.py, opens it from the disk
// with no console error and no request outside the page's folder, and shows
// a row and the images of each scene. Screenshots are kept in the build
// folder's test-artefacts/ to look at.
#include <gtest/gtest.h>

#include <map>

#include "report_pages.h"
#include "scene_videos.h"

namespace {

// Makes a report with the program, opens it in a browser through a Python script and compares what
// the script measured with counts worked out from the scenes themselves. The script prints one
// fact a line as a name and a value, and openPage sorts these lines into lists, texts and numbers.
// Each test first checks that the browser tools are there and skips before doing any work if not.
// One test covers the sample's page at two window sizes, the other a page of 1,501 scenes.
struct PageFacts {
    std::map<std::string, long> counts;
    std::map<std::string, std::string> texts; // band_tip, band_target, mark_target
    std::vector<std::string> console_errors;
    std::vector<std::string> requests_outside;
};

// The programs the check needs; what is missing, or empty.
struct Browser {
    // The three programs are looked up when a Browser is made; an empty path means not found.
    std::string chromium = e2e::findProgram("chromium");
    std::string driver = e2e::findProgram("chromedriver");
    std::string python = e2e::findProgram("python3");

    std::string missing() const
    {
        std::string names;
        // The pairs refer to the members instead of copying the paths. If chromium and python3 are
        // both absent, the text starts "no chromium, python3".
        for (const auto& [name, path] : {std::pair<const char*, const std::string&>{"chromium", chromium},
                                         {"chromedriver", driver}, {"python3", python}})
            if (path.empty())
                names += std::string(names.empty() ? "" : ", ") + name;
        return names.empty() ? "" : "no " + names + " (scripts/setup-dependencies --tests installs them)";
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body. The do-while makes it one statement that takes a semicolon and keeps
// `missing` in its own scope.
#define SKIP_WITHOUT_BROWSER(browser)                                                                  \
    do {                                                                                               \
        if (e2e::sanitized_build)                                                                      \
            GTEST_SKIP() << "the browser is not what a sanitizer checks; the plain build runs this";   \
        const std::string missing = (browser).missing();                                               \
        if (!missing.empty())                                                                          \
            GTEST_SKIP() << missing;                                                                   \
    } while (false)

PageFacts openPage(const Browser& browser, const std::string& page, const std::string& size,
                   const std::string& screenshot, bool load_all)
{
    e2e::RunOptions options;
    options.program = browser.python;
    options.timeout_seconds = 120;
    std::vector<std::string> words = {ORVANE_PAGE_CHECK, "--chromedriver", browser.driver, "--chromium",
                                      browser.chromium, "--page", page, "--size", size, "--screenshot",
                                      std::string(ORVANE_TEST_ARTEFACTS) + "/" + screenshot};
    // Asks the script to load all images, which the test that checks the `loaded` count relies on.
    if (load_all)
        words.push_back("--load-all");
    const auto run = e2e::runOrvane(words, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    PageFacts facts;
    // Splits at the first space only, so a message or a tip keeps its own spaces. A line without a
    // space is all name, with an empty value.
    for (const auto& line : e2e::lines(run.out)) {
        const auto space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        // These two names can occur many times and are collected; for the others a later line
        // replaces an earlier one. Names not listed here go through std::stol, which throws on
        // text, so a new text fact has to be added to the list above that branch.
        if (name == "console_error")
            facts.console_errors.push_back(value);
        else if (name == "request")
            facts.requests_outside.push_back(value);
        else if (name == "band_tip" || name == "band_target" || name == "mark_target" ||
                 name == "focused_overflow")
            facts.texts[name] = value;
        else
            facts.counts[name] = std::stol(value);
    }
    return facts;
}

} // namespace

TEST(SceneReportInBrowser, TheSamplesPageAtADesktopAndAPhonesWidth)
{
    const Browser browser;
    SKIP_WITHOUT_BROWSER(browser);
    e2e::TempDir dir;
    const std::string out = dir.file("report");
    const std::string input = e2e::sampleVideo().path;
    const auto run =
        e2e::runScenes({"report", "--trace", e2e::writeSampleTrace(dir), e2e::sample_result, input, out});
    ASSERT_EQ(run.status, 0) << run.out;

    // The expected counts come from the list command on the same result and video, so page and
    // list must agree on the scenes.
    const auto scenes = e2e::listedScenes(e2e::sample_result, input);
    long images = 0, classed = 0;
    for (const auto& scene : scenes) {
        // A scene shows up to three images, but no more than it has frames. std::min needs both
        // arguments of one type, hence 3L beside the long from stol.
        images += std::min(3L, std::stol(scene[4])); // the scene's frames
        classed += scene[1].empty() ? 0 : 1;
    }
    // The same page is opened at both sizes, and each run keeps its own screenshot.
    for (const auto& [size, shot] : {std::pair<const char*, const char*>{"1280x900", "report-1280.png"},
                                     {"390x844", "report-phone.png"}}) {
        SCOPED_TRACE(size);
        const auto facts = openPage(browser, out + "/index.html", size, shot, true);
        EXPECT_EQ(facts.console_errors, std::vector<std::string>{});
        EXPECT_EQ(facts.requests_outside, std::vector<std::string>{});
        // operator[] may insert and so cannot be used on the const facts; this works on a copy.
        auto counts = facts.counts;
        EXPECT_EQ(counts["rows"], static_cast<long>(scenes.size()));
        EXPECT_EQ(counts["bands"], static_cast<long>(scenes.size()));
        EXPECT_EQ(counts["table_images"], images);
        EXPECT_EQ(counts["class_images"], classed);
        EXPECT_EQ(counts["marks"], classed); // each keyframe starts a classed scene
        // For the sample's five scenes, four of them with a class, that is 15 + 4 + 1 = 20 images.
        EXPECT_EQ(counts["loaded"], images + classed + 1); // and the plot
        EXPECT_EQ(counts["overflow"], 0) << "the page is wider than the window";
        // Focused, a band tells its scene; followed, it and a keyframe's
        // mark lead to the scene's row.
        auto texts = facts.texts;
        // The escapes are the UTF-8 bytes of a middle dot and an en dash. scenes holds no header
        // row, so scenes[1] is scene 1, with its class in field 1 and its start and end timecodes
        // in fields 5 and 6.
        EXPECT_EQ(texts["band_tip"], "Scene 1 \xC2\xB7 class " + scenes[1][1] + " \xC2\xB7 " + scenes[1][5] +
                                         " \xE2\x80\x93 " + scenes[1][6]);
        EXPECT_EQ(texts["focused_overflow"], "0") << "the tip runs past the window";
        EXPECT_EQ(texts["band_target"], "scene-1");
        EXPECT_EQ(texts["mark_target"], "scene-1");
    }
}

// Builds a tiny video with a scene change at nearly every frame, to see that the page still opens
// and fits its window with far more scenes than the sample has.
TEST(SceneReportInBrowser, APageOfFifteenHundredScenesStaysLightAndInItsWindow)
{
    const Browser browser;
    SKIP_WITHOUT_BROWSER(browser);
    if (std::string(ORVANE_FFMPEG).empty())
        GTEST_SKIP() << "no ffmpeg to make the video";
    e2e::TempDir dir;
    const std::string video = dir.file("many.avi");
    e2e::RunOptions quiet;
    quiet.program = ORVANE_FFMPEG;
    ASSERT_EQ(e2e::runOrvane({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v",
                              "1520", "-c:v", "mpeg4", "-q:v", "8", video},
                             quiet)
                  .status,
              0);
    // A keyframe a frame from 2 to 1501, in 37 classes, and a trace of them.
    std::string result = "Keyframe,Class\n";
    std::string trace = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n";
    for (int frame = 1; frame <= 1520; ++frame) {
        // Frame 1 is no keyframe and becomes scene 0 alone; frames 1502 to 1520 all belong to the
        // last scene.
        const bool keyframe = frame >= 2 && frame <= 1501;
        if (keyframe)
            result += std::to_string(frame) + "," + std::to_string(frame % 37) + "\n";
        // The trace has to mark the same frames as the result. Keyframes score 9, above the High
        // value of 5, and the others score 1.
        trace += std::to_string(frame) + "," + (keyframe ? "9" : "1") + ",10,3,1,1,5," + (keyframe ? "1" : "0") +
                 "\n";
    }
    const std::string out = dir.file("report");
    // In one file: 1,500 files each synced to the disk would take longer
    // than all else here.
    const auto run = e2e::runScenes({"report", "--single-file", "--count", "1", "--trace",
                                     dir.write("trace.csv", trace), dir.write("result.csv", result), video, out});
    ASSERT_EQ(run.status, 0) << run.out;

    // Passes false for load_all, so the images are counted as elements of the page and `loaded` is
    // not checked.
    const auto facts = openPage(browser, out + "/index.html", "1280x900", "report-1500.png", false);
    EXPECT_EQ(facts.console_errors, std::vector<std::string>{});
    EXPECT_EQ(facts.requests_outside, std::vector<std::string>{});
    auto counts = facts.counts;
    // 1,500 keyframes and scene 0 make 1,501 rows. With --count 1 there are as many table images,
    // while class images and marks stay at 1,500 because scene 0 has neither a class nor a
    // keyframe.
    EXPECT_EQ(counts["rows"], 1501);
    EXPECT_EQ(counts["bands"], 1501);
    EXPECT_EQ(counts["table_images"], 1501);
    EXPECT_EQ(counts["class_images"], 1500);
    EXPECT_EQ(counts["marks"], 1500);
    EXPECT_EQ(counts["overflow"], 0) << "the page is wider than the window";
}
