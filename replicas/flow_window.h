#pragma once

// The window arithmetic of the optical-flow copy (optical_flow.h): a point's
// window sampled from the previous image, its mismatch sums against the next
// one, and the final mismatch, each in OpenCV's order of operations, in a
// baseline form (16-byte vectors, flow_window.cpp) and an AVX2 one
// (flow_window_avx2.cpp). The build compiles both without fused
// multiply-adds, which would round otherwise than OpenCV.
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <immintrin.h>
#define ORVANE_HAVE_OPTICAL_FLOW_COPY 1
#if defined(__GNUC__)
#define ORVANE_HAVE_AVX2_OPTICAL_FLOW 1
#endif
#endif

#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
namespace replicas::flow_window {

// OpenCV's fixed-point bilinear weights and the scale of its sums.
constexpr int weight_bits = 14;
constexpr float sum_scale = 1.f / (1 << 20);
// Image values carry five fraction bits: 255 * 32 at most.
constexpr int largest_value = 255 * 32;
// OpenCV's bounds on the iterations and on the stopping distance.
constexpr int default_iterations = 30;
constexpr int most_iterations = 100;
constexpr double default_epsilon = 0.01;
constexpr double largest_epsilon = 10;

// cvFloor and cvRound as OpenCV 4.6.0 compiles them for x86-64.
inline int floorToInt(float value)
{
    const int i = _mm_cvttss_si32(_mm_set_ss(value));
    return i - (static_cast<float>(i) > value);
}

inline int roundToInt(float value)
{
    return _mm_cvtss_si32(_mm_set_ss(value));
}

// The four weights of a sub-pixel position, and the same as pairs of 16-bit
// lanes for the multiply-adds of a row and of the row below it.
struct Weights {
    __m128i upper;
    __m128i lower;
};

inline Weights weightsAt(float a, float b)
{
    const int w00 = roundToInt((1.f - a) * (1.f - b) * (1 << weight_bits));
    const int w01 = roundToInt(a * (1.f - b) * (1 << weight_bits));
    const int w10 = roundToInt((1.f - a) * b * (1 << weight_bits));
    const int w11 = (1 << weight_bits) - w00 - w01 - w10;
    const auto pair = [](int first, int second) {
        return _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(second) << 16) |
                                               (static_cast<unsigned>(first) & 0xffffu)));
    };
    return {pair(w00, w01), pair(w10, w11)};
}

// Eight pixels of an 8-bit image at a sub-pixel offset, with five fraction
// bits, as 16-bit lanes.
inline __m128i interpolatePixels(const unsigned char* p, std::ptrdiff_t step, const Weights& w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (weight_bits - 5 - 1));
    const __m128i v00 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i v01 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)), zero);
    const __m128i v10 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + step)), zero);
    const __m128i v11 =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + step + 1)), zero);
    __m128i t0 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v00, v01), w.upper),
                               _mm_madd_epi16(_mm_unpacklo_epi16(v10, v11), w.lower));
    __m128i t1 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v00, v01), w.upper),
                               _mm_madd_epi16(_mm_unpackhi_epi16(v10, v11), w.lower));
    t0 = _mm_srai_epi32(_mm_add_epi32(t0, round), weight_bits - 5);
    t1 = _mm_srai_epi32(_mm_add_epi32(t1, round), weight_bits - 5);
    return _mm_packs_epi32(t0, t1);
}

// Four pixels of the derivative image (x and y interleaved) at a sub-pixel
// offset: Ix0 Iy0 Ix1 Iy1 Ix2 Iy2 Ix3 Iy3.
inline __m128i interpolateDerivatives(const short* d, std::ptrdiff_t step, const Weights& w)
{
    const __m128i round = _mm_set1_epi32(1 << (weight_bits - 1));
    const __m128i v00 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i v01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 2));
    const __m128i v10 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + step));
    const __m128i v11 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + step + 2));
    __m128i t0 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v00, v01), w.upper),
                               _mm_madd_epi16(_mm_unpacklo_epi16(v10, v11), w.lower));
    __m128i t1 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v00, v01), w.upper),
                               _mm_madd_epi16(_mm_unpackhi_epi16(v10, v11), w.lower));
    t0 = _mm_srai_epi32(_mm_add_epi32(t0, round), weight_bits);
    t1 = _mm_srai_epi32(_mm_add_epi32(t1, round), weight_bits);
    return _mm_packs_epi32(t0, t1);
}

// The x and the y derivatives of interleaved pairs as floats, each lane one
// pixel.
inline void splitDerivatives(__m128i d, __m128& fx, __m128& fy)
{
    d = _mm_shufflelo_epi16(d, 0xd8);
    d = _mm_shufflehi_epi16(d, 0xd8);
    d = _mm_shuffle_epi32(d, 0xd8); // Ix0 Ix1 Ix2 Ix3 Iy0 Iy1 Iy2 Iy3
    fx = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16));
    fy = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16));
}

