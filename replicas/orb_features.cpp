#include "replicas/orb_features.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "replicas/opencv_calls.h"

// Every step below does OpenCV's arithmetic in OpenCV's order, so that the
// keypoints and descriptors agree with cv::ORB's bit for bit; the build
// compiles this file without fused multiply-adds for the same reason.

namespace replicas {

namespace {

constexpr int harris_block_size = 7;
constexpr float harris_k = 0.04f;
constexpr int pattern_points = 512;

// One level of the image pyramid: the level's pixels inside a border of
// reflected pixels, as OpenCV lays each level out in its one pyramid image.
struct PyramidLevel {
    cv::Mat extended; // the level with its border
    cv::Mat image;    // the level itself, a view into `extended`
    float scale = 1.0f;
};

bool takenAsOpenCvDoes(const cv::Mat& image, const OrbSettings& settings)
{
    return !image.empty() && (image.type() == CV_8UC1 || image.type() == CV_8UC3) &&
           settings.first_level == 0 && settings.wta_k == 2 && settings.levels >= 1 &&
           settings.score_type == cv::ORB::HARRIS_SCORE && settings.patch_size >= 2 &&
           settings.patch_size != 31 && settings.edge_threshold >= 0 && settings.features >= 0 &&
           settings.scale_factor > 1.0f;
}

float levelScale(int level, double scale_factor)
{
    return static_cast<float>(std::pow(scale_factor, static_cast<double>(level)));
}

// Each level is resized from the one before it, before any is blurred. The
// levels stay views into bordered images, as in OpenCV's pyramid: OpenCV
// blurs a view with other arithmetic than a whole image.
std::vector<PyramidLevel> buildPyramid(const cv::Mat& image, const OrbSettings& settings, int border)
{
    std::vector<PyramidLevel> levels(static_cast<std::size_t>(settings.levels));
    const double scale_factor = settings.scale_factor;
    for (int level = 0; level < settings.levels; ++level) {
        auto& current = levels[static_cast<std::size_t>(level)];
        current.scale = levelScale(level, scale_factor);
        const float inverse = 1.f / current.scale;
        const cv::Size size(cvRound(image.cols * inverse), cvRound(image.rows * inverse));
        current.extended.create(size.height + 2 * border, size.width + 2 * border, CV_8UC1);
        current.image = current.extended(cv::Rect(border, border, size.width, size.height));
        if (level == 0) {
            cv::copyMakeBorder(image, current.extended, border, border, border, border,
                               cv::BORDER_REFLECT_101);
        } else {
            cv::resize(levels[static_cast<std::size_t>(level) - 1].image, current.image, size, 0, 0,
                       cv::INTER_LINEAR_EXACT);
            cv::copyMakeBorder(current.image, current.extended, border, border, border, border,
                               cv::BORDER_REFLECT_101 + cv::BORDER_ISOLATED);
        }
    }
    return levels;
}

// How many features each level keeps: a geometric share of the total.
std::vector<int> featuresPerLevel(const OrbSettings& settings)
{
    std::vector<int> counts(static_cast<std::size_t>(settings.levels));
    const double scale_factor = settings.scale_factor;
    const float factor = static_cast<float>(1.0 / scale_factor);
    float desired = settings.features * (1 - factor) /
                    (1 - static_cast<float>(std::pow(static_cast<double>(factor),
                                                     static_cast<double>(settings.levels))));
    int sum = 0;
    for (int level = 0; level < settings.levels - 1; ++level) {
        counts[static_cast<std::size_t>(level)] = cvRound(desired);
        sum += counts[static_cast<std::size_t>(level)];
        desired *= factor;
    }
    counts.back() = std::max(settings.features - sum, 0);
    return counts;
}

// The end of each row of the circular patch the orientation is taken over,
// made symmetric about the diagonal.
std::vector<int> patchRowEnds(int half_patch)
{
    std::vector<int> ends(static_cast<std::size_t>(half_patch) + 2);
    const int vmax = cvFloor(half_patch * std::sqrt(2.f) / 2 + 1);
    const int vmin = cvCeil(half_patch * std::sqrt(2.f) / 2);
    for (int v = 0; v <= vmax; ++v)
        ends[static_cast<std::size_t>(v)] =
            cvRound(std::sqrt(static_cast<double>(half_patch) * half_patch - v * v));
    for (int v = half_patch, v0 = 0; v >= vmin; --v) {
        while (ends[static_cast<std::size_t>(v0)] == ends[static_cast<std::size_t>(v0) + 1])
            ++v0;
        ends[static_cast<std::size_t>(v)] = v0;
        ++v0;
    }
    return ends;
}

// The comparison pattern OpenCV draws for any patch size but 31, from the
// same fixed seed.
std::vector<cv::Point> randomPattern(int patch_size)
{
    cv::RNG rng(0x34985739);
    std::vector<cv::Point> pattern(pattern_points);
    for (auto& point : pattern) {
        point.x = rng.uniform(-patch_size / 2, patch_size / 2 + 1);
        point.y = rng.uniform(-patch_size / 2, patch_size / 2 + 1);
    }
    return pattern;
}

// FAST corners away from the border, the strongest twice over what the level
// keeps, to be culled again by their Harris score.
std::vector<cv::KeyPoint> levelCandidates(const PyramidLevel& level, int level_number, int keep,
                                          const OrbSettings& settings)
{
    std::vector<cv::KeyPoint> keypoints;
    cv::FastFeatureDetector::create(settings.fast_threshold, true)->detect(level.image, keypoints);
    cv::KeyPointsFilter::runByImageBorder(keypoints, level.image.size(), settings.edge_threshold);
    cv::KeyPointsFilter::retainBest(keypoints, 2 * keep);
    for (auto& keypoint : keypoints) {
        keypoint.octave = level_number;
        keypoint.size = settings.patch_size * level.scale;
    }
    return keypoints;
}

void scoreHarris(const cv::Mat& image, cv::KeyPoint& keypoint)
{
    const int step = static_cast<int>(image.step);
    const int r = harris_block_size / 2;
    const float scale = 1.f / ((1 << 2) * harris_block_size * 255.f);
    const float scale_sq_sq = scale * scale * scale * scale;
    const int x0 = cvRound(keypoint.pt.x);
    const int y0 = cvRound(keypoint.pt.y);
    const uchar* origin = image.ptr<uchar>(y0 - r) + x0 - r;
    int a = 0, b = 0, c = 0;
    for (int i = 0; i < harris_block_size; ++i) {
        for (int j = 0; j < harris_block_size; ++j) {
            const uchar* p = origin + i * step + j;
            const int ix = (p[1] - p[-1]) * 2 + (p[-step + 1] - p[-step - 1]) + (p[step + 1] - p[step - 1]);
            const int iy = (p[step] - p[-step]) * 2 + (p[step - 1] - p[-step - 1]) + (p[step + 1] - p[-step + 1]);
            a += ix * ix;
            b += iy * iy;
            c += ix * iy;
        }
    }
    keypoint.response =
        ((float)a * b - (float)c * c - harris_k * ((float)a + b) * ((float)a + b)) * scale_sq_sq;
}

// The intensity centroid's direction over the circular patch, in degrees.
void orient(const cv::Mat& image, const std::vector<int>& row_ends, int half_patch, cv::KeyPoint& keypoint)
{
    const int step = static_cast<int>(image.step1());
    const uchar* center = &image.at<uchar>(cvRound(keypoint.pt.y), cvRound(keypoint.pt.x));
    int m_01 = 0, m_10 = 0;
    for (int u = -half_patch; u <= half_patch; ++u)
        m_10 += u * center[u];
    for (int v = 1; v <= half_patch; ++v) {
        int v_sum = 0;
        const int d = row_ends[static_cast<std::size_t>(v)];
        for (int u = -d; u <= d; ++u) {
            const int val_plus = center[u + v * step], val_minus = center[u - v * step];
            v_sum += val_plus - val_minus;
            m_10 += u * (val_plus + val_minus);
        }
        m_01 += v * v_sum;
    }
    keypoint.angle = cv::fastAtan2(static_cast<float>(m_01), static_cast<float>(m_10));
}

// One descriptor: 8 comparisons of the rotated pattern's point pairs a byte.
void describe(const PyramidLevel& level, const cv::KeyPoint& keypoint, const std::vector<cv::Point>& pattern,
              uchar* descriptor, int bytes)
{
    const float scale = 1.f / level.scale;
    float angle = keypoint.angle;
    angle *= static_cast<float>(CV_PI / 180.f);
    const float a = std::cos(angle), b = std::sin(angle);
    const int step = static_cast<int>(level.image.step);
    const uchar* center = &level.image.at<uchar>(cvRound(keypoint.pt.y * scale), cvRound(keypoint.pt.x * scale));
    const auto value = [&](const cv::Point& point) {
        const float x = point.x * a - point.y * b;
        const float y = point.x * b + point.y * a;
        return center[cvRound(y) * step + cvRound(x)];
    };
    const cv::Point* pair = pattern.data();
    for (int i = 0; i < bytes; ++i) {
        int bits = 0;
        for (int bit = 0; bit < 8; ++bit, pair += 2)
            bits |= (value(pair[0]) < value(pair[1])) << bit;
        descriptor[i] = static_cast<uchar>(bits);
    }
}

// Runs `work` on slices of [0, count) on OpenCV's workers.
template <typename Work>
void inSlices(int count, Work work)
{
    if (count == 0)
        return;
    const double slices = std::min(count, 4 * std::max(1, cv::getNumThreads()));
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k)
            work(k);
    }, slices);
}

