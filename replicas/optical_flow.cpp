#include "replicas/optical_flow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include <opencv2/video/tracking.hpp>

#include "replicas/opencv_calls.h"

#if defined(__SSE2__)
#include <immintrin.h>
#define ORVANE_HAVE_OPTICAL_FLOW_COPY 1
#if defined(__GNUC__)
#define ORVANE_HAVE_AVX2_OPTICAL_FLOW 1
#endif
#endif

namespace replicas {

#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
namespace {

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

Weights weightsAt(float a, float b)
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

void samplePatch(const Tracking& t, const Level& level, cv::Point corner, const Weights& w,
                 Patch& patch)
{
    const cv::Mat& image = *level.prev;
    const cv::Mat& deriv = *level.derivatives;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(image.step[0]);
    const std::ptrdiff_t dstep = static_cast<std::ptrdiff_t>(deriv.step[0] / sizeof(short));
    const int width = t.window.width;
    __m128 q11 = _mm_setzero_ps(), q12 = _mm_setzero_ps(), q22 = _mm_setzero_ps();
    // The tail's sums in OpenCV's order: lanes A11, A12, A22.
    __m128 tail = _mm_setzero_ps();
    for (int y = 0; y < t.window.height; ++y) {
        const unsigned char* src = image.data + (y + corner.y) * step + corner.x;
        const short* dsrc =
            reinterpret_cast<const short*>(deriv.data) + (y + corner.y) * dstep + corner.x * 2;
        short* values = patch.values.data() + y * width;
        short* derivs = patch.derivatives.data() + y * width * 2;
        for (int x = 0; x < t.vector_end; x += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + x),
                             interpolatePixels(src + x, step, w));
            for (int half = 0; half < 8; half += 4) {
                const __m128i d = interpolateDerivatives(dsrc + (x + half) * 2, dstep, w);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(derivs + (x + half) * 2), d);
                __m128 fx, fy;
                splitDerivatives(d, fx, fy);
                q22 = _mm_add_ps(q22, _mm_mul_ps(fy, fy));
                q12 = _mm_add_ps(q12, _mm_mul_ps(fx, fy));
                q11 = _mm_add_ps(q11, _mm_mul_ps(fx, fx));
            }
        }
        if (t.vector_end == width)
            continue;
        const int x = t.tail_step;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + x),
                         interpolatePixels(src + x, step, w));
        alignas(16) float terms[8][4];
        for (int half = 0; half < 8; half += 4) {
            const __m128i d = interpolateDerivatives(dsrc + (x + half) * 2, dstep, w);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(derivs + (x + half) * 2), d);
            __m128 fx, fy;
            splitDerivatives(d, fx, fy);
            // Whole numbers below 2^24: every product is exact, as OpenCV's
            // integer products converted to float are.
            __m128 p11 = _mm_mul_ps(fx, fx), p12 = _mm_mul_ps(fx, fy), p22 = _mm_mul_ps(fy, fy);
            __m128 none = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS(p11, p12, p22, none);
            _mm_store_ps(terms[half + 0], p11);
            _mm_store_ps(terms[half + 1], p12);
            _mm_store_ps(terms[half + 2], p22);
            _mm_store_ps(terms[half + 3], none);
        }
        for (int lane = t.vector_end - x; lane < 8; ++lane)
            tail = _mm_add_ps(tail, _mm_load_ps(terms[lane]));
    }
    patchResult(q11, q12, q22, tail, patch);
}

