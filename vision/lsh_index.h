#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "vision/descriptor_matching.h"

namespace vision {

// FLANN's LSH index over 32-byte binary descriptors (ORB's), rebuilt so that
// it gives exactly the matches of matchDescriptors and draws exactly the same
// numbers, in a small fraction of the time.
//
// What FLANN does: each table takes `key_size` bits of the descriptor,
// chosen by shuffling the 256 bit positions with the given generator
// (cv::randShuffle, one draw per position) and keeping the first ones; the
// key's bits follow the positions in ascending order. A query visits, table
// by table, the buckets of its own key and of every key that differs in at
// most `multi_probe_level` bits, in a fixed order, and keeps the first
// candidate of the smallest Hamming distance.
//
// ORB's bits are far from uniform, so with the stage's settings a query
// visits most train rows, many of them several times (some 880 visits to
// 180 of 200 rows): FLANN's time goes into these visits. This instead
// measures the query against every train row once, and then asks only of
// the closest rows whether FLANN would have visited them, and which first.
class LshIndex {
public:
    static constexpr int descriptor_bytes = 32;

    // Whether descriptors of this shape, under these settings, can be
    // indexed here; otherwise matchDescriptors is the way.
    static bool handles(const cv::Mat& descriptors, const LshMatching& matching);

    // How many numbers building an index over descriptors of this width
    // draws: one per bit position and table, whatever the descriptors.
    static std::uint64_t drawsPerIndex(const LshMatching& matching);

    // `train` must be handled and not empty; draws drawsPerIndex() numbers.
    LshIndex(const cv::Mat& train, const LshMatching& matching, cv::RNG& rng);

    // matchDescriptors(query, train, matching) for the train set and the
    // generator state this index was built from; `query` must be handled.
    std::vector<cv::DMatch> match(const cv::Mat& query) const;

private:
    int key_size;
    int table_count;
    int train_rows;
    std::vector<std::uint16_t> table_bits;
    std::vector<std::int32_t> probe_rank;
    std::vector<std::uint64_t> train_words;
    std::vector<std::uint16_t> train_keys;
};

} // namespace vision
