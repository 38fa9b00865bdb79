// OPENCV_FOR_THREADS_NUM holds a run to that many of OpenCV's threads, the
// consumer thread among them, as orvane-batch sets it for runs side by side.
#include <gtest/gtest.h>

#include <sched.h>

#include "run_orvane.h"

TEST(ThreadLimit, OpenCvThreadsKeepToTheVariable)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    if (CPU_COUNT(&cpus) < 3)
        GTEST_SKIP() << "with fewer than three CPUs OpenCV starts too few threads to tell";
    e2e::TempDir dir;
    const std::string frames = dir.file("frames");
    e2e::linkSampleFrames(frames, 120);
    const std::vector<std::string> arguments{"--pipeline", ORVANE_EXAMPLES "/feature-classes.xml",
                                             "--settings", ORVANE_EXAMPLES "/feature-classes.json",
                                             "--input", frames};
    // Beside the ones OpenCV counts, one thread decodes ahead and the
    // driver's own waits for it; at a keyframe one more rewrites the result.
    for (const int threads : {1, 2}) {
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        options.environment = {{"OPENCV_FOR_THREADS_NUM", std::to_string(threads)}};
        options.sample_threads = true;
        const auto run = e2e::runOrvane(arguments, options);
        EXPECT_EQ(run.status, 0) << run.out;
        // LeakSanitizer's check at the exit takes a thread of its own.
        EXPECT_GE(run.most_threads, threads + 2) << threads;
        EXPECT_LE(run.most_threads, threads + 3 + (e2e::sanitized_build ? 1 : 0)) << threads;
    }
    // Without it, a run takes several (up to four of OpenCV's).
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    options.sample_threads = true;
    const auto run = e2e::runOrvane(arguments, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_GT(run.most_threads, 3);
}