// OpenCV's sums of the mismatch times each derivative over the window, the
// next image sampled at `corner` with weights `w` (b1 and b2 before scaling).
void mismatchSums(const Tracking& t, const cv::Mat& next, cv::Point corner, const Weights& w,
                  const Patch& patch, float& b1, float& b2)
{
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(next.step[0]);
    const int width = t.window.width;
    __m128 qb0 = _mm_setzero_ps(), qb1 = _mm_setzero_ps();
    __m128 tail = _mm_setzero_ps(); // lanes b1, b2
    for (int y = 0; y < t.window.height; ++y) {
        const unsigned char* row = next.data + (y + corner.y) * step + corner.x;
        const short* values = patch.values.data() + y * width;
        const short* derivs = patch.derivatives.data() + y * width * 2;
        for (int x = 0; x < t.vector_end; x += 8) {
            const __m128i diff =
                _mm_subs_epi16(interpolatePixels(row + x, step, w),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)));
            const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(derivs + x * 2));
            const __m128i d1 =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(derivs + x * 2 + 8));
            const __m128i low = _mm_unpacklo_epi16(diff, diff);
            const __m128i high = _mm_unpackhi_epi16(diff, diff);
            qb0 = _mm_add_ps(qb0, _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(low, high),
                                                                 _mm_unpacklo_epi16(d0, d1))));
            qb1 = _mm_add_ps(qb1, _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpackhi_epi16(low, high),
                                                                 _mm_unpackhi_epi16(d0, d1))));
        }
        if (t.vector_end == width)
            continue;
        const int x = t.tail_step;
        // No saturation here, as in OpenCV's integer tail: both terms lie
        // within 0 .. 255 * 32.
        const __m128i diff =
            _mm_sub_epi16(interpolatePixels(row + x, step, w),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)));
        alignas(16) float terms[16]; // b1 and b2 terms of each of the eight columns
        for (int half = 0; half < 8; half += 4) {
            const __m128i d =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(derivs + (x + half) * 2));
            const __m128i t32 =
                _mm_srai_epi32(_mm_unpacklo_epi16(half == 0 ? diff : _mm_srli_si128(diff, 8),
                                                  half == 0 ? diff : _mm_srli_si128(diff, 8)),
                               16); // t0 t1 t2 t3
            const __m128 ft = _mm_cvtepi32_ps(t32);
            const __m128 f01 = _mm_unpacklo_ps(ft, ft); // t0 t0 t1 t1
            const __m128 f23 = _mm_unpackhi_ps(ft, ft);
            const __m128 d01 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16));
            const __m128 d23 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16));
            // One rounding of the exact product, as OpenCV's float of an
            // integer product.
            _mm_store_ps(terms + half * 2, _mm_mul_ps(f01, d01));
            _mm_store_ps(terms + half * 2 + 4, _mm_mul_ps(f23, d23));
        }
        for (int lane = t.vector_end - x; lane < 8; ++lane)
            tail = _mm_add_ps(tail, _mm_castpd_ps(_mm_load_sd(
                                        reinterpret_cast<const double*>(terms + lane * 2))));
    }
    mismatchResult(qb0, qb1, tail, b1, b2);
}

#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
inline __m128i loadHalf(const short* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("avx2"))) inline __m256i loadWidened(const unsigned char* at)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

struct WideWeights {
    __m256i upper;
    __m256i lower;
    __attribute__((target("avx2"))) explicit WideWeights(const Weights& w)
        : upper(_mm256_broadcastsi128_si256(w.upper)), lower(_mm256_broadcastsi128_si256(w.lower))
    {
    }
};

// interpolatePixels for sixteen pixels: two of OpenCV's steps, one in each
// 16-byte half.
__attribute__((target("avx2"))) inline __m256i
interpolatePixels16(const unsigned char* p, std::ptrdiff_t step, const WideWeights& w)
{
    const __m256i round = _mm256_set1_epi32(1 << (weight_bits - 5 - 1));
    const __m256i v00 = loadWidened(p), v01 = loadWidened(p + 1), v10 = loadWidened(p + step),
                  v11 = loadWidened(p + step + 1);
    __m256i t0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v00, v01), w.upper),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(v10, v11), w.lower));
    __m256i t1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v00, v01), w.upper),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(v10, v11), w.lower));
    t0 = _mm256_srai_epi32(_mm256_add_epi32(t0, round), weight_bits - 5);
    t1 = _mm256_srai_epi32(_mm256_add_epi32(t1, round), weight_bits - 5);
    return _mm256_packs_epi32(t0, t1);
}

__attribute__((target("avx2"))) inline __m256i loadShorts16(const short* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// interpolateDerivatives for eight pixels, four in each half: Ix0 Iy0 ..
// Ix3 Iy3 | Ix4 Iy4 .. Ix7 Iy7.
__attribute__((target("avx2"))) inline __m256i
interpolateDerivatives8(const short* d, std::ptrdiff_t step, const WideWeights& w)
{
    const __m256i round = _mm256_set1_epi32(1 << (weight_bits - 1));
    const __m256i v00 = loadShorts16(d), v01 = loadShorts16(d + 2), v10 = loadShorts16(d + step),
                  v11 = loadShorts16(d + step + 2);
    __m256i t0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v00, v01), w.upper),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(v10, v11), w.lower));
    __m256i t1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v00, v01), w.upper),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(v10, v11), w.lower));
    t0 = _mm256_srai_epi32(_mm256_add_epi32(t0, round), weight_bits);
    t1 = _mm256_srai_epi32(_mm256_add_epi32(t1, round), weight_bits);
    return _mm256_packs_epi32(t0, t1);
}

