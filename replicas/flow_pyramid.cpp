#include "replicas/flow_pyramid.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <opencv2/video/tracking.hpp>

#include "replicas/opencv_calls.h"
#include "replicas/sanitizer_ranges.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVANE_HAVE_AVX2_PYRAMID 1
#endif

namespace replicas {

namespace {

// BORDER_REFLECT_101 for an index at most one size beyond either end.
inline int reflect(int i, int size)
{
    return i < 0 ? -i : i >= size ? 2 * size - 2 - i : i;
}

// One image (a level or its derivatives) inside its bordered buffer.
struct Plane {
    unsigned char* data; // the first pixel of the image proper
    std::ptrdiff_t step;
    cv::Size size;
};

Plane planeOf(cv::Mat& roi)
{
    return {roi.data, static_cast<std::ptrdiff_t>(roi.step[0]), roi.size()};
}

// The border columns of rows [first, last) of a level: reflections of the
// image (BORDER_REFLECT_101), as copyMakeBorder makes them.
__attribute__((always_inline)) inline void reflectColumns(const Plane& p, cv::Size border,
                                                          int first, int last)
{
    const int w = p.size.width;
    for (int y = first; y < last; ++y) {
        unsigned char* row = p.data + y * p.step;
        for (int x = 1; x <= border.width; ++x) {
            row[-x] = row[reflect(-x, w)];
            row[w - 1 + x] = row[reflect(w - 1 + x, w)];
        }
    }
}

// The border rows above and below a level, once every row has its border
// columns.
void reflectRows(const Plane& p, cv::Size border)
{
    const int h = p.size.height;
    const std::size_t whole = static_cast<std::size_t>(p.size.width + 2 * border.width);
    for (int y = 1; y <= border.height; ++y) {
        std::memcpy(p.data - y * p.step - border.width,
                    p.data + reflect(-y, h) * p.step - border.width, whole);
        std::memcpy(p.data + (h - 1 + y) * p.step - border.width,
                    p.data + reflect(h - 1 + y, h) * p.step - border.width, whole);
    }
}

// The zero border rows above and below a level's derivatives.
void zeroRows(const Plane& p, cv::Size border)
{
    const int h = p.size.height;
    const std::size_t whole = static_cast<std::size_t>(p.size.width + 2 * border.width) * 4;
    for (int y = 1; y <= border.height; ++y) {
        std::memset(p.data - y * p.step - border.width * 4, 0, whole);
        std::memset(p.data + (h - 1 + y) * p.step - border.width * 4, 0, whole);
    }
}

// Rows [first, last) of the image copied into level 0.
__attribute__((always_inline)) inline void copyRows(const cv::Mat& image, const Plane& level,
                                                    int first, int last)
{
    for (int y = first; y < last; ++y)
        std::memcpy(level.data + y * level.step, image.ptr(y),
                    static_cast<std::size_t>(level.size.width));
}

// cv::pyrDown's horizontal pass over one source row: the 1 4 6 4 1 sum at
// every second pixel, the ends reflected.
__attribute__((always_inline)) inline void downRow(const unsigned char* __restrict s,
                                                   int source_width, int width,
                                                   std::int32_t* __restrict out)
{
    // Where every tap lies inside the row.
    const int inner_end = std::min(width, (source_width - 3) / 2 + 1);
    for (int x = 1; x < inner_end; ++x) {
        const int c = 2 * x;
        out[x] = s[c - 2] + s[c + 2] + 4 * (s[c - 1] + s[c + 1]) + 6 * s[c];
    }
    for (int x = 0; x < width; x = x == 0 ? std::max(1, inner_end) : x + 1) {
        const int c = 2 * x;
        out[x] = s[reflect(c - 2, source_width)] + s[reflect(c + 2, source_width)] +
                 4 * (s[reflect(c - 1, source_width)] + s[reflect(c + 1, source_width)]) + 6 * s[c];
    }
}

// The vertical 1 4 6 4 1 sum of five horizontal sums, rounded.
__attribute__((always_inline)) inline void
downColumns(const std::int32_t* __restrict r0, const std::int32_t* __restrict r1,
            const std::int32_t* __restrict r2, const std::int32_t* __restrict r3,
            const std::int32_t* __restrict r4, int width, unsigned char* __restrict d)
{
    for (int x = 0; x < width; ++x)
        d[x] = static_cast<unsigned char>((r0[x] + r4[x] + 4 * (r1[x] + r3[x]) + 6 * r2[x] + 128) >>
                                          8);
}

// Rows [first, last) of cv::pyrDown of `source` into `level`, each from
// the horizontal sums of five source rows, kept for the next rows that
// need them.
__attribute__((always_inline)) inline void downRows(const Plane& source, const Plane& level,
                                                    int first, int last, std::int32_t* buffers)
{
    const int width = level.size.width;
    int held[5] = {-1, -1, -1, -1, -1}; // the source row in each buffer
    for (int y = first; y < last; ++y) {
        const std::int32_t* rows[5];
        for (int k = 0; k < 5; ++k) {
            const int source_row = reflect(2 * y - 2 + k, source.size.height);
            const int slot = source_row % 5;
            std::int32_t* out = buffers + static_cast<std::size_t>(slot) * width;
            if (held[slot] != source_row) {
                downRow(source.data + source_row * source.step, source.size.width, width, out);
                held[slot] = source_row;
            }
            rows[k] = out;
        }
        downColumns(rows[0], rows[1], rows[2], rows[3], rows[4], width,
                    level.data + y * level.step);
    }
}

// Rows [first, last) of the Scharr derivatives of `level` into `deriv`
// (interleaved x and y, 16 bits each): 3 10 3 across the gradient, the
// rows and columns beyond the image reflected, as OpenCV's tracker makes
// them; the border columns of those rows zero.
__attribute__((always_inline)) inline void derivativeRows(const Plane& level, const Plane& deriv,
                                                          cv::Size border, int first, int last,
                                                          std::int16_t* buffers)
{
    const int w = level.size.width, h = level.size.height;
    std::int16_t* smooth = buffers + 1; // one column each side
    std::int16_t* diff = buffers + w + 3;
    for (int y = first; y < last; ++y) {
        const unsigned char* above = level.data + reflect(y - 1, h) * level.step;
        const unsigned char* row = level.data + y * level.step;
        const unsigned char* below = level.data + reflect(y + 1, h) * level.step;
        for (int x = 0; x < w; ++x) {
            smooth[x] = static_cast<std::int16_t>((above[x] + below[x]) * 3 + row[x] * 10);
            diff[x] = static_cast<std::int16_t>(below[x] - above[x]);
        }
        smooth[-1] = smooth[1];
        smooth[w] = smooth[w - 2];
        diff[-1] = diff[1];
        diff[w] = diff[w - 2];
        auto* d = reinterpret_cast<std::int16_t*>(deriv.data + y * deriv.step);
        for (int x = 0; x < w; ++x) {
            d[2 * x] = static_cast<std::int16_t>(smooth[x + 1] - smooth[x - 1]);
            d[2 * x + 1] =
                static_cast<std::int16_t>((diff[x + 1] + diff[x - 1]) * 3 + diff[x] * 10);
        }
        std::memset(d - 2 * border.width, 0, static_cast<std::size_t>(border.width) * 4);
        std::memset(d + 2 * w, 0, static_cast<std::size_t>(border.width) * 4);
    }
}

// What one band of rows of one level does: its image rows (a copy of the
// input, or pyrDown of the level above), their border columns, and their
// derivatives. Each band's derivatives need the image rows next to it, so
// the image of a level is made in full before its derivatives.
enum class Pass { image, derivatives };

struct LevelWork {
    const cv::Mat* input; // level 0's source
    Plane source;         // the level above, for pyrDown
    Plane level;
    Plane deriv;
    cv::Size border;
    bool first_level;
};

template <bool wide> struct Kernels;

template <> struct Kernels<false> {
    static void run(const LevelWork& work, Pass pass, int first, int last, void* buffers)
    {
        runBand(work, pass, first, last, buffers);
    }
    __attribute__((always_inline)) static inline void runBand(const LevelWork& work, Pass pass,
                                                              int first, int last, void* buffers)
    {
        if (pass == Pass::image) {
            if (work.first_level)
                copyRows(*work.input, work.level, first, last);
            else
                downRows(work.source, work.level, first, last, static_cast<std::int32_t*>(buffers));
            reflectColumns(work.level, work.border, first, last);
        } else {
            derivativeRows(work.level, work.deriv, work.border, first, last,
                           static_cast<std::int16_t*>(buffers));
        }
    }
};

#ifdef ORVANE_HAVE_AVX2_PYRAMID
template <> struct Kernels<true> {
    __attribute__((target("avx2"))) static void run(const LevelWork& work, Pass pass, int first,
                                                    int last, void* buffers)
    {
        Kernels<false>::runBand(work, pass, first, last, buffers);
    }
};
#endif

// The level's Mat in `pyramid` at `index`, its buffer reused when it has
// the bordered size and type, as buildOpticalFlowPyramid reuses it; left as
// the image proper within it.
cv::Mat& levelMat(std::vector<cv::Mat>& pyramid, std::size_t index, cv::Size size, int type,
                  cv::Size border)
{
    cv::Mat& m = pyramid[index];
    if (!m.empty())
        m.adjustROI(border.height, border.height, border.width, border.width);
    if (m.type() != type || m.cols != size.width + border.width * 2 ||
        m.rows != size.height + border.height * 2)
        m.create(size.height + border.height * 2, size.width + border.width * 2, type);
    m.adjustROI(-border.height, -border.height, -border.width, -border.width);
    return m;
}

// The fewest pixels of a level that a band on a worker of its own takes:
// waking a worker costs more than a band of a small level. On the clip ten
// times over, all cores, bands of at least 40,000 pixels (all of level 0
// and two of level 1 of a 720x528 frame, the rest on the calling thread)
// took 3.32 s against 3.54 with a band for every worker on every level, at
// the same CPU time (whole processes in turn, 5 pairs, medians).
constexpr long pixels_a_band = 40000;

template <bool wide>
int buildLevels(const cv::Mat& image, std::vector<cv::Mat>& pyramid, cv::Size window, int max_level)
{
    pyramid.resize(static_cast<std::size_t>(max_level + 1) * 2);
    cv::Size size = image.size();
    Plane above{};
    for (int level = 0; level <= max_level; ++level) {
        cv::Mat& image_level =
            levelMat(pyramid, static_cast<std::size_t>(level) * 2, size, CV_8UC1, window);
        cv::Mat& deriv_level =
            levelMat(pyramid, static_cast<std::size_t>(level) * 2 + 1, size, CV_16SC2, window);
        const LevelWork work{&image, above,     planeOf(image_level), planeOf(deriv_level),
                             window, level == 0};
        // Bands of rows on OpenCV's workers where a band is worth waking a
        // worker for; the small levels on the calling thread.
        const int bands = std::max(
            1, std::min(static_cast<int>(size.area() / pixels_a_band), cv::getNumThreads()));
        const auto run_band = [&](Pass pass, const cv::Range& rows) {
            std::vector<std::int32_t> buffers(static_cast<std::size_t>(size.width + 4) * 5);
            Kernels<wide>::run(work, pass, rows.start, rows.end, buffers.data());
        };
        for (const Pass pass : {Pass::image, Pass::derivatives}) {
            if (bands == 1)
                run_band(pass, cv::Range(0, size.height));
            else
                cv::parallel_for_(
                    cv::Range(0, size.height), [&](const cv::Range& rows) { run_band(pass, rows); },
                    bands);
        }
        reflectRows(work.level, window);
        zeroRows(work.deriv, window);
        size = cv::Size((size.width + 1) / 2, (size.height + 1) / 2);
        if (size.width <= window.width || size.height <= window.height) {
            pyramid.resize(static_cast<std::size_t>(level + 1) * 2);
            return level;
        }
        above = work.level;
    }
    return max_level;
}

} // namespace

namespace detail {

bool pyramidCodeAvailable(CompiledCode code)
{
#ifdef ORVANE_HAVE_AVX2_PYRAMID
    return processorRuns(code, true, true);
#else
    return processorRuns(code, true, false);
#endif
}

int buildFlowPyramidWith(CompiledCode code, const cv::Mat& image, std::vector<cv::Mat>& pyramid,
                         cv::Size window, int max_level)
{
    // Left to OpenCV: part of a larger image (OpenCV takes one with room
    // for the borders as its level 0 itself), borders deeper than the image,
    // other types.
    if (image.empty() || image.type() != CV_8UC1 || image.isSubmatrix() || window.width <= 2 ||
        window.height <= 2 || max_level < 0 || image.cols <= window.width + 1 ||
        image.rows <= window.height + 1 || !pyramidCodeAvailable(code))
        return -1;
    int levels = 0;
#ifdef ORVANE_HAVE_AVX2_PYRAMID
    if (code == CompiledCode::avx2)
        levels = buildLevels<true>(image, pyramid, window, max_level);
    else
#endif
        levels = buildLevels<false>(image, pyramid, window, max_level);
    // Whole ranges for ThreadSanitizer (sanitizer_ranges.h).
    noteRead(image);
    for (auto& level : pyramid)
        noteWrite(level);
    return levels;
}

} // namespace detail

int buildFlowPyramid(const cv::Mat& image, std::vector<cv::Mat>& pyramid, cv::Size window,
                     int max_level)
{
    if (!openCvCallsChosen()) {
        static const auto code = detail::fastestCode(detail::pyramidCodeAvailable);
        const int levels = detail::buildFlowPyramidWith(code, image, pyramid, window, max_level);
        if (levels >= 0)
            return levels;
    }
    return cv::buildOpticalFlowPyramid(image, pyramid, window, max_level, true);
}

} // namespace replicas