// OpenCV's sum of a vector's lanes: (v0 + v2) + (v1 + v3).
inline float laneSum(__m128 v)
{
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 8)));
    v = _mm_add_ps(v, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)));
    return _mm_cvtss_f32(v);
}

// The fixed parts of one call: the window, the levels, the stopping rule as
// OpenCV bounds it, and the compiled form that runs.
struct Tracking {
    cv::Size window;
    cv::Point2f half_window;
    int max_level = 0;
    int iterations = 0;
    double epsilon_squared = 0;
    float min_eig_threshold = 0;
    // Where OpenCV's 8-wide steps end along a window row; the columns from
    // there are its per-pixel tail, done here by one more step over the
    // row's last eight columns.
    int vector_end = 0;
    int tail_step = 0;
    bool avx2 = false;
};

// One level of a pyramid as the tracker reads it.
struct Level {
    const cv::Mat* prev;
    const cv::Mat* derivatives;
    const cv::Mat* next;
};

// The previous image's window and derivatives at a point's sub-pixel
// position, and the sums of its derivatives' products (OpenCV's A11, A12,
// A22, before scaling).
struct Patch {
    std::vector<short> values;      // window.height rows of window.width
    std::vector<short> derivatives; // the same rows of interleaved Ix, Iy
    float a11 = 0, a12 = 0, a22 = 0;
    // For the AVX2 form, the derivatives once more, as each iteration takes
    // them: per row, each 8-wide step's two halves in the order of OpenCV's
    // multiply-adds (first every step's first half, then every second), and
    // the tail's columns as float pairs Ix, Iy, 0, 0.
    std::vector<short> step_halves; // eight 16-bit lanes each
    std::vector<float> tail_pairs;
};

// OpenCV's sums of a sampled window: each vector sum's lanes added as
// (v0 + v2) + (v1 + v3), then added to the tail's sum (lanes A11, A12, A22).
inline void patchResult(__m128 q11, __m128 q12, __m128 q22, __m128 tail, Patch& patch)
{
    alignas(16) float tails[4];
    _mm_store_ps(tails, tail);
    patch.a11 = tails[0] + laneSum(q11);
    patch.a12 = tails[1] + laneSum(q12);
    patch.a22 = tails[2] + laneSum(q22);
}

// OpenCV's b1 and b2: the two vector sums added, their lanes paired (0, 2)
// for b1 and (1, 3) for b2, each lane first added to a zero as OpenCV's
// reduction does, then the tail's sum (lanes b1, b2).
inline void mismatchResult(__m128 qb0, __m128 qb1, __m128 tail, float& b1, float& b2)
{
    alignas(16) float lanes[4];
    alignas(16) float tails[4];
    _mm_store_ps(lanes, _mm_add_ps(qb0, qb1));
    _mm_store_ps(tails, tail);
    b1 = ((lanes[0] + 0.f) + (lanes[2] + 0.f)) + tails[0];
    b2 = ((lanes[1] + 0.f) + (lanes[3] + 0.f)) + tails[1];
}

// Ones in the lanes of the tail's step that are the row's own tail (the
// columns before them were summed by the steps), zeros elsewhere.
inline __m128i tailOnes(const Tracking& t)
{
    alignas(16) short lanes[8];
    for (int lane = 0; lane < 8; ++lane)
        lanes[lane] = lane >= t.vector_end - t.tail_step ? 1 : 0;
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// The previous image's window at `corner` with weights `w`, and the sums of
// its derivatives' products, into `patch`.
void samplePatch(const Tracking& t, const Level& level, cv::Point corner, const Weights& w,
                 Patch& patch);

// OpenCV's b1 and b2 (before scaling): the mismatch times each derivative
// over the window, the next image sampled at `corner` with weights `w`.
void mismatchSums(const Tracking& t, const cv::Mat& next, cv::Point corner, const Weights& w,
                  const Patch& patch, float& b1, float& b2);

// The sum of the absolute mismatches over the window.
int absoluteMismatch(const Tracking& t, const cv::Mat& next, cv::Point corner, const Weights& w,
                     const Patch& patch);

#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
// The same three in the AVX2 form, which also arranges the derivatives in
// `patch` as its mismatch sums take them; for processors that run AVX2.
__attribute__((target("avx2"))) void samplePatchAvx2(const Tracking& t, const Level& level,
                                                     cv::Point corner, const Weights& w,
                                                     Patch& patch);
__attribute__((target("avx2"))) void mismatchSumsAvx2(const Tracking& t, const cv::Mat& next,
                                                      cv::Point corner, const Weights& w,
                                                      const Patch& patch, float& b1, float& b2);
__attribute__((target("avx2"))) int absoluteMismatchAvx2(const Tracking& t, const cv::Mat& next,
                                                         cv::Point corner, const Weights& w,
                                                         const Patch& patch);
#endif

} // namespace replicas::flow_window
#endif