// The sum so far, then a register's low half, then its high half.
__attribute__((target("avx2"))) inline __m128 addHalves(__m128 sum, __m256 terms)
{
    return _mm_add_ps(_mm_add_ps(sum, _mm256_castps256_ps128(terms)),
                      _mm256_extractf128_ps(terms, 1));
}

// samplePatch with both halves of each of OpenCV's steps in one register,
// the derivatives also arranged as the AVX2 iterations take them. Each
// half's products go into the sums one after the other, in OpenCV's order.
__attribute__((target("avx2"))) void samplePatchAvx2(const Tracking& t, const Level& level,
                                                     cv::Point corner, const Weights& w,
                                                     Patch& patch)
{
    const cv::Mat& image = *level.prev;
    const cv::Mat& deriv = *level.derivatives;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(image.step[0]);
    const std::ptrdiff_t dstep = static_cast<std::ptrdiff_t>(deriv.step[0] / sizeof(short));
    const int width = t.window.width;
    const int steps = t.vector_end / 8;
    const WideWeights wide(w);
    __m128 q11 = _mm_setzero_ps(), q12 = _mm_setzero_ps(), q22 = _mm_setzero_ps();
    __m128 tail = _mm_setzero_ps(); // lanes A11, A12, A22
    for (int y = 0; y < t.window.height; ++y) {
        const unsigned char* src = image.data + (y + corner.y) * step + corner.x;
        const short* dsrc =
            reinterpret_cast<const short*>(deriv.data) + (y + corner.y) * dstep + corner.x * 2;
        short* values = patch.values.data() + y * width;
        short* derivs = patch.derivatives.data() + y * width * 2;
        short* halves = patch.step_halves.data() + y * steps * 16;
        int s = 0;
        for (; s + 2 <= steps; s += 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + s * 8),
                                interpolatePixels16(src + s * 8, step, wide));
        for (; s < steps; ++s)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + s * 8),
                             interpolatePixels(src + s * 8, step, w));
        for (s = 0; s < steps; ++s) {
            const __m256i d = interpolateDerivatives8(dsrc + s * 16, dstep, wide);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(derivs + s * 16), d);
            const __m128i d0 = _mm256_castsi256_si128(d), d1 = _mm256_extracti128_si256(d, 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + s * 8),
                             _mm_unpacklo_epi16(d0, d1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + (steps + s) * 8),
                             _mm_unpackhi_epi16(d0, d1));
            __m256i e = _mm256_shufflelo_epi16(d, 0xd8);
            e = _mm256_shufflehi_epi16(e, 0xd8);
            e = _mm256_shuffle_epi32(e, 0xd8);
            const __m256 fx =
                _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpacklo_epi16(e, e), 16));
            const __m256 fy =
                _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpackhi_epi16(e, e), 16));
            q22 = addHalves(q22, _mm256_mul_ps(fy, fy));
            q12 = addHalves(q12, _mm256_mul_ps(fx, fy));
            q11 = addHalves(q11, _mm256_mul_ps(fx, fx));
        }
        if (t.vector_end == width)
            continue;
        const int x = t.tail_step;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + x),
                         interpolatePixels(src + x, step, w));
        const __m256i d = interpolateDerivatives8(dsrc + x * 2, dstep, wide);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(derivs + x * 2), d);
        // The eight columns' Ix, Iy as floats, in column order.
        const __m256 low = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpacklo_epi16(d, d), 16));
        const __m256 high = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpackhi_epi16(d, d), 16));
        alignas(16) float pairs[16];
        _mm_store_ps(pairs, _mm256_castps256_ps128(low));
        _mm_store_ps(pairs + 4, _mm256_castps256_ps128(high));
        _mm_store_ps(pairs + 8, _mm256_extractf128_ps(low, 1));
        _mm_store_ps(pairs + 12, _mm256_extractf128_ps(high, 1));
        float* tail_pairs = patch.tail_pairs.data() + y * 32;
        for (int lane = t.vector_end - x; lane < 8; ++lane) {
            const __m128 pair =
                _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pairs + lane * 2)));
            _mm_store_ps(tail_pairs + lane * 4, pair);
            // Ix Ix Iy 0 times Ix Iy Iy 0: the three exact products.
            tail =
                _mm_add_ps(tail, _mm_mul_ps(_mm_shuffle_ps(pair, pair, _MM_SHUFFLE(2, 1, 0, 0)),
                                            _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(2, 1, 1, 0))));
        }
    }
    patchResult(q11, q12, q22, tail, patch);
}

