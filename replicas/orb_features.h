#pragma once

#include <vector>

#include <opencv2/features2d.hpp>

namespace replicas {

// The parameters of cv::ORB::create, in its order and with its defaults.
struct OrbSettings {
    int features = 500;
    float scale_factor = 1.2f;
    int levels = 8;
    int edge_threshold = 31;
    int first_level = 0;
    int wta_k = 2;
    cv::ORB::ScoreType score_type = cv::ORB::HARRIS_SCORE;
    int patch_size = 31;
    int fast_threshold = 20;
};

// A copy of cv::ORB::detectAndCompute as OpenCV 4.6.0 has it (its source
// file modules/features2d/src/orb.cpp; the FAST corners, the resizing and
// the blur are still OpenCV's own calls): "the same" means the same
// keypoints in the same order, every field's every bit, and byte-identical
// descriptors. The build compiles it without fused multiply-adds, which
// would round otherwise than OpenCV.
//
// Detects ORB keypoints in `image` and describes them, giving exactly what
// cv::ORB::detectAndCompute gives with the same settings and no mask.
//
// OpenCV works through the pyramid's levels one after another on the
// calling thread, however many CPUs wait (docs/performance.md has the
// figures). This builds the same pyramid with the same calls, then finds the
// corners of every level at once and scores, orients and describes the
// keypoints in slices, all on OpenCV's workers; each step reads the pyramid
// and its own keypoint alone, and the lists are joined in OpenCV's order.
// Settings it does not do the same way (a first level other than 0, WTA_K
// other than 2, FAST scores, the built-in pattern of patch size 31) and
// images other than 8-bit grey or colour go to cv::ORB itself, and so does
// everything when OpenCV's own calls are chosen (opencv_calls.h).
void detectAndDescribeOrb(const cv::Mat& image, const OrbSettings& settings,
                          std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors);

namespace detail {

// The copy itself, whichever calls the program chooses: for the tests.
void detectAndDescribeOrbCopy(const cv::Mat& image, const OrbSettings& settings,
                              std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors);

} // namespace detail

} // namespace replicas
