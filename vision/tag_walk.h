#pragma once

#include <cstddef>
#include <vector>

#include <boost/optional.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "vision/descriptor_matching.h"

namespace vision {

// A keyframe joins a class when the mean Hamming distance (in bits) of its
// matches with the class's descriptors is at most this.
constexpr double max_mean_match_distance = 45.0;

// The mean distance of the matches, summed in order in double precision;
// none when there are no matches.
boost::optional<double> meanMatchDistance(const std::vector<cv::DMatch>& matches);

// Whether a mean distance makes a keyframe join the tag it was found with;
// no mean (no matches) never does.
bool meanAccepted(const boost::optional<double>& mean);

// Whether the matches make a keyframe join the tag they were made with.
bool matchAccepted(const std::vector<cv::DMatch>& matches);

// One comparison of the keyframe with a tag, as the walk made it.
struct TagComparison {
    std::size_t tag;                      // the tag's place in the list
    boost::optional<double> mean_distance; // none: no matches
    bool accepted;
};

// A keyframe's walk over the tags: every comparison made, in order, the last
// one the accepting one if any accepted.
struct TagWalk {
    std::vector<TagComparison> comparisons;
    boost::optional<std::size_t> accepting_tag;
};

// Compares the keyframe's descriptors with each tag's in list order until
// one accepts. A tag without descriptors is passed over, and a keyframe
// without descriptors is compared with none: the matcher cannot index an
// empty set. Each comparison matches the tag's descriptors against the
// keyframe's with matchDescriptors, so it draws its hash tables from
// cv::theRNG() of the calling thread, one comparison after the other.
TagWalk walkTagsInOrder(const cv::Mat& descriptors, const std::vector<cv::Mat>& tags,
                        const LshMatching& matching);

// The same walk with the same result and the same cv::theRNG() state after
// it, made faster: an index's draws do not depend on its descriptors, so the
// state each comparison starts from is known before the walk, and the
// comparisons are made ahead of the walk's order on OpenCV's workers, each
// with its own generator, with the copy of FLANN's index (replicas/lsh_index.h).
// Descriptors it does not take, settings it does not, and every walk when
// OpenCV's own calls are chosen (replicas/opencv_calls.h), get walkTagsInOrder.
TagWalk walkTags(const cv::Mat& descriptors, const std::vector<cv::Mat>& tags,
                 const LshMatching& matching);

} // namespace vision
