/*
 * Computes the window sums of an optical-flow step in 128-bit vectors, keeping float additions in
 * the order that OpenCV's rounding depends on. samplePatch must run first: it fills the Patch with
 * interpolated pixels and derivatives from the previous image, and the other two functions
 * subtract those stored pixels from the next image sampled at a trial corner. They must get the
 * same Tracking, since its window and column split fix the Patch's layout. Each row goes eight
 * columns at a time up to vector_end, then one overlapping step at tail_step covers the rest.
 */
#include "replicas/flow_window.h"

#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
namespace replicas::flow_window {

// Stores the window's interpolated pixels and derivative pairs row by row without padding, and in
// the same pass sums the derivative products fx*fx, fx*fy and fy*fy, which patchResult receives.
// The window at `corner`, with the neighbours interpolation reads, must lie inside the buffers of
// both images.
void samplePatch(const Tracking& t, const Level& level, cv::Point corner, const Weights& w,
                 Patch& patch)
{
    const cv::Mat& image = *level.prev;
    const cv::Mat& deriv = *level.derivatives;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(image.step[0]);
    // Counted in shorts, not bytes, because the row offset below is added to a short pointer; each
    // pixel takes two shorts, hence corner.x * 2.
    const std::ptrdiff_t dstep = static_cast<std::ptrdiff_t>(deriv.step[0] / sizeof(short));
    const int width = t.window.width;
    // Float addition rounds, so the grouping of terms is part of the result: these keep four
    // running lanes each, and the tail columns go to a sum of their own. Folding the tail into
    // these lanes could change the last bits.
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
        // The last step starts before vector_end so that it stays within the row. With width 21,
        // vector_end 16 and tail_step 13, it covers columns 13 to 20 and rewrites 13 to 15 with
        // the values they already hold.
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
            // Turns three vectors of four columns into one vector per column (A11, A12, A22, 0),
            // so the tail can be added column by column.
            _MM_TRANSPOSE4_PS(p11, p12, p22, none);
            _mm_store_ps(terms[half + 0], p11);
            _mm_store_ps(terms[half + 1], p12);
            _mm_store_ps(terms[half + 2], p22);
            _mm_store_ps(terms[half + 3], none);
        }
        // Starts past the columns the main loop has summed: in the 21-wide example lane 3 is
        // column 16, so lanes 3 to 7 are added and nothing counts twice.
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
            // Doubling each difference lets it meet both derivatives of its column. After the
            // second unpacking, the first madd yields the b1 and b2 terms of columns 0 and 4, then
            // of 1 and 5; the second does 2 and 6, then 3 and 7. Each pair is added as integers
            // and rounded once on conversion, so pairing other columns could change the float
            // sums.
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
            // Pairing each 16-bit difference with itself and shifting right by 16 sign-extends it
            // to 32 bits; the byte shift brings columns 4 to 7 down for the second half.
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
        // Each load takes one column's two floats, its b1 and b2 terms, as a single 64-bit value
        // and leaves the upper lanes zero.
        for (int lane = t.vector_end - x; lane < 8; ++lane)
            tail = _mm_add_ps(tail, _mm_castpd_ps(_mm_load_sd(
                                        reinterpret_cast<const double*>(terms + lane * 2))));
    }
    mismatchResult(qb0, qb1, tail, b1, b2);
}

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
            // The larger of diff and its negation is the absolute value; differences within 8160
            // either way cannot overflow when negated.
            return _mm_max_epi16(diff, _mm_sub_epi16(zero, diff));
        };
        // Multiplying by ones adds neighbouring 16-bit values into 32-bit lanes, at most 16320 a
        // pair; 16-bit sums could overflow after five terms of 8160.
        for (int x = 0; x < t.vector_end; x += 8)
            sums = _mm_add_epi32(sums, _mm_madd_epi16(absolute(x), ones));
        // The mask must be zero in the lanes that overlap the main loop, or those columns would
        // count twice.
        if (t.vector_end != width)
            sums = _mm_add_epi32(sums, _mm_madd_epi16(absolute(t.tail_step), tail_mask));
    }
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

} // namespace replicas::flow_window
#endif
