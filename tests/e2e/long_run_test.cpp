// A long headless run over the sample clip looped: it completes, finds the
// clip's keyframes again on every pass, and its memory stays where a run
// over the clip once leaves it. The classifiers keep a little per keyframe
// by design; everything else is per frame and must be released.
// bench/long-run does the same over 10,000 frames and reports the figures.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "run_orvane.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;

struct LongRun {
    e2e::RunResult result;
    std::vector<std::pair<std::size_t, std::size_t>> rows; // keyframe, class
};

LongRun runFeatureExample(std::size_t frames)
{
    e2e::TempDir dir;
    e2e::linkLoopedSampleFrames(dir.file("frames"), frames);
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    LongRun run;
    run.result = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s",
                                 examples + "/feature-classes.json", "-i", dir.file("frames")},
                                options);
    const auto lines = e2e::lines(e2e::readFile(dir.file("feature-classes.csv")));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const auto comma = lines[k].find(',');
        run.rows.emplace_back(std::stoul(lines[k].substr(0, comma)),
                              std::stoul(lines[k].substr(comma + 1)));
    }
    return run;
}

} // namespace

TEST(LongRun, TwoThousandFramesRunInTheMemoryOfOnePass)
{
    const std::size_t clip = e2e::sampleFrames().size();
    const auto once = runFeatureExample(clip);
    const auto looped = runFeatureExample(2000);
    for (const auto* run : {&once, &looped}) {
        EXPECT_FALSE(run->result.timed_out);
        EXPECT_EQ(run->result.status, 0) << run->result.out;
        ASSERT_EQ(e2e::lines(run->result.out).size(), 1u) << run->result.out;
        EXPECT_EQ(run->result.out.rfind("fps: ", 0), 0u);
    }

    // Every pass starts at the clip's black first frame, so each pass finds
    // the first pass's keyframes again, shifted by the frames before it.
    ASSERT_FALSE(once.rows.empty());
    std::size_t found_again = 0;
    for (const auto& row : looped.rows)
        for (const auto& first : once.rows)
            found_again += (row.first - 1) % clip + 1 == first.first;
    EXPECT_GE(found_again, (2000 / clip) * once.rows.size());

    // A frame held on to per frame would add megabytes a frame.
    const long allowance_kib = 32 * 1024;
    EXPECT_GT(once.result.peak_rss_kib, 0);
    EXPECT_LE(looped.result.peak_rss_kib, once.result.peak_rss_kib + allowance_kib)
        << "one pass: " << once.result.peak_rss_kib << " KiB, 2000 frames: "
        << looped.result.peak_rss_kib << " KiB";
}