// mismatchSums with two of OpenCV's 8-wide steps in each 32-byte register
// (AVX2 works within each 16-byte half, as OpenCV's steps do) and the tail's
// terms made from the derivative pairs arranged beforehand. Each step's sums
// still go into the vector of sums one after the other, in OpenCV's order.
__attribute__((target("avx2"))) void mismatchSumsAvx2(const Tracking& t, const cv::Mat& next,
                                                      cv::Point corner, const Weights& w,
                                                      const Patch& patch, float& b1, float& b2)
{
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(next.step[0]);
    const int width = t.window.width;
    const int steps = t.vector_end / 8;
    const WideWeights wide(w);
    __m128 qb0 = _mm_setzero_ps(), qb1 = _mm_setzero_ps();
    __m128 tail = _mm_setzero_ps(); // lanes b1, b2
    for (int y = 0; y < t.window.height; ++y) {
        const unsigned char* row = next.data + (y + corner.y) * step + corner.x;
        const short* values = patch.values.data() + y * width;
        const short* halves = patch.step_halves.data() + y * steps * 16;
        int s = 0;
        for (; s + 2 <= steps; s += 2) {
            const __m256i diff = _mm256_subs_epi16(
                interpolatePixels16(row + s * 8, step, wide),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + s * 8)));
            const __m256i low = _mm256_unpacklo_epi16(diff, diff);
            const __m256i high = _mm256_unpackhi_epi16(diff, diff);
            const __m256 f0 = _mm256_cvtepi32_ps(_mm256_madd_epi16(
                _mm256_unpacklo_epi16(low, high),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves + s * 8))));
            const __m256 f1 = _mm256_cvtepi32_ps(_mm256_madd_epi16(
                _mm256_unpackhi_epi16(low, high),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves + (steps + s) * 8))));
            qb0 = _mm_add_ps(_mm_add_ps(qb0, _mm256_castps256_ps128(f0)),
                             _mm256_extractf128_ps(f0, 1));
            qb1 = _mm_add_ps(_mm_add_ps(qb1, _mm256_castps256_ps128(f1)),
                             _mm256_extractf128_ps(f1, 1));
        }
        for (; s < steps; ++s) {
            const __m128i diff =
                _mm_subs_epi16(interpolatePixels(row + s * 8, step, w),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + s * 8)));
            const __m128i low = _mm_unpacklo_epi16(diff, diff);
            const __m128i high = _mm_unpackhi_epi16(diff, diff);
            qb0 = _mm_add_ps(qb0, _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(low, high),
                                                                 loadHalf(halves + s * 8))));
            qb1 = _mm_add_ps(qb1,
                             _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpackhi_epi16(low, high),
                                                            loadHalf(halves + (steps + s) * 8))));
        }
        if (t.vector_end == width)
            continue;
        const __m128i diff =
            _mm_sub_epi16(interpolatePixels(row + t.tail_step, step, w),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + t.tail_step)));
        alignas(16) float differences[8];
        _mm_store_ps(differences, _mm_cvtepi32_ps(_mm_cvtepi16_epi32(diff)));
        _mm_store_ps(differences + 4, _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_srli_si128(diff, 8))));
        const float* pairs = patch.tail_pairs.data() + y * 32;
        for (int lane = t.vector_end - t.tail_step; lane < 8; ++lane)
            tail = _mm_add_ps(tail, _mm_mul_ps(_mm_broadcast_ss(differences + lane),
                                               _mm_load_ps(pairs + lane * 4)));
    }
    mismatchResult(qb0, qb1, tail, b1, b2);
}
#endif

