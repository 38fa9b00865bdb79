#include "vision/corner_refinement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vision {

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

// Scratch space of one worker.
struct Buffers {
    std::vector<float> patch;
    std::vector<float> row_terms;
    std::vector<double> gxx, gxy, gyy, bb1_terms, bb2_terms;

    explicit Buffers(const Refinement& r)
        : patch(static_cast<std::size_t>(r.patch_w) * static_cast<std::size_t>(r.patch_h)),
          row_terms(static_cast<std::size_t>(r.patch_w)),
          gxx(static_cast<std::size_t>(r.win_w)), gxy(gxx.size()), gyy(gxx.size()),
          bb1_terms(gxx.size()), bb2_terms(gxx.size())
    {
    }
};

// cv::getRectSubPix for an 8-bit grey image into a float patch, when the
// patch lies wholly inside the image: the same bilinear weights and the same
// operations (OpenCV sums each pixel as the previous column's share times
// (1 - a) / a plus this column's share), split into two loops with no
// dependence between pixels. Returns false when the patch touches the border,
// which OpenCV treats apart.
bool samplePatch(const cv::Mat& image, cv::Size size, cv::Point2f centre, float* patch,
                 float* row_terms)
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
    for (int i = 0; i < size.height; i++, src += step, patch += size.width) {
        const uchar* below = src + step;
        for (int j = 0; j < size.width; j++)
            row_terms[j] = a12 * src[j + 1] + a22 * below[j + 1];
        patch[0] = (1 - a) * (b1 * src[0] + b2 * below[0]) + row_terms[0];
        for (int j = 1; j < size.width; j++)
            patch[j] = static_cast<float>(row_terms[j - 1] * s) + row_terms[j];
    }
    return true;
}

// One corner, as cv::cornerSubPix refines it.
cv::Point2f refineCorner(const cv::Mat& image, const Refinement& r, Buffers& buf,
                         cv::Point2f start)
{
    const cv::Size patch_size(r.patch_w, r.patch_h);
    cv::Mat patch_mat(patch_size, CV_32F, buf.patch.data());
    cv::Point2f point = start;
    int iteration = 0;
    double err = 0;
    do {
        if (!samplePatch(image, patch_size, point, buf.patch.data(), buf.row_terms.data()))
            cv::getRectSubPix(image, patch_size, point, patch_mat, CV_32F);

        // The five sums run over the window in row-major order, as in OpenCV;
        // the terms of one row are independent and are computed first.
        double a = 0, b = 0, c = 0, bb1 = 0, bb2 = 0;
        const float* subpix = buf.patch.data() + r.patch_w + 1;
        const float* mask = r.mask.data();
        const double* px = r.offset_x.data();
        const int w = r.win_w;
        const int pw = r.patch_w;
        double* gxx = buf.gxx.data();
        double* gxy = buf.gxy.data();
        double* gyy = buf.gyy.data();
        double* bb1_terms = buf.bb1_terms.data();
        double* bb2_terms = buf.bb2_terms.data();
        for (int i = 0; i < r.win_h; i++, subpix += pw, mask += w) {
            const double py = i - r.half.height;
            for (int j = 0; j < w; j++) {
                const double m = mask[j];
                const double tgx = subpix[j + 1] - subpix[j - 1];
                const double tgy = subpix[j + pw] - subpix[j - pw];
                const double xx = tgx * tgx * m;
                const double xy = tgx * tgy * m;
                const double yy = tgy * tgy * m;
                gxx[j] = xx;
                gxy[j] = xy;
                gyy[j] = yy;
                bb1_terms[j] = xx * px[j] + xy * py;
                bb2_terms[j] = xy * px[j] + yy * py;
            }
            for (int j = 0; j < w; j++) {
                a += gxx[j];
                b += gxy[j];
                c += gyy[j];
                bb1 += bb1_terms[j];
                bb2 += bb2_terms[j];
            }
        }

        const double det = a * c - b * b;
        if (std::fabs(det) <= DBL_EPSILON * DBL_EPSILON)
            break;
        const double scale = 1.0 / det;
        cv::Point2f next;
        next.x = static_cast<float>(point.x + c * scale * bb1 - b * scale * bb2);
        next.y = static_cast<float>(point.y - b * scale * bb1 + a * scale * bb2);
        err = (next.x - point.x) * (next.x - point.x) + (next.y - point.y) * (next.y - point.y);
        point = next;
        if (point.x < 0 || point.x >= image.cols || point.y < 0 || point.y >= image.rows)
            break;
    } while (++iteration < r.max_iterations && err > r.eps_squared);

    // A point that wandered further than the window did not converge; OpenCV
    // then keeps the starting point.
    if (std::fabs(point.x - start.x) > r.half.width || std::fabs(point.y - start.y) > r.half.height)
        point = start;
    return point;
}

} // namespace

void refineCorners(const cv::Mat& image, std::vector<cv::Point2f>& points, cv::Size window,
                   cv::Size zero_zone, const cv::TermCriteria& criteria)
{
    const bool ours = image.type() == CV_8UC1 && window.width > 0 && window.height > 0 &&
                      image.cols >= 2LL * window.width + 5 && image.rows >= 2LL * window.height + 5;
    if (!ours || points.empty()) {
        cv::cornerSubPix(image, points, window, zero_zone, criteria);
        return;
    }
    const Refinement refinement(window, zero_zone, criteria);
    cv::parallel_for_(cv::Range(0, static_cast<int>(points.size())), [&](const cv::Range& slice) {
        Buffers buffers(refinement);
        for (int i = slice.start; i < slice.end; i++) {
            auto& point = points[static_cast<std::size_t>(i)];
            point = refineCorner(image, refinement, buffers, point);
        }
    });
}

} // namespace vision
