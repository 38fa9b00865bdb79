/*
 * Holds vision::matchDescriptors to OpenCV's FLANN matcher with an LSH index: equal matches, and
 * an equal state of cv::theRNG() afterwards. The matcher first works through a list of descriptor
 * pairs from a fixed state. The generator is then set back and the function under test takes the
 * same list, so each result also depends on the numbers drawn for the pairs before it. A second
 * test covers empty input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/features2d.hpp>

#include "../support/opencv_threads.h"
#include "../support/sample_frames.h"
#include "vision/descriptor_matching.h"

namespace {

// The same values as in flannMatcher() below, in the same order; change both together or the
// comparison loses its meaning.
const vision::LshMatching lsh{20, 10, 2, 32, 0.0f, true};

cv::FlannBasedMatcher flannMatcher()
{
    // A new matcher on each call, so no trained descriptors or index carry over from one pair to
    // the next.
    return cv::FlannBasedMatcher(cv::makePtr<cv::flann::LshIndexParams>(20, 10, 2),
                                 cv::makePtr<cv::flann::SearchParams>(32, 0.0f, true));
}

cv::Mat orbDescriptors(const char* frame)
{
    return testutil::orbDescriptorsInTwoSteps(testutil::greySampleFrame(frame));
}

cv::Mat randomDescriptors(int rows, unsigned seed)
{
    cv::Mat descriptors(rows, 32, CV_8U);
    // The upper bound is exclusive, so bytes run from 0 to 255. The generator is a local one,
    // which leaves cv::theRNG() untouched.
    cv::RNG(seed).fill(descriptors, cv::RNG::UNIFORM, 0, 256);
    return descriptors;
}

void expectSameMatches(const std::vector<cv::DMatch>& expected,
                       const std::vector<cv::DMatch>& actual)
{
    // Ends the comparison on unequal sizes, as the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "match " << i);
        EXPECT_EQ(expected[i].queryIdx, actual[i].queryIdx);
        EXPECT_EQ(expected[i].trainIdx, actual[i].trainIdx);
        EXPECT_EQ(expected[i].imgIdx, actual[i].imgIdx);
        // Compared exactly, with no tolerance: Hamming distances between bit strings are whole
        // numbers.
        EXPECT_EQ(expected[i].distance, actual[i].distance);
    }
}

} // namespace

// The same matches as OpenCV's matcher, with the random generator left where
// the matcher leaves it, whatever the number of workers; a run of several
// matches in a row (as on a keyframe) stays in step throughout.
TEST(DescriptorMatchingTest, GivesTheMatchersMatchesAndDrawsTheSameNumbers)
{
    const cv::Mat first = orbDescriptors("frame_00099.png");
    const cv::Mat second = orbDescriptors("frame_00155.png");
    const cv::Mat third = orbDescriptors("frame_00226.png");
    const cv::Mat near_third = orbDescriptors("frame_00240.png");
    const cv::Mat one_far = randomDescriptors(1, 11);
    struct Pair {
        const char* what;
        cv::Mat query;
        cv::Mat train;
    };
    // The order counts: the check on expected[4] below means the lone train descriptor, and moving
    // a pair changes the random numbers that later pairs draw.
    const std::vector<Pair> pairs = {
        {"different shots", first, second},
        {"the same shot", third, near_third},
        {"a shot with itself", second, second},
        {"one query", third.row(7), near_third},
        {"a lone train descriptor, mostly out of reach", first, one_far},
        {"random bits", randomDescriptors(500, 3), randomDescriptors(300, 4)},
    };

    for (const int workers : {1, 3, 8}) {
        const testutil::OpenCvThreads threads(workers);
        // Each worker count gets its own starting state, for example 0x2a2a2a2b for one worker.
        const std::uint64_t start = 0x2a2a2a2aULL + static_cast<unsigned>(workers);
        cv::theRNG().state = start;
        std::vector<std::vector<cv::DMatch>> expected;
        for (const auto& pair : pairs) {
            std::vector<cv::DMatch> matches;
            flannMatcher().match(pair.query, pair.train, matches);
            expected.push_back(matches);
        }
        const std::uint64_t after = cv::theRNG().state;

        // Back to the same start, and from here on not reset between pairs, so one draw too many
        // or too few would carry into the pairs that follow.
        cv::theRNG().state = start;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << pairs[i].what << ", " << workers << " workers");
            expectSameMatches(expected[i], vision::matchDescriptors(pairs[i].query,
                                                                    pairs[i].train, lsh));
        }
        EXPECT_EQ(after, cv::theRNG().state);
        // Guards the test data: fewer matches than queries shows that this pair still covers
        // queries left without any match.
        EXPECT_LT(expected[4].size(), static_cast<std::size_t>(first.rows))
            << "the lone descriptor no longer leaves queries without a match";
    }
}

TEST(DescriptorMatchingTest, AnEmptySideMatchesNothingAndDrawsNothing)
{
    const cv::Mat some = randomDescriptors(20, 5);
    // Any known state will do; it only has to be found unchanged after both calls.
    cv::theRNG().state = 12345;
    EXPECT_TRUE(vision::matchDescriptors(cv::Mat(), some, lsh).empty());
    EXPECT_TRUE(vision::matchDescriptors(some, cv::Mat(), lsh).empty());
    EXPECT_EQ(12345u, cv::theRNG().state);
}