// The sum of the absolute mismatches over the window. Each is a whole number
// of at most 255 * 32, and the windows taken here are small enough that the
// sum stays below 2^24, so OpenCV's float sum is exact in any order.
int absoluteMismatch(const Tracking& t, const cv::Mat& next, cv::Point corner, const Weights& w,
                     const Patch& patch)
{
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(next.step[0]);
    const int width = t.window.width;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i tail_mask = tailOnes(t);
    __m128i sums = _mm_setzero_si128();
    for (int y = 0; y < t.window.height; ++y) {
        const unsigned char* row = next.data + (y + corner.y) * step + corner.x;
        const short* values = patch.values.data() + y * width;
        const auto absolute = [&](int x) {
            const __m128i diff =
                _mm_sub_epi16(interpolatePixels(row + x, step, w),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)));
            return _mm_max_epi16(diff, _mm_sub_epi16(zero, diff));
        };
        for (int x = 0; x < t.vector_end; x += 8)
            sums = _mm_add_epi32(sums, _mm_madd_epi16(absolute(x), ones));
        if (t.vector_end != width)
            sums = _mm_add_epi32(sums, _mm_madd_epi16(absolute(t.tail_step), tail_mask));
    }
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
// absoluteMismatch sixteen pixels at a time.
__attribute__((target("avx2"))) int absoluteMismatchAvx2(const Tracking& t, const cv::Mat& next,
                                                         cv::Point corner, const Weights& w,
                                                         const Patch& patch)
{
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(next.step[0]);
    const int width = t.window.width;
    const int steps = t.vector_end / 8;
    const WideWeights wide(w);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i tail_mask = tailOnes(t);
    __m256i wide_sums = _mm256_setzero_si256();
    __m128i sums = _mm_setzero_si128();
    for (int y = 0; y < t.window.height; ++y) {
        const unsigned char* row = next.data + (y + corner.y) * step + corner.x;
        const short* values = patch.values.data() + y * width;
        int s = 0;
        for (; s + 2 <= steps; s += 2) {
            const __m256i diff = _mm256_sub_epi16(
                interpolatePixels16(row + s * 8, step, wide),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + s * 8)));
            wide_sums = _mm256_add_epi32(
                wide_sums, _mm256_madd_epi16(_mm256_abs_epi16(diff), _mm256_set1_epi16(1)));
        }
        for (; s <= steps; ++s) {
            const int x = s < steps ? s * 8 : t.tail_step;
            if (s == steps && t.vector_end == width)
                break;
            const __m128i diff =
                _mm_sub_epi16(interpolatePixels(row + x, step, w),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)));
            sums = _mm_add_epi32(sums,
                                 _mm_madd_epi16(_mm_abs_epi16(diff), s < steps ? ones : tail_mask));
        }
    }
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm256_castsi256_si128(wide_sums),
                                             _mm256_extracti128_si256(wide_sums, 1)));
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#endif

bool outside(cv::Point corner, cv::Size window, const cv::Mat& image)
{
    return corner.x < -window.width || corner.x >= image.cols || corner.y < -window.height ||
           corner.y >= image.rows;
}

