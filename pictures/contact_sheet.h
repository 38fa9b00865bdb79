#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "io/frame_source.h"
#include "formats/result_csv.h"

namespace pictures {

// The result file is read as every companion program reads it.
using formats::KeyframeClass;
using formats::readKeyframeClasses;

// Geometry of the sheet: each class under a heading that names it, its
// keyframes in rows of at most `columns` thumbnails, each thumbnail with a
// label strip below.
struct SheetLayout {
    int thumbnail_width = 160;
    int label_height = 18;
    int heading_height = 22;
    int margin = 6;
    int columns = 8;
};

// The widest row a sheet may be given, so that a sheet stays a picture
// viewers open.
const int most_sheet_columns = 64;

// One row of thumbnails: keyframes of one class in frame order, the first
// row of a class under its heading.
struct SheetRow {
    std::uint64_t class_id = 0;
    bool opens_class = false;
    std::vector<std::uint64_t> keyframes;
};

// The rows of the sheet: classes in class order, each starting a row of its
// own, its keyframes wrapped every `columns`.
std::vector<SheetRow> sheetRows(const std::vector<KeyframeClass>& entries, int columns);

// The height of a row's band of pixels, the heading and the top margin
// included; the sheet ends with one more margin below its last band.
int rowHeight(const SheetLayout& layout, int thumbnail_height, const SheetRow& row);
cv::Size sheetSize(const SheetLayout& layout, int thumbnail_height, const std::vector<SheetRow>& rows);

// Where thumbnail `column` of a row starts within the row's band.
cv::Point thumbnailOrigin(const SheetLayout& layout, const SheetRow& row, int column);

// Draws the sheet top to bottom a row's band at a time: `begin` is told the
// sheet's size, then `band` gets each band in turn. Only one band and the
// frame being read are held at once; the thumbnails wait in a temporary
// file (gone with the process), so that memory stays the same for any
// number of keyframes. Thumbnails are scaled to the layout's width, at the
// shape of the first keyframe. Throws std::runtime_error when a keyframe
// lies past the end of the frames, or for a result without keyframes.
void drawContactSheetBands(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                           const SheetLayout& layout, const std::function<void(cv::Size)>& begin,
                           const std::function<void(const cv::Mat&)>& band);

// The whole sheet as one picture, for small sheets and tests.
cv::Mat drawContactSheet(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                         const SheetLayout& layout = SheetLayout());

// Draws the sheet into `path` in the image format its extension names,
// replacing an earlier file as one step. A ".png" sheet is written a band
// at a time, in bounded memory; other formats are encoded whole. Throws
// std::runtime_error "cannot write "<path>": <reason>", and as
// drawContactSheetBands does.
void writeContactSheet(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                       const std::string& path, const SheetLayout& layout = SheetLayout());

// Writes a drawn sheet to `path` in the image format its extension names,
// replacing an earlier file as one step. Throws std::runtime_error
// "cannot write "<path>": <reason>".
void writeContactSheet(const cv::Mat& contact_sheet, const std::string& path);

} // namespace pictures