void detectAndDescribeWithOpenCv(const cv::Mat& input, const OrbSettings& settings,
                                 std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    cv::ORB::create(settings.features, settings.scale_factor, settings.levels, settings.edge_threshold,
                    settings.first_level, settings.wta_k, settings.score_type, settings.patch_size,
                    settings.fast_threshold)
        ->detectAndCompute(input, cv::noArray(), keypoints, descriptors);
}

} // namespace

void detectAndDescribeOrb(const cv::Mat& image, const OrbSettings& settings,
                          std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    if (openCvCallsChosen())
        detectAndDescribeWithOpenCv(image, settings, keypoints, descriptors);
    else
        detail::detectAndDescribeOrbCopy(image, settings, keypoints, descriptors);
}

namespace detail {

void detectAndDescribeOrbCopy(const cv::Mat& input, const OrbSettings& settings,
                              std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    if (!takenAsOpenCvDoes(input, settings)) {
        detectAndDescribeWithOpenCv(input, settings, keypoints, descriptors);
        return;
    }
    cv::Mat image;
    if (input.type() == CV_8UC1)
        image = input;
    else
        cv::cvtColor(input, image, cv::COLOR_BGR2GRAY);

    const int half_patch = settings.patch_size / 2;
    const int border = std::max(settings.edge_threshold, cvCeil(half_patch * std::sqrt(2.0)));
    auto levels = buildPyramid(image, settings, border);
    const auto keep = featuresPerLevel(settings);
    const int level_count = settings.levels;

    std::vector<std::vector<cv::KeyPoint>> by_level(static_cast<std::size_t>(level_count));
    inSlices(level_count, [&](int level) {
        const auto k = static_cast<std::size_t>(level);
        by_level[k] = levelCandidates(levels[k], level, keep[k], settings);
    });
    inSlices(level_count, [&](int level) {
        const auto k = static_cast<std::size_t>(level);
        for (auto& keypoint : by_level[k])
            scoreHarris(levels[k].image, keypoint);
        cv::KeyPointsFilter::retainBest(by_level[k], keep[k]);
    });
    keypoints.clear();
    for (auto& level : by_level)
        std::move(level.begin(), level.end(), std::back_inserter(keypoints));

    const auto row_ends = patchRowEnds(half_patch);
    const int count = static_cast<int>(keypoints.size());
    inSlices(count, [&](int k) {
        auto& keypoint = keypoints[static_cast<std::size_t>(k)];
        const auto& level = levels[static_cast<std::size_t>(keypoint.octave)];
        orient(level.image, row_ends, half_patch, keypoint);
        keypoint.pt *= level.scale;
    });
    if (count == 0) {
        descriptors.release();
        return;
    }

    // Blurred only now: the corners and their orientation are taken on the
    // sharp pyramid. Each level's blur reads its own border alone.
    inSlices(level_count, [&](int level) {
        cv::Mat& working = levels[static_cast<std::size_t>(level)].image;
        cv::GaussianBlur(working, working, cv::Size(7, 7), 2, 2, cv::BORDER_REFLECT_101);
    });
    const int bytes = 32;
    const auto pattern = randomPattern(settings.patch_size);
    descriptors.create(count, bytes, CV_8U);
    inSlices(count, [&](int k) {
        const auto& keypoint = keypoints[static_cast<std::size_t>(k)];
        describe(levels[static_cast<std::size_t>(keypoint.octave)], keypoint, pattern, descriptors.ptr<uchar>(k),
                 bytes);
    });
}

} // namespace detail

} // namespace replicas