// One point through one level: OpenCV's LKTrackerInvoker for one index.
void trackPoint(const Tracking& t, const Level& level, int level_index, cv::Point2f prev_full,
                cv::Point2f& next_out, unsigned char& status, float& error, Patch& patch)
{
    cv::Point2f prev_pt = prev_full * static_cast<float>(1. / (1 << level_index));
    cv::Point2f next_pt = level_index == t.max_level ? prev_pt : next_out * 2.f;
    next_out = next_pt;

    prev_pt -= t.half_window;
    const cv::Point iprev(floorToInt(prev_pt.x), floorToInt(prev_pt.y));
    if (outside(iprev, t.window, *level.derivatives)) {
        if (level_index == 0) {
            status = 0;
            error = 0;
        }
        return;
    }
    const Weights prev_weights =
        weightsAt(prev_pt.x - static_cast<float>(iprev.x), prev_pt.y - static_cast<float>(iprev.y));
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
    if (t.avx2)
        samplePatchAvx2(t, level, iprev, prev_weights, patch);
    else
#endif
        samplePatch(t, level, iprev, prev_weights, patch);
    const float a11 = patch.a11 * sum_scale;
    const float a12 = patch.a12 * sum_scale;
    const float a22 = patch.a22 * sum_scale;
    float det = a11 * a22 - a12 * a12;
    const float min_eig = (a22 + a11 - std::sqrt((a11 - a22) * (a11 - a22) + 4.f * a12 * a12)) /
                          static_cast<float>(2 * t.window.width * t.window.height);
    if (min_eig < t.min_eig_threshold || det < FLT_EPSILON) {
        if (level_index == 0)
            status = 0;
        return;
    }
    det = 1.f / det;

    const cv::Mat& next = *level.next;
    next_pt -= t.half_window;
    cv::Point2f prev_delta;
    for (int j = 0; j < t.iterations; ++j) {
        const cv::Point inext(floorToInt(next_pt.x), floorToInt(next_pt.y));
        if (outside(inext, t.window, next)) {
            if (level_index == 0)
                status = 0;
            break;
        }
        float b1, b2;
        const Weights w = weightsAt(next_pt.x - static_cast<float>(inext.x),
                                    next_pt.y - static_cast<float>(inext.y));
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
        if (t.avx2)
            mismatchSumsAvx2(t, next, inext, w, patch, b1, b2);
        else
#endif
            mismatchSums(t, next, inext, w, patch, b1, b2);
        b1 *= sum_scale;
        b2 *= sum_scale;
        const cv::Point2f delta((a12 * b2 - a22 * b1) * det, (a12 * b1 - a11 * b2) * det);
        next_pt += delta;
        next_out = next_pt + t.half_window;
        if (delta.ddot(delta) <= t.epsilon_squared)
            break;
        if (j > 0 && std::abs(delta.x + prev_delta.x) < 0.01 &&
            std::abs(delta.y + prev_delta.y) < 0.01) {
            next_out -= delta * 0.5f;
            break;
        }
        prev_delta = delta;
    }

    if (!status || level_index != 0)
        return;
    const cv::Point2f final_pt = next_out - t.half_window;
    const cv::Point ifinal(floorToInt(final_pt.x), floorToInt(final_pt.y));
    if (outside(ifinal, t.window, next)) {
        status = 0;
        return;
    }
    const Weights final_weights = weightsAt(final_pt.x - static_cast<float>(ifinal.x),
                                            final_pt.y - static_cast<float>(ifinal.y));
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
    const int mismatch = t.avx2 ? absoluteMismatchAvx2(t, next, ifinal, final_weights, patch)
                                : absoluteMismatch(t, next, ifinal, final_weights, patch);
#else
    const int mismatch = absoluteMismatch(t, next, ifinal, final_weights, patch);
#endif
    error =
        static_cast<float>(mismatch) / static_cast<float>(32 * t.window.width * t.window.height);
}

// Whether the copy takes these pyramids: 8-bit grey levels with 16-bit
// derivative pairs, the same sizes in both, and a border of at least the
// window around each (as buildOpticalFlowPyramid leaves).
bool bordered(const cv::Mat& level, cv::Size window)
{
    cv::Size whole;
    cv::Point offset;
    level.locateROI(whole, offset);
    return offset.x >= window.width && offset.y >= window.height &&
           offset.x + level.cols + window.width <= whole.width &&
           offset.y + level.rows + window.height <= whole.height;
}

bool pyramidsTaken(const std::vector<cv::Mat>& prev, const std::vector<cv::Mat>& next,
                   cv::Size window)
{
    if (prev.size() < 2 || prev.size() % 2 != 0 || prev.size() != next.size())
        return false;
    for (std::size_t i = 0; i < prev.size(); i += 2) {
        const cv::Mat& image = prev[i];
        const cv::Mat& deriv = prev[i + 1];
        const cv::Mat& other = next[i];
        if (image.type() != CV_8UC1 || other.type() != CV_8UC1 || deriv.type() != CV_16SC2 ||
            image.size() != deriv.size() || image.size() != other.size() || image.empty() ||
            !bordered(image, window) || !bordered(deriv, window) || !bordered(other, window))
            return false;
    }
    return true;
}

} // namespace
#endif // ORVANE_HAVE_OPTICAL_FLOW_COPY

