#include "pictures/contact_sheet.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "base/counted.h"
#include "io/image_file.h"

namespace pictures {

cv::Point thumbnailOrigin(const SheetLayout& layout, int thumbnail_height, int row, int column)
{
    const int cell_width = layout.thumbnail_width + layout.margin;
    const int cell_height = thumbnail_height + layout.label_height + layout.margin;
    return {layout.margin + column * cell_width, layout.margin + row * cell_height};
}

cv::Mat drawContactSheet(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                         const SheetLayout& layout)
{
    if (entries.empty())
        throw std::runtime_error("the result file lists no keyframes");

    // Decode once, front to back, keeping only the frames the sheet shows.
    std::set<std::uint64_t> wanted;
    for (const auto& entry : entries)
        wanted.insert(entry.keyframe);
    std::map<std::uint64_t, cv::Mat> keyframes;
    cv::Mat frame;
    std::uint64_t number = 0;
    while (keyframes.size() < wanted.size() && frames.next(frame)) {
        ++number;
        if (wanted.count(number))
            keyframes[number] = frame.clone();
    }
    for (const auto keyframe : wanted)
        if (!keyframes.count(keyframe))
            throw std::runtime_error("keyframe " + std::to_string(keyframe) +
                                     " lies past the end of the input (" +
                                     base::counted(number, "frame", "frames") + ")");

    std::map<std::uint64_t, std::vector<std::uint64_t>> rows; // class -> keyframes
    for (const auto& entry : entries)
        rows[entry.class_id].push_back(entry.keyframe);

    const cv::Mat& first = keyframes.begin()->second;
    const int thumbnail_height = std::max(
        1, static_cast<int>(static_cast<double>(first.rows) * layout.thumbnail_width / first.cols));
    std::size_t columns = 0;
    for (auto& row : rows) {
        std::sort(row.second.begin(), row.second.end());
        columns = std::max(columns, row.second.size());
    }
    const cv::Point far_corner = thumbnailOrigin(layout, thumbnail_height, static_cast<int>(rows.size()),
                                                 static_cast<int>(columns));
    cv::Mat sheet(far_corner.y, far_corner.x, CV_8UC3, cv::Scalar(32, 32, 32));

    int row_index = 0;
    for (const auto& row : rows) {
        int column = 0;
        for (const auto keyframe : row.second) {
            const cv::Point origin = thumbnailOrigin(layout, thumbnail_height, row_index, column++);
            cv::Mat thumbnail;
            cv::resize(keyframes[keyframe], thumbnail,
                       cv::Size(layout.thumbnail_width, thumbnail_height), 0, 0, cv::INTER_AREA);
            thumbnail.copyTo(sheet(cv::Rect(origin, thumbnail.size())));
            const std::string label =
                "frame " + std::to_string(keyframe) + "  class " + std::to_string(row.first);
            cv::putText(sheet, label, origin + cv::Point(2, thumbnail_height + layout.label_height - 5),
                        cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(235, 235, 235), 1, cv::LINE_AA);
        }
        ++row_index;
    }
    return sheet;
}

void writeContactSheet(const cv::Mat& contact_sheet, const std::string& path)
{
    io::writeImageFile(contact_sheet, path);
}

} // namespace pictures
