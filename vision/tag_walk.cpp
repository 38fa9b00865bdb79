/*
 * Finds the first tag in list order whose descriptors lie close enough to a keyframe's, either one
 * comparison at a time or spread over OpenCV's workers. Both routes pick their tags with
 * comparedTags() and judge them with meanAccepted(). The parallel route computes means ahead of
 * order, replays them in order, and leaves the calling thread's generator where the sequential
 * route would.
 */
#include "vision/tag_walk.h"

#include <algorithm>
#include <atomic>

#include <opencv2/core/utility.hpp>

#include "replicas/generator_jump.h"
#include "replicas/lsh_index.h"

namespace vision {

boost::optional<double> meanMatchDistance(const std::vector<cv::DMatch>& matches)
{
    if (matches.empty())
        return boost::none;
    double sum = 0.0;
    for (const auto& match : matches)
        sum += match.distance;
    return sum / static_cast<double>(matches.size());
}

bool meanAccepted(const boost::optional<double>& mean)
{
    // The limit itself is accepted: distances of 40 and 50 average 45 and join.
    return mean && *mean <= max_mean_match_distance;
}

bool matchAccepted(const std::vector<cv::DMatch>& matches)
{
    return meanAccepted(meanMatchDistance(matches));
}

namespace {

// The tags a walk compares with, in order: those with descriptors, and none
// at all for a keyframe without descriptors.
std::vector<std::size_t> comparedTags(const cv::Mat& descriptors, const std::vector<cv::Mat>& tags)
{
    std::vector<std::size_t> compared;
    if (descriptors.empty())
        return compared;
    for (std::size_t tag = 0; tag < tags.size(); ++tag)
        if (!tags[tag].empty())
            compared.push_back(tag);
    return compared;
}

} // namespace

TagWalk walkTagsInOrder(const cv::Mat& descriptors, const std::vector<cv::Mat>& tags,
                        const LshMatching& matching)
{
    TagWalk walk;
    for (const std::size_t tag : comparedTags(descriptors, tags)) {
        const auto mean = meanMatchDistance(matchDescriptors(tags[tag], descriptors, matching));
        walk.comparisons.push_back({tag, mean, meanAccepted(mean)});
        if (walk.comparisons.back().accepted) {
            walk.accepting_tag = tag;
            break;
        }
    }
    return walk;
}

TagWalk walkTags(const cv::Mat& descriptors, const std::vector<cv::Mat>& tags,
                 const LshMatching& matching)
{
    const auto compared = comparedTags(descriptors, tags);
    if (compared.empty())
        return {};
    using replicas::LshIndex;
    const replicas::LshParameters parameters{matching.table_number, matching.key_size,
                                             matching.multi_probe_level};
    // One refusal sends the whole walk down the sequential route, since the jumps below count the
    // same number of draws for every comparison.
    const bool handled =
        LshIndex::chosenFor(descriptors, parameters) &&
        std::all_of(compared.begin(), compared.end(),
                    [&](std::size_t tag) { return LshIndex::chosenFor(tags[tag], parameters); });
    if (!handled)
        return walkTagsInOrder(descriptors, tags, matching);

    // Read here because cv::theRNG() belongs to the calling thread; a worker would see its own.
    const std::uint64_t start = cv::theRNG().state;
    const std::uint64_t draws = LshIndex::drawsPerIndex(parameters);
    const int count = static_cast<int>(compared.size());
    // Each worker writes only the places of the comparisons it took, so the list needs no lock.
    std::vector<boost::optional<double>> means(compared.size());

    // Comparisons are handed out in the walk's order; once one accepts, no
    // later one is started, so at most one per worker is made in vain, and
    // every one before the first accepting one has been made.
    std::atomic<int> next{0};
    // Starting at count, one past the last comparison, means that none has accepted yet.
    std::atomic<int> first_accepting{count};
    const int workers = std::max(1, std::min(cv::getNumThreads(), count));
    cv::parallel_for_(cv::Range(0, workers), [&](const cv::Range& range) {
        for (int worker = range.start; worker < range.end; ++worker)
            for (;;) {
                const int j = next.fetch_add(1);
                // If 2 accepts while 0 and 1 are still running, a worker that then takes 4 stops,
                // but 0 and 1 finish and may lower the mark.
                if (j >= count || j > first_accepting.load())
                    break;
                cv::RNG rng;
                // With 100 draws per index, comparison 3 starts 300 draws on, just where three
                // sequential comparisons would have left the generator.
                rng.state = replicas::advancedGeneratorState(start, draws * static_cast<std::uint64_t>(j));
                const LshIndex index(descriptors, parameters, rng);
                const auto mean = meanMatchDistance(index.match(tags[compared[static_cast<std::size_t>(j)]]));
                means[static_cast<std::size_t>(j)] = mean;
                if (meanAccepted(mean)) {
                    int seen = first_accepting.load();
                    // A failed exchange reloads seen, so the mark only ever goes down; a plain
                    // store could let a late 5 overwrite a 2.
                    while (j < seen && !first_accepting.compare_exchange_weak(seen, j)) {
                    }
                }
            }
    }, workers);

    TagWalk walk;
    for (int j = 0; j < count; ++j) {
        // Places past the first accepting comparison may be unfilled, which looks the same as no
        // matches; the break keeps them out of the walk.
        const auto& mean = means[static_cast<std::size_t>(j)];
        walk.comparisons.push_back({compared[static_cast<std::size_t>(j)], mean, meanAccepted(mean)});
        if (walk.comparisons.back().accepted) {
            walk.accepting_tag = walk.comparisons.back().tag;
            break;
        }
    }
    // Counts the comparisons replayed, not those made: if the third accepts, the state moves by
    // three indexes' draws even when workers had built a fourth.
    cv::theRNG().state =
        replicas::advancedGeneratorState(start, draws * static_cast<std::uint64_t>(walk.comparisons.size()));
    return walk;
}

} // namespace vision
