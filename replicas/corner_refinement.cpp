#include "replicas/corner_refinement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "replicas/opencv_calls.h"

namespace replicas {

namespace {

// OpenCV's own bounds on the iterations.
constexpr int max_iterations_allowed = 100;

// The fixed parts of one refinement: the window, the Gaussian weights over it
// (with the zero zone cut out) and the stopping rule, all as OpenCV sets them.
struct Refinement {
    cv::Size half;  // the window's half size, as the caller gives it
    int win_w = 0;  // the window: 2 * half + 1 pixels across
    int win_h = 0;
    int patch_w = 0; // the sampled patch: the window and a one-pixel rim
    int patch_h = 0;
    std::vector<float> mask;
    std::vector<double> offset_x; // each column's distance from the centre
    int max_iterations = 0;
    double eps_squared = 0;

    Refinement(cv::Size window, cv::Size zero_zone, const cv::TermCriteria& criteria)
        : half(window), win_w(window.width * 2 + 1), win_h(window.height * 2 + 1),
          patch_w(win_w + 2), patch_h(win_h + 2),
          mask(static_cast<std::size_t>(win_w) * static_cast<std::size_t>(win_h)),
          offset_x(static_cast<std::size_t>(win_w))
    {
        max_iterations = (criteria.type & cv::TermCriteria::COUNT)
                             ? std::min(std::max(criteria.maxCount, 1), max_iterations_allowed)
                             : max_iterations_allowed;
        const double eps =
            (criteria.type & cv::TermCriteria::EPS) ? std::max(criteria.epsilon, 0.0) : 0.0;
        eps_squared = eps * eps;

        for (int i = 0; i < win_h; i++) {
            const float y = static_cast<float>(i - half.height) / half.height;
            const float vy = std::exp(-y * y);
            for (int j = 0; j < win_w; j++) {
                const float x = static_cast<float>(j - half.width) / half.width;
                mask[static_cast<std::size_t>(i * win_w + j)] = vy * std::exp(-x * x);
            }
        }
        if (zero_zone.width >= 0 && zero_zone.height >= 0 && zero_zone.width * 2 + 1 < win_w &&
            zero_zone.height * 2 + 1 < win_h)
            for (int i = half.height - zero_zone.height; i <= half.height + zero_zone.height; i++)
                for (int j = half.width - zero_zone.width; j <= half.width + zero_zone.width; j++)
                    mask[static_cast<std::size_t>(i * win_w + j)] = 0;
        for (int j = 0; j < win_w; j++)
            offset_x[static_cast<std::size_t>(j)] = j - half.width;
    }
};

// Vectors of one value for each of `lanes` corners refined side by side:
// two with the baseline's 16-byte registers, four with AVX2's 32-byte ones.
template <int lanes>
struct LaneVectors;
template <>
struct LaneVectors<2> {
    using Floats = float __attribute__((vector_size(8)));
    using Doubles = double __attribute__((vector_size(16)));
};
template <>
struct LaneVectors<4> {
    using Floats = float __attribute__((vector_size(16)));
    using Doubles = double __attribute__((vector_size(32)));
};

// cv::getRectSubPix for an 8-bit grey image into a float patch, when the
// patch lies wholly inside the image: the same bilinear weights and the same
// operations (OpenCV sums each pixel as the previous column's share times
// (1 - a) / a plus this column's share), split into two loops with no
// dependence between pixels. The patch's pixels are `stride` floats apart.
// Returns false when the patch touches the border, which OpenCV treats apart.
bool samplePatch(const cv::Mat& image, cv::Size size, cv::Point2f centre, float* patch,
                 std::size_t stride, float* row_terms)
{
    const float x = centre.x - (size.width - 1) * 0.5f;
    const float y = centre.y - (size.height - 1) * 0.5f;
    const float left = std::floor(x);
    const float top = std::floor(y);
    // Written so that a NaN centre fails the test too.
    if (!(left >= 0 && left + size.width < image.cols && top >= 0 &&
          top + size.height < image.rows))
        return false;
    const int ip_x = static_cast<int>(left);
    const int ip_y = static_cast<int>(top);

    float a = x - ip_x;
    const float b = y - ip_y;
    a = std::max(a, 0.0001f);
    const float a12 = a * (1.f - b);
    const float a22 = a * b;
    const float b1 = 1.f - b;
    const float b2 = b;
    const double s = (1. - a) / a;

    const std::size_t step = image.step;
    const uchar* src = image.ptr<uchar>(ip_y) + ip_x;
    for (int i = 0; i < size.height; i++, src += step, patch += stride * size.width) {
        const uchar* below = src + step;
        for (int j = 0; j < size.width; j++)
            row_terms[j] = a12 * src[j + 1] + a22 * below[j + 1];
        patch[0] = (1 - a) * (b1 * src[0] + b2 * below[0]) + row_terms[0];
        for (int j = 1; j < size.width; j++)
            patch[stride * j] = static_cast<float>(row_terms[j - 1] * s) + row_terms[j];
    }
    return true;
}

// The five sums of one iteration for `lanes` corners at once. `patches`
// holds their patches interleaved, pixel by pixel; each lane does exactly
// the operations OpenCV does for one corner, in the same order, so the sums
// are OpenCV's, while the lanes share the instructions and hide one
// another's latency. `sums` receives a, b, c, bb1 and bb2 for every lane.
template <int lanes>
inline __attribute__((always_inline)) void sumWindow(const float* patches, const Refinement& r,
                                                     double (*sums)[lanes])
{
    using Floats = typename LaneVectors<lanes>::Floats;
    using Doubles = typename LaneVectors<lanes>::Doubles;
    Doubles a = {}, b = {}, c = {}, bb1 = {}, bb2 = {};
    const std::size_t row_step = static_cast<std::size_t>(lanes * r.patch_w);
    const float* mask = r.mask.data();
    for (int i = 0; i < r.win_h; i++) {
        const double py = i - r.half.height;
        const float* centre = patches + row_step * static_cast<std::size_t>(i + 1) + lanes;
        for (int j = 0; j < r.win_w; j++, centre += lanes, ++mask) {
            Floats left, right, up, down;
            std::memcpy(&left, centre - lanes, sizeof left);
            std::memcpy(&right, centre + lanes, sizeof right);
            std::memcpy(&up, centre - row_step, sizeof up);
            std::memcpy(&down, centre + row_step, sizeof down);
            const Doubles tgx = __builtin_convertvector(right - left, Doubles);
            const Doubles tgy = __builtin_convertvector(down - up, Doubles);
            const double m = *mask;
            const double px = r.offset_x[static_cast<std::size_t>(j)];
            const Doubles gxx = tgx * tgx * m;
            const Doubles gxy = tgx * tgy * m;
            const Doubles gyy = tgy * tgy * m;
            a += gxx;
            b += gxy;
            c += gyy;
            bb1 += gxx * px + gxy * py;
            bb2 += gxy * px + gyy * py;
        }
    }
    for (int lane = 0; lane < lanes; lane++) {
        sums[0][lane] = a[lane];
        sums[1][lane] = b[lane];
        sums[2][lane] = c[lane];
        sums[3][lane] = bb1[lane];
        sums[4][lane] = bb2[lane];
    }
}

// Corners refined side by side: as many as the baseline's 16-byte registers
// hold in doubles, or AVX2's 32-byte ones.
constexpr int baseline_lanes = 2;
constexpr int avx2_lanes = 4;

void sumWindowBaseline(const float* patches, const Refinement& r,
                       double (*sums)[baseline_lanes])
{
    sumWindow<baseline_lanes>(patches, r, sums);
}

#if defined(__x86_64__) || defined(__i386__)
#define ORVANE_HAVE_AVX2_REFINEMENT 1
// Without FMA: its fused rounding would change the sums.
__attribute__((target("avx2"))) void sumWindowAvx2(const float* patches, const Refinement& r,
                                                   double (*sums)[avx2_lanes])
{
    sumWindow<avx2_lanes>(patches, r, sums);
}
#endif

// One corner on its way through cv::cornerSubPix's iterations.
struct Lane {
    cv::Point2f* target = nullptr; // none: the lane is idle
    cv::Point2f start;
    cv::Point2f point;
    int iteration = 0;
};

// Refines the points from `first` to `last`, `lanes` corners at a time; a
// lane whose corner is done takes the next one.
template <int lanes>
void refineSlice(const cv::Mat& image, const Refinement& r, cv::Point2f* first,
                 cv::Point2f* last, void (*sum_window)(const float*, const Refinement&,
                                                       double (*)[lanes]))
{
    const cv::Size patch_size(r.patch_w, r.patch_h);
    const std::size_t patch_pixels =
        static_cast<std::size_t>(r.patch_w) * static_cast<std::size_t>(r.patch_h);
    std::vector<float> patches(patch_pixels * lanes, 0.0f);
    std::vector<float> row_terms(static_cast<std::size_t>(r.patch_w));
    cv::Mat border_patch;

    Lane lane[lanes];
    cv::Point2f* next = first;
    int busy = 0;
    const auto takeNext = [&](Lane& idle) {
        idle.target = next == last ? nullptr : next++;
        if (!idle.target)
            return false;
        idle.start = idle.point = *idle.target;
        idle.iteration = 0;
        return true;
    };
    for (auto& one : lane)
        busy += takeNext(one);

    double sums[5][lanes];
    while (busy > 0) {
        for (std::size_t l = 0; l < lanes; l++) {
            if (!lane[l].target)
                continue;
            float* patch = patches.data() + l;
            if (!samplePatch(image, patch_size, lane[l].point, patch, lanes, row_terms.data())) {
                cv::getRectSubPix(image, patch_size, lane[l].point, border_patch, CV_32F);
                const float* sampled = border_patch.ptr<float>();
                for (std::size_t p = 0; p < patch_pixels; p++)
                    patch[p * lanes] = sampled[p];
            }
        }
        sum_window(patches.data(), r, sums);

        for (std::size_t l = 0; l < lanes; l++) {
            Lane& one = lane[l];
            if (!one.target)
                continue;
            const double a = sums[0][l], b = sums[1][l], c = sums[2][l];
            const double bb1 = sums[3][l], bb2 = sums[4][l];
            bool done = false;
            const double det = a * c - b * b;
            if (std::fabs(det) <= DBL_EPSILON * DBL_EPSILON) {
                done = true;
            } else {
                const double scale = 1.0 / det;
                const cv::Point2f point = one.point;
                cv::Point2f moved;
                moved.x = static_cast<float>(point.x + c * scale * bb1 - b * scale * bb2);
                moved.y = static_cast<float>(point.y - b * scale * bb1 + a * scale * bb2);
                const double err = (moved.x - point.x) * (moved.x - point.x) +
                                   (moved.y - point.y) * (moved.y - point.y);
                one.point = moved;
                done = moved.x < 0 || moved.x >= image.cols || moved.y < 0 ||
                       moved.y >= image.rows || !(++one.iteration < r.max_iterations &&
                                                   err > r.eps_squared);
            }
            if (!done)
                continue;
            // A point that wandered further than the window did not converge;
            // OpenCV then keeps the starting point.
            if (std::fabs(one.point.x - one.start.x) > r.half.width ||
                std::fabs(one.point.y - one.start.y) > r.half.height)
                one.point = one.start;
            *one.target = one.point;
            busy -= !takeNext(one);
        }
    }
}

} // namespace

namespace detail {

namespace {

int laneCount(CompiledCode code)
{
    return code == CompiledCode::avx2 ? avx2_lanes : baseline_lanes;
}

} // namespace

bool refinementCodeAvailable(CompiledCode code)
{
#ifdef ORVANE_HAVE_AVX2_REFINEMENT
    return processorRuns(code, true, true);
#else
    return processorRuns(code, true, false);
#endif
}

void refineCornersWith(CompiledCode code, const cv::Mat& image,
                       std::vector<cv::Point2f>& points, cv::Size window, cv::Size zero_zone,
                       const cv::TermCriteria& criteria)
{
    const bool ours = image.type() == CV_8UC1 && window.width > 0 && window.height > 0 &&
                      image.cols >= 2LL * window.width + 5 && image.rows >= 2LL * window.height + 5;
    if (!ours || points.empty() || !refinementCodeAvailable(code)) {
        cv::cornerSubPix(image, points, window, zero_zone, criteria);
        return;
    }
    const Refinement refinement(window, zero_zone, criteria);
    // Slices of a few lanes' worth of corners each: enough of them to even
    // out corners that take many iterations, none so short that its lanes
    // run half empty.
    const int count = static_cast<int>(points.size());
    const double slices = std::min(std::max(1, count / (4 * laneCount(code))),
                                   4 * std::max(1, cv::getNumThreads()));
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& slice) {
        cv::Point2f* first = points.data() + slice.start;
        cv::Point2f* last = points.data() + slice.end;
#ifdef ORVANE_HAVE_AVX2_REFINEMENT
        if (code == CompiledCode::avx2)
            return refineSlice<avx2_lanes>(image, refinement, first, last, sumWindowAvx2);
#endif
        refineSlice<baseline_lanes>(image, refinement, first, last, sumWindowBaseline);
    }, slices);
}

} // namespace detail

void refineCorners(const cv::Mat& image, std::vector<cv::Point2f>& points, cv::Size window,
                   cv::Size zero_zone, const cv::TermCriteria& criteria)
{
    if (openCvCallsChosen()) {
        cv::cornerSubPix(image, points, window, zero_zone, criteria);
        return;
    }
    static const auto code = detail::fastestCode(detail::refinementCodeAvailable);
    detail::refineCornersWith(code, image, points, window, zero_zone, criteria);
}

} // namespace replicas