namespace detail {

bool flowCodeAvailable(FlowCode code)
{
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
    if (code == FlowCode::avx2)
        return __builtin_cpu_supports("avx2");
#endif
#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
    return code == FlowCode::baseline;
#else
    return false;
#endif
}

bool trackPyramidPointsWithCopy(FlowCode code, const std::vector<cv::Mat>& prev_pyramid,
                                const std::vector<cv::Mat>& next_pyramid,
                                const std::vector<cv::Point2f>& prev_points,
                                std::vector<cv::Point2f>& points,
                                std::vector<unsigned char>& status, std::vector<float>& error,
                                cv::Size window, int max_level, const cv::TermCriteria& criteria,
                                double min_eig_threshold)
{
#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
    // Windows narrower than one vector step are OpenCV's scalar code alone;
    // larger ones could sum past what a float holds exactly (absoluteMismatch).
    const bool taken =
        window.width >= 8 && window.height >= 1 &&
        static_cast<long long>(window.width) * window.height * largest_value < (1LL << 24) &&
        max_level >= 0 && !prev_points.empty() && flowCodeAvailable(code) &&
        pyramidsTaken(prev_pyramid, next_pyramid, window);
    if (taken) {
        Tracking t;
        t.window = window;
        t.half_window = {(window.width - 1) * 0.5f, (window.height - 1) * 0.5f};
        t.max_level = std::min(max_level, static_cast<int>(prev_pyramid.size()) / 2 - 1);
        t.iterations = (criteria.type & cv::TermCriteria::COUNT)
                           ? std::min(std::max(criteria.maxCount, 0), most_iterations)
                           : default_iterations;
        const double epsilon = (criteria.type & cv::TermCriteria::EPS)
                                   ? std::min(std::max(criteria.epsilon, 0.), largest_epsilon)
                                   : default_epsilon;
        t.epsilon_squared = epsilon * epsilon;
        t.min_eig_threshold = static_cast<float>(min_eig_threshold);
        t.vector_end = window.width / 8 * 8;
        t.tail_step = window.width - 8;
        t.avx2 = code == FlowCode::avx2;

        const int count = static_cast<int>(prev_points.size());
        points.resize(prev_points.size());
        status.assign(prev_points.size(), 1);
        error.resize(prev_points.size());
        const int slices = std::min(count, 4 * std::max(1, cv::getNumThreads()));
        // Each point goes through every level on its own (OpenCV finishes a
        // level for all points before the next, but a point's result
        // depends on its own earlier levels alone): one parallel loop a
        // call instead of one a level, so the workers are woken once.
        cv::parallel_for_(
            cv::Range(0, count),
            [&](const cv::Range& range) {
                Patch patch;
                patch.values.resize(static_cast<std::size_t>(window.area()));
                patch.derivatives.resize(static_cast<std::size_t>(window.area()) * 2);
                if (t.avx2) {
                    const auto rows = static_cast<std::size_t>(window.height);
                    patch.step_halves.resize(rows * static_cast<std::size_t>(t.vector_end / 8) *
                                             16);
                    patch.tail_pairs.resize(rows * 32);
                }
                for (int level = t.max_level; level >= 0; --level) {
                    const auto at = static_cast<std::size_t>(level) * 2;
                    const Level images{&prev_pyramid[at], &prev_pyramid[at + 1], &next_pyramid[at]};
                    for (int i = range.start; i < range.end; ++i) {
                        const auto k = static_cast<std::size_t>(i);
                        trackPoint(t, images, level, prev_points[k], points[k], status[k], error[k],
                                   patch);
                    }
                }
            },
            slices);
        return true;
    }
#endif
    cv::calcOpticalFlowPyrLK(prev_pyramid, next_pyramid, prev_points, points, status, error, window,
                             max_level, criteria, 0, min_eig_threshold);
    return false;
}

} // namespace detail

void trackPyramidPoints(const std::vector<cv::Mat>& prev_pyramid,
                        const std::vector<cv::Mat>& next_pyramid,
                        const std::vector<cv::Point2f>& prev_points,
                        std::vector<cv::Point2f>& points, std::vector<unsigned char>& status,
                        std::vector<float>& error, cv::Size window, int max_level,
                        const cv::TermCriteria& criteria, double min_eig_threshold)
{
    if (openCvCallsChosen()) {
        cv::calcOpticalFlowPyrLK(prev_pyramid, next_pyramid, prev_points, points, status, error,
                                 window, max_level, criteria, 0, min_eig_threshold);
        return;
    }
    static const auto code = detail::flowCodeAvailable(detail::FlowCode::avx2)
                                 ? detail::FlowCode::avx2
                                 : detail::FlowCode::baseline;
    detail::trackPyramidPointsWithCopy(code, prev_pyramid, next_pyramid, prev_points, points,
                                       status, error, window, max_level, criteria,
                                       min_eig_threshold);
}

} // namespace replicas
