#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace pictures {

// A label that belongs to a column of the plot (a keyframe's mark, a cut's
// score above the scale): its text's size as cv::getTextSize measures it,
// the baseline's depth included, and how much it matters when not every
// label fits.
struct LabelWish {
    int column = 0;
    cv::Size size;
    double weight = 0.0;
};

// Where a label went: its box, which holds its text with the baseline, and
// the column its leader line runs down to. A label that did not fit has an
// empty box.
struct PlacedLabel {
    cv::Rect box;
    int column = 0;

    bool shown() const { return !box.empty(); }
};

// Lays the labels out in one row, the strip from `strip.y` to
// `strip.y + strip.height`, each as near above its column as the others
// leave room for: no two boxes overlap or come closer than `gap`, none
// leaves the strip, and they keep their columns' order, so that straight
// leaders from box to column never cross. When the row cannot hold them
// all, the labels of least weight are left out (their marks stay). The
// result lists the wishes in their order.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelWish>& wishes, const cv::Rect& strip, int gap);

} // namespace pictures
