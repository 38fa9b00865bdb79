#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace vision {

// How binary descriptors are matched: FLANN's locality-sensitive hashing
// index and its search settings.
struct LshMatching {
    int table_number;
    int key_size;
    int multi_probe_level;
    int checks;
    float eps;
    bool sorted;
};

// The best match in `train` for each row of `query`, exactly as
// cv::FlannBasedMatcher::match gives them with these settings, and drawing
// the same numbers from OpenCV's random generator (the index's hash tables
// are drawn from it, so every later match depends on how many were drawn).
//
// The matcher searches the queries one after another on one thread; each
// query's search only reads the index, so this builds the index the same way
// once and searches slices of the queries on OpenCV's workers. A keyframe is
// matched with every class in turn, so this time is spent on every keyframe.
std::vector<cv::DMatch> matchDescriptors(const cv::Mat& query, const cv::Mat& train,
                                         const LshMatching& matching);

} // namespace vision
