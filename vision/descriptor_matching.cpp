/*
 * Finds an approximate nearest train descriptor for each query row by Hamming distance, through
 * one LSH index built up front. Parallel slices only search that index and fill their own rows of
 * two shared matrices, which are then turned into matches serially.
 */
#include "vision/descriptor_matching.h"

#include <cmath>

#include <opencv2/flann.hpp>

namespace vision {

std::vector<cv::DMatch> matchDescriptors(const cv::Mat& query, const cv::Mat& train,
                                         const LshMatching& matching)
{
    std::vector<cv::DMatch> matches;
    // Nothing to index or nothing to look up: no matches, and no numbers drawn.
    if (query.empty() || train.empty())
        return matches;

    cv::flann::Index index(train,
                           cv::flann::LshIndexParams(matching.table_number, matching.key_size,
                                                     matching.multi_probe_level),
                           cvflann::FLANN_DIST_HAMMING);
    const cv::flann::SearchParams search(matching.checks, matching.eps, matching.sorted);

    // One nearest neighbour per query; -1 where the index offers no candidate.
    cv::Mat indices(query.rows, 1, CV_32S, cv::Scalar(-1));
    cv::Mat distances(query.rows, 1, CV_32S, cv::Scalar(0));
    cv::parallel_for_(cv::Range(0, query.rows), [&](const cv::Range& slice) {
        cv::Mat slice_indices;
        cv::Mat slice_distances;
        index.knnSearch(query.rowRange(slice), slice_indices, slice_distances, 1, search);
        // Slices cover disjoint rows, so the workers can write to the shared matrices without a
        // lock.
        slice_indices.copyTo(indices.rowRange(slice));
        slice_distances.convertTo(distances.rowRange(slice), CV_32S);
    });

    matches.reserve(static_cast<std::size_t>(query.rows));
    // Going by row keeps the matches in query order however the slices were scheduled; rows at -1
    // are skipped, so there can be fewer matches than queries.
    for (int i = 0; i < query.rows; ++i) {
        const int train_index = indices.at<int>(i);
        if (train_index >= 0)
            matches.emplace_back(i, train_index, 0, static_cast<float>(distances.at<int>(i)));
    }
    return matches;
}

} // namespace vision
