/*
 * Checks an LSH index in replicas against OpenCV's FLANN matcher, both in the matches it returns
 * and in the random numbers it consumes. pairs() supplies query and train descriptors, from real
 * frames to degenerate sets; flannMatches gives the reference result, drawing from the global
 * cv::theRNG(), while LshIndex draws from a generator passed to it. Starting both from one state
 * makes their tables comparable and lets the final states be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/features2d.hpp>

#include "../support/sample_frames.h"
#include "replicas/lsh_index.h"

namespace {

const replicas::LshParameters stage_lsh{20, 10, 2};

// OpenCV's own matcher over FLANN's LSH index, with the class stage's search
// settings: the copy is held to it.
std::vector<cv::DMatch> flannMatches(const cv::Mat& query, const cv::Mat& train,
                                     const replicas::LshParameters& parameters)
{
    cv::FlannBasedMatcher matcher(cv::makePtr<cv::flann::LshIndexParams>(parameters.table_number, parameters.key_size,
                                                                         parameters.multi_probe_level),
                                  cv::makePtr<cv::flann::SearchParams>(32, 0.0f, true));
    std::vector<cv::DMatch> matches;
    // The index over train is built inside this call, so every call draws from cv::theRNG() anew.
    // A query for which no candidate is found gets no entry, so the result can be shorter than
    // query.
    matcher.match(query, train, matches);
    return matches;
}

cv::Mat randomDescriptors(int rows, unsigned seed)
{
    cv::Mat descriptors(rows, 32, CV_8U);
    // The upper bound is exclusive, so bytes range over 0 to 255. The generator is a temporary and
    // leaves cv::theRNG() alone.
    cv::RNG(seed).fill(descriptors, cv::RNG::UNIFORM, 0, 256);
    return descriptors;
}

// Rows drawn from only a few distinct descriptors, each slightly changed, so
// that many candidates of a query lie at the same distance and the rule for
// ties decides which train row is named.
cv::Mat nearDuplicates(int rows, unsigned seed)
{
    const cv::Mat originals = randomDescriptors(3, seed);
    cv::RNG rng(seed + 1);
    cv::Mat descriptors(rows, 32, CV_8U);
    for (int row = 0; row < rows; ++row) {
        originals.row(rng.uniform(0, 3)).copyTo(descriptors.row(row));
        // Flips one bit of the copied row. If two originals lie d bits apart, their changed rows
        // lie d - 2, d or d + 2 apart, so 120 train rows from three originals give a query at most
        // nine distinct distances.
        descriptors.at<uchar>(row, rng.uniform(0, 32)) ^= static_cast<uchar>(1u << rng.uniform(0, 8));
    }
    return descriptors;
}

cv::Mat orbDescriptors(const char* frame)
{
    return testutil::orbDescriptorsInTwoSteps(testutil::greySampleFrame(frame));
}

struct Pair {
    std::string what;
    cv::Mat query;
    cv::Mat train;
};

std::vector<Pair> pairs()
{
    const cv::Mat first = orbDescriptors("frame_00099.png");
    const cv::Mat second = orbDescriptors("frame_00155.png");
    const cv::Mat third = orbDescriptors("frame_00226.png");
    // Identical rows share one bucket in each table and lie at distance 0 from every query, so
    // only the tie rule picks the train row.
    const cv::Mat zeros = cv::Mat::zeros(40, 32, CV_8U);
    return {
        {"different shots", first, second},
        {"the same shot", third, orbDescriptors("frame_00240.png")},
        {"a shot with itself", second, second},
        {"one query", third.row(7), second},
        {"a lone train descriptor", first, randomDescriptors(1, 11)},
        {"two against two", randomDescriptors(2, 12), randomDescriptors(2, 13)},
        {"random bits", randomDescriptors(500, 3), randomDescriptors(300, 4)},
        {"all rows alike", zeros, zeros},
        {"near duplicates, many ties", nearDuplicates(150, 21), nearDuplicates(120, 22)},
    };
}

} // namespace

// Every match, train row and distance as FLANN gives them, and the generator
// left where FLANN leaves it, for the stage's settings and for others, from
// several generator states.
TEST(LshIndexTest, GivesFlannsMatchesAndDrawsTheSameNumbers)
{
    const std::vector<replicas::LshParameters> settings = {
        stage_lsh, {1, 10, 0}, {5, 12, 1}, {3, 6, 3}, {20, 16, 2}};
    const auto cases = pairs();
    for (const auto& matching : settings)
        for (const std::uint64_t start : {0x2a2a2a2aULL, 0xffffffffULL, 0x123456789abcdefULL})
            for (const auto& pair : cases) {
                SCOPED_TRACE(testing::Message() << pair.what << ", " << matching.table_number
                                                << " tables of " << matching.key_size
                                                << " bits, probe level "
                                                << matching.multi_probe_level << ", state "
                                                << start);
                ASSERT_TRUE(replicas::LshIndex::handles(pair.train, matching));
                // Nothing may draw from the global generator between setting the state here and
                // reading it into after.
                cv::theRNG().state = start;
                const auto expected = flannMatches(pair.query, pair.train, matching);
                const std::uint64_t after = cv::theRNG().state;

                cv::RNG rng(0);
                // The state is assigned directly because the constructor replaces a zero seed with
                // a default.
                rng.state = start;
                const replicas::LshIndex index(pair.train, matching, rng);
                EXPECT_EQ(after, rng.state);
                const auto actual = index.match(pair.query);
                // Stops the test on a mismatch, since the loop indexes both vectors by the
                // expected size.
                ASSERT_EQ(expected.size(), actual.size());
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_EQ(expected[i].queryIdx, actual[i].queryIdx) << "match " << i;
                    EXPECT_EQ(expected[i].trainIdx, actual[i].trainIdx) << "match " << i;
                    EXPECT_EQ(expected[i].imgIdx, actual[i].imgIdx) << "match " << i;
                    // Exact comparison suits these floats: they hold counts of differing bits,
                    // whole numbers up to 256.
                    EXPECT_EQ(expected[i].distance, actual[i].distance) << "match " << i;
                }
            }
}

// Building FLANN's index draws one number per bit position and table,
// whatever the descriptors: the claim every precomputed walk rests on.
TEST(LshIndexTest, AnIndexDrawsAFixedCountWhateverItsDescriptors)
{
    // 20 tables times 256 bit positions (32 bytes of 8 bits) make 5120 draws.
    EXPECT_EQ(replicas::LshIndex::drawsPerIndex(stage_lsh), 5120u);
    for (const auto& pair : pairs()) {
        SCOPED_TRACE(pair.what);
        // The left value is already the smaller one, so the remainder leaves it unchanged.
        const std::uint64_t start = 0x9e3779b97f4a7c15ULL % 0xf83f630a00000000ULL;
        cv::theRNG().state = start;
        // The matches are dropped; the call matters for its draws. As it also searches, the
        // equality below shows that searching draws nothing.
        flannMatches(pair.query, pair.train, stage_lsh);
        cv::RNG stepped(0);
        stepped.state = start;
        for (std::uint64_t i = 0; i < replicas::LshIndex::drawsPerIndex(stage_lsh); ++i)
            stepped.next();
        EXPECT_EQ(stepped.state, cv::theRNG().state);
    }
}

TEST(LshIndexTest, HandlesOnlyByteDescriptorsOfItsWidth)
{
    EXPECT_TRUE(replicas::LshIndex::handles(randomDescriptors(3, 1), stage_lsh));
    // Each refused case departs from the accepted one in a single respect: columns, element type,
    // channels, then key size, where 24 bits are refused although 16 are accepted in the settings
    // above.
    EXPECT_FALSE(replicas::LshIndex::handles(cv::Mat(3, 64, CV_8U), stage_lsh));
    EXPECT_FALSE(replicas::LshIndex::handles(cv::Mat(3, 32, CV_32F), stage_lsh));
    EXPECT_FALSE(replicas::LshIndex::handles(cv::Mat(3, 32, CV_8UC2), stage_lsh));
    EXPECT_FALSE(replicas::LshIndex::handles(randomDescriptors(3, 1), {20, 24, 2}));
}
