// A long headless run over the sample clip looped: it completes, finds the
// clip's keyframes again on every pass, and its memory at the end is where
// it was after the first passes. The classifiers keep a few kilobytes per
// keyframe by design; everything else is per frame and must be released.
// bench/long-run does the same over 10,000 frames and reports the figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "run_orvane.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;

// Sanitizer builds run several times slower and keep freed memory aside for
// their checks, so there the run is shorter and its memory is not compared.
// It is the soak, and takes its time by design: some 12 s in the plain build
// on two CPUs, 20 s for its two passes under ThreadSanitizer on one.
constexpr bool sanitized = e2e::sanitized_build;

std::vector<std::size_t> keyframesOf(const std::string& csv)
{
    std::vector<std::size_t> keyframes;
    const auto rows = e2e::lines(csv);
    for (std::size_t k = 1; k < rows.size(); ++k)
        keyframes.push_back(std::stoul(rows[k].substr(0, rows[k].find(','))));
    return keyframes;
}

} // namespace

TEST(LongRun, EndsInTheMemoryOfItsFirstPasses)
{
    const std::size_t clip = e2e::sampleFrames().size();
    const std::size_t frames = sanitized ? 2 * clip + 10 : 2000;
    e2e::TempDir dir;
    e2e::linkLoopedSampleFrames(dir.file("frames"), frames);
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.sample_memory = true;
    const auto result = e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s",
                                        examples + "/feature-classes.json", "-i", dir.file("frames")},
                                       options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.out;
    ASSERT_EQ(e2e::lines(result.out).size(), 1u) << result.out;
    EXPECT_EQ(result.out.rfind("fps: ", 0), 0u);

    // Every pass starts at the clip's black first frame, so each whole pass
    // holds the keyframes of the clip on its own, shifted by the frames
    // before it.
    const auto clip_keyframes = keyframesOf(e2e::readFile(ORVANE_TEST_DATA "/feature-classes.csv"));
    const auto found = keyframesOf(e2e::readFile(dir.file("feature-classes.csv")));
    const std::set<std::size_t> found_set(found.begin(), found.end());
    for (std::size_t pass = 0; pass < frames / clip; ++pass)
        for (const auto keyframe : clip_keyframes)
            EXPECT_EQ(found_set.count(pass * clip + keyframe), 1u) << "pass " << pass;

    // A frame's worth held on to per frame would add megabytes a pass.
    if (sanitized)
        return;
    const auto& samples = result.rss_samples_kib;
    ASSERT_GE(samples.size(), 40u) << "the run was too short to watch";
    const auto quarter = samples.size() / 4;
    const long early = *std::max_element(samples.begin(), samples.begin() + quarter);
    const long late = *std::max_element(samples.end() - quarter, samples.end());
    const long allowance_kib = 32 * 1024;
    EXPECT_LE(late, early + allowance_kib) << "first quarter of the run: " << early
                                           << " KiB, last quarter: " << late << " KiB";
}
