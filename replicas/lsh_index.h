#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace replicas {

// The settings of cv::flann::LshIndexParams, in its order.
struct LshParameters {
    int table_number;
    int key_size;
    int multi_probe_level;
};

// A copy of the flann LSH index as OpenCV 4.6.0 has it, for its nearest
// neighbour under the Hamming distance (cvflann::LshIndex and its tables,
// in OpenCV's modules/flann/include/opencv2/flann/lsh_index.h and
// lsh_table.h, built through cv::flann::Index and searched through its
// knnSearch with one neighbour, as cv::FlannBasedMatcher::match does): "the
// same" means the same matches, each with the same query row, train row and
// distance, in the same order, and cv::RNG drawn exactly as often, so that
// every later draw is the same too. It is held to FLANN's search with the
// class stage's search settings (32 checks, an eps of 0, sorted), which an
// LSH search for one neighbour does not consult.
//
// FLANN's LSH index over 32-byte binary descriptors (ORB's), rebuilt so that
// it gives exactly FLANN's matches and draws exactly the same numbers, in a
// small fraction of the time.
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
    // indexed here; otherwise FLANN's own index is the way.
    static bool handles(const cv::Mat& descriptors, const LshParameters& parameters);

    // Whether the program takes this index for these descriptors: it
    // handles them, and OpenCV's own calls are not chosen (opencv_calls.h).
    static bool chosenFor(const cv::Mat& descriptors, const LshParameters& parameters);

    // How many numbers building an index over descriptors of this width
    // draws: one per bit position and table, whatever the descriptors.
    static std::uint64_t drawsPerIndex(const LshParameters& parameters);

    // `train` must be handled and not empty; draws drawsPerIndex() numbers.
    LshIndex(const cv::Mat& train, const LshParameters& parameters, cv::RNG& rng);

    // FLANN's matches of `query` in the train set, for the generator state
    // this index was built from; `query` must be handled.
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

} // namespace replicas
