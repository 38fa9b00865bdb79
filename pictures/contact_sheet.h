#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "io/frame_source.h"
#include "formats/result_csv.h"

namespace pictures {

// The result file is read as every companion program reads it.
using formats::KeyframeClass;
using formats::readKeyframeClasses;

// Geometry of the sheet: rows of thumbnails, each with a label strip below.
struct SheetLayout {
    int thumbnail_width = 160;
    int label_height = 18;
    int margin = 6;
};

// Where the thumbnail of entry `column` of row `row` starts on the sheet,
// for thumbnails of height `thumbnail_height`.
cv::Point thumbnailOrigin(const SheetLayout& layout, int thumbnail_height, int row, int column);

// One row per class, in class order; each row holds that class's keyframes
// in frame order, scaled to the layout's width and labelled with frame and
// class. Throws std::runtime_error when a keyframe lies past the end of the
// frames.
cv::Mat drawContactSheet(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                         const SheetLayout& layout = SheetLayout());

// Writes the sheet to `path` in the image format its extension names (".png",
// ".jpg", ...), replacing an earlier file as one step. Throws
// std::runtime_error "cannot write "<path>": <reason>".
void writeContactSheet(const cv::Mat& contact_sheet, const std::string& path);

} // namespace pictures
