/*
 * Runs the tracker's window arithmetic in 32-byte registers, for processors with AVX2, with the
 * same floating-point order as OpenCV's 16-byte steps. samplePatchAvx2 has to run first for a
 * point: it fills the Patch with sampled values and with derivatives laid out for the iterations.
 * mismatchSumsAvx2 then reads that layout for each new position in the next image, while
 * absoluteMismatchAvx2 needs the sampled values alone. All three split a row alike: pairs of
 * 8-wide steps, a single step if their number is odd, then the tail. The buffers are written
 * through raw pointers, so the Patch must already have its full size.
 */
#include "replicas/flow_window.h"

#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
namespace replicas::flow_window {

namespace {

inline __m128i loadHalf(const short* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Pixels 0 to 7 land in the low half and 8 to 15 in the high half, so the unpacks and packs that
// follow, which never cross halves, keep column order.
__attribute__((target("avx2"))) inline __m256i loadWidened(const unsigned char* at)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// Both halves hold the same weights, as each half does the work of one 16-byte step.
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
    // Half of the 9-bit shift's divisor, so the shift rounds to nearest. A flat area of 255 gives
    // 255 * 16384 = 4177920, plus 256, shifted by 9: 8160, which is 255 * 32.
    const __m256i round = _mm256_set1_epi32(1 << (weight_bits - 5 - 1));
    // Seventeen bytes are read from each of two rows, so the image needs one column to the right
    // of the sixteen pixels and one row below them.
    const __m256i v00 = loadWidened(p), v01 = loadWidened(p + 1), v10 = loadWidened(p + step),
                  v11 = loadWidened(p + step + 1);
    __m256i t0 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v00, v01), w.upper),
                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(v10, v11), w.lower));
    __m256i t1 = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v00, v01), w.upper),
                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(v10, v11), w.lower));
    t0 = _mm256_srai_epi32(_mm256_add_epi32(t0, round), weight_bits - 5);
    t1 = _mm256_srai_epi32(_mm256_add_epi32(t1, round), weight_bits - 5);
    // t0 holds pixels 0-3 and 8-11, t1 holds 4-7 and 12-15. Packing within each half therefore
    // gives 0 to 15 in order, with no permutation across halves.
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
    // The shift takes off all 14 weight bits here, so derivatives keep their own scale and gain no
    // fraction bits.
    const __m256i round = _mm256_set1_epi32(1 << (weight_bits - 1));
    // The right-hand neighbour is two shorts on, since Ix and Iy alternate; step counts shorts
    // too, not bytes.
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
    // Adding the two halves to each other first would round differently. From 16777216, adding 1
    // and then 1 again leaves a float at 16777216, while adding 2 gives 16777218.
    return _mm_add_ps(_mm_add_ps(sum, _mm256_castps256_ps128(terms)),
                      _mm256_extractf128_ps(terms, 1));
}

} // namespace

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
    // Mat steps are in bytes; this one is divided because it moves a pointer to short.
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
        // A row takes 16 shorts per step: the first halves of all its steps, then the second
        // halves from steps * 8 on. Two neighbouring steps' first halves are thus adjacent, and
        // mismatchSumsAvx2 can take them with one 32-byte load.
        short* halves = patch.step_halves.data() + y * steps * 16;
        int s = 0;
        for (; s + 2 <= steps; s += 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + s * 8),
                                interpolatePixels16(src + s * 8, step, wide));
        // Runs at most once, for an odd number of steps: with three, the loop above covers columns
        // 0 to 15 and this one 16 to 23.
        for (; s < steps; ++s)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + s * 8),
                             interpolatePixels(src + s * 8, step, w));
        for (s = 0; s < steps; ++s) {
            const __m256i d = interpolateDerivatives8(dsrc + s * 16, dstep, wide);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(derivs + s * 16), d);
            // The first half becomes Ix0 Ix4 Iy0 Iy4 Ix1 Ix5 Iy1 Iy5 and the second Ix2 Ix6 Iy2
            // Iy6 Ix3 Ix7 Iy3 Iy7. This order must match the way mismatchSumsAvx2 repeats its
            // differences.
            const __m128i d0 = _mm256_castsi256_si128(d), d1 = _mm256_extracti128_si256(d, 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + s * 8),
                             _mm_unpacklo_epi16(d0, d1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + (steps + s) * 8),
                             _mm_unpackhi_epi16(d0, d1));
            // Gathers Ix into the lower four lanes of each half and Iy into the upper four.
            // Unpacking a lane with itself and shifting right by 16 then widens it with its sign.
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
        // Without a tail the row's tail_pairs stay unwritten; mismatchSumsAvx2 makes the same test
        // before it reads them.
        if (t.vector_end == width)
            continue;
        // The tail's step overlaps the steps before it. With a width of 21, vector_end 16 and
        // tail_step 13, columns 13 to 15 are stored twice, with equal values, and the last store
        // ends exactly at the row's end.
        const int x = t.tail_step;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + x),
                         interpolatePixels(src + x, step, w));
        const __m256i d = interpolateDerivatives8(dsrc + x * 2, dstep, wide);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(derivs + x * 2), d);
        // The eight columns' Ix, Iy as floats, in column order.
        const __m256 low = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpacklo_epi16(d, d), 16));
        const __m256 high = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_unpackhi_epi16(d, d), 16));
        alignas(16) float pairs[16];
        // The unpacks worked within halves: low holds columns 0, 1, 4, 5 and high holds 2, 3, 6,
        // 7. Storing the halves alternately restores column order.
        _mm_store_ps(pairs, _mm256_castps256_ps128(low));
        _mm_store_ps(pairs + 4, _mm256_castps256_ps128(high));
        _mm_store_ps(pairs + 8, _mm256_extractf128_ps(low, 1));
        _mm_store_ps(pairs + 12, _mm256_extractf128_ps(high, 1));
        float* tail_pairs = patch.tail_pairs.data() + y * 32;
        // Starts at the first column not yet summed, lane 3 for vector_end 16 and tail_step 13.
        // Earlier slots of the row's 32 floats are left as they were.
        for (int lane = t.vector_end - x; lane < 8; ++lane) {
            // The double load only moves 64 bits, the two floats Ix and Iy, and clears the upper
            // two lanes.
            const __m128 pair =
                _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pairs + lane * 2)));
            // An aligned store: tail_pairs must begin on a 16-byte boundary, which the offsets of
            // 32 and 4 floats then keep.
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
            // Both operands lie within 0 to 8160, so the difference fits 16 bits and the
            // saturation changes nothing.
            const __m256i diff = _mm256_subs_epi16(
                interpolatePixels16(row + s * 8, step, wide),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + s * 8)));
            const __m256i low = _mm256_unpacklo_epi16(diff, diff);
            const __m256i high = _mm256_unpackhi_epi16(diff, diff);
            // The differences come out as d0 d4 d0 d4 d1 d5 d1 d5, so the lanes become d0*Ix0 +
            // d4*Ix4, d0*Iy0 + d4*Iy4, then the same for pixels 1 and 5. The pairing matters: each
            // pair is added as integers before the conversion to float, which rounds sums beyond
            // 2^24.
            const __m256 f0 = _mm256_cvtepi32_ps(_mm256_madd_epi16(
                _mm256_unpacklo_epi16(low, high),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves + s * 8))));
            const __m256 f1 = _mm256_cvtepi32_ps(_mm256_madd_epi16(
                _mm256_unpackhi_epi16(low, high),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves + (steps + s) * 8))));
            // The low half belongs to step s and the high half to step s + 1, hence two additions
            // in that order.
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
        // The conversion widens just the lower four lanes, so the second store first shifts lanes
        // 4 to 7 down.
        _mm_store_ps(differences, _mm_cvtepi32_ps(_mm_cvtepi16_epi32(diff)));
        _mm_store_ps(differences + 4, _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_srli_si128(diff, 8))));
        const float* pairs = patch.tail_pairs.data() + y * 32;
        // One column at a time, as a per-pixel loop would add them: the difference times Ix goes
        // to lane 0, times Iy to lane 1, and the other two lanes add zero.
        for (int lane = t.vector_end - t.tail_step; lane < 8; ++lane)
            tail = _mm_add_ps(tail, _mm_mul_ps(_mm_broadcast_ss(differences + lane),
                                               _mm_load_ps(pairs + lane * 4)));
    }
    mismatchResult(qb0, qb1, tail, b1, b2);
}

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
    // These sums are integers, so order cannot change the result, and wide and narrow steps may be
    // summed apart and joined at the end.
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
            // Multiplying by ones adds neighbouring lanes into 32 bits, at most 2 * 8160 = 16320
            // per lane and step.
            wide_sums = _mm256_add_epi32(
                wide_sums, _mm256_madd_epi16(_mm256_abs_epi16(diff), _mm256_set1_epi16(1)));
        }
        // One turn more than there are steps: the turn with s equal to steps is the tail, and it
        // is skipped when the steps already fill the row.
        for (; s <= steps; ++s) {
            const int x = s < steps ? s * 8 : t.tail_step;
            if (s == steps && t.vector_end == width)
                break;
            const __m128i diff =
                _mm_sub_epi16(interpolatePixels(row + x, step, w),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x)));
            // In the tail the mask drops columns already counted: for vector_end 16 and tail_step
            // 13 it is 0 0 0 1 1 1 1 1.
            sums = _mm_add_epi32(sums,
                                 _mm_madd_epi16(_mm_abs_epi16(diff), s < steps ? ones : tail_mask));
        }
    }
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm256_castsi256_si128(wide_sums),
                                             _mm256_extracti128_si256(wide_sums, 1)));
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    // At 8160 per pixel at most, the int total holds for windows of up to about 263000 pixels.
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

} // namespace replicas::flow_window
#endif
