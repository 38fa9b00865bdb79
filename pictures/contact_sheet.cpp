/*
 * Lays classed keyframes out as a sheet of labelled thumbnails and writes it as an image.
 * sheetRows groups and wraps the entries; drawContactSheetBands then reads the frames once,
 * storing the wanted thumbnails in a temporary file, and afterwards draws one band of pixels per
 * row and hands it to a callback. The callbacks either paste the bands into one picture or pass
 * them to a row writer, whose file is committed last. sheetSize, rowHeight and thumbnailOrigin
 * share one geometry, so the bands add up to the height announced beforehand.
 */
#include "pictures/contact_sheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "base/counted.h"
#include "base/file_set.h"
#include "base/stop_signals.h"
#include "io/image_file.h"
#include "pictures/jpeg_rows.h"
#include "pictures/png_rows.h"

namespace pictures {

namespace {

const cv::Scalar background(32, 32, 32);
const cv::Scalar text_colour(235, 235, 235);

// Thumbnails of one size kept in an unnamed temporary file, which the
// system removes however the process ends.
class ThumbnailFile {
public:
    ThumbnailFile() : file(std::tmpfile())
    {
        if (!file)
            throw std::runtime_error(std::string("cannot make a temporary file for the thumbnails: ") +
                                     std::strerror(errno));
    }
    // A constructor that throws leaves no object to destroy, so `file` is not null here.
    ~ThumbnailFile() { std::fclose(file); }
    ThumbnailFile(const ThumbnailFile&) = delete;
    ThumbnailFile& operator=(const ThumbnailFile&) = delete;

    // Appends one record. Each keyframe is to be added once, and all thumbnails must have one size
    // and type, because read() finds a record by its slot number times the single record_size.
    void add(std::uint64_t keyframe, const cv::Mat& thumbnail)
    {
        // fwrite takes one unbroken block, so a picture with gaps between its rows is copied
        // first.
        const cv::Mat whole = thumbnail.isContinuous() ? thumbnail : thumbnail.clone();
        record_size = whole.total() * whole.elemSize();
        if (std::fseek(file, 0, SEEK_END) != 0 ||
            std::fwrite(whole.data, 1, record_size, file) != record_size)
            throw failure("write");
        // The right side is evaluated before the left inserts the key (C++17 order), so the first
        // keyframe gets slot 0 and the next slot 1.
        places[keyframe] = places.size();
    }

    // Into `thumbnail`, already of the stored size and type.
    void read(std::uint64_t keyframe, cv::Mat& thumbnail)
    {
        // With 160x90 BGR thumbnails a record is 43200 bytes, so slot 2 starts at byte 86400. A
        // keyframe that was not added makes at() throw std::out_of_range.
        const long offset = static_cast<long>(places.at(keyframe) * record_size);
        if (std::fseek(file, offset, SEEK_SET) != 0 ||
            std::fread(thumbnail.data, 1, record_size, file) != record_size)
            throw failure("read");
    }

    bool holds(std::uint64_t keyframe) const { return places.count(keyframe) != 0; }
    std::size_t size() const { return places.size(); }

private:
    std::runtime_error failure(const std::string& what) const
    {
        return std::runtime_error("cannot " + what + " the thumbnails' temporary file: " +
                                  std::strerror(errno));
    }

    std::FILE* file;
    std::size_t record_size = 0;
    std::map<std::uint64_t, std::size_t> places;
};

int cellWidth(const SheetLayout& layout)
{
    return layout.thumbnail_width + layout.margin;
}

void drawBand(cv::Mat& band, const SheetLayout& layout, const SheetRow& row, std::size_t class_size,
              ThumbnailFile& thumbnails, cv::Mat& thumbnail)
{
    // The caller reuses the band's memory, so what the previous row left there is painted over
    // first.
    band.setTo(background);
    if (row.opens_class) {
        const std::string heading = "class " + std::to_string(row.class_id) + "  (" +
                                    base::counted(class_size, "keyframe", "keyframes") + ")";
        // putText takes the left end of the baseline: by default y is 6 + 22 - 7 = 21, inside the
        // heading strip that ends at 28.
        cv::putText(band, heading, {layout.margin + 2, layout.margin + layout.heading_height - 7},
                    cv::FONT_HERSHEY_SIMPLEX, 0.5, text_colour, 1, cv::LINE_AA);
    }
    int column = 0;
    for (const auto keyframe : row.keyframes) {
        const cv::Point origin = thumbnailOrigin(layout, row, column++);
        thumbnails.read(keyframe, thumbnail);
        // copyTo writes into the band's own pixels as long as the thumbnail is 8-bit BGR like the
        // band; another type would make it allocate a separate picture.
        thumbnail.copyTo(band(cv::Rect(origin, thumbnail.size())));
        cv::putText(band, "frame " + std::to_string(keyframe),
                    origin + cv::Point(2, thumbnail.rows + layout.label_height - 5),
                    cv::FONT_HERSHEY_SIMPLEX, 0.4, text_colour, 1, cv::LINE_AA);
    }
}

// The extension in lower case with its dot. A dot before the last slash belongs to a directory:
// "out.d/Sheet" gives an empty string, "out.d/Sheet.PNG" gives ".png".
std::string extensionOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Closes the file when an exception unwinds writeContactSheetRows; the normal path closes it by
// hand to learn whether that failed.
struct ClosedFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// Ten keyframes of one class at 8 columns make a row of 8 that opens the class and a row of 2 that
// does not. A keyframe listed twice in a class is shown twice.
std::vector<SheetRow> sheetRows(const std::vector<KeyframeClass>& entries, int columns)
{
    // The inner loop advances by `columns`, so with 0 it would not end.
    if (columns < 1)
        throw std::invalid_argument("a sheet has at least one column");
    std::map<std::uint64_t, std::vector<std::uint64_t>> classes;
    for (const auto& entry : entries)
        classes[entry.class_id].push_back(entry.keyframe);
    std::vector<SheetRow> rows;
    for (auto& [class_id, keyframes] : classes) {
        std::sort(keyframes.begin(), keyframes.end());
        for (std::size_t start = 0; start < keyframes.size(); start += static_cast<std::size_t>(columns)) {
            SheetRow row;
            row.class_id = class_id;
            row.opens_class = start == 0;
            const auto end = std::min(keyframes.size(), start + static_cast<std::size_t>(columns));
            row.keyframes.assign(keyframes.begin() + static_cast<std::ptrdiff_t>(start),
                                 keyframes.begin() + static_cast<std::ptrdiff_t>(end));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// With the default layout and 90-pixel thumbnails a row is 6 + 22 + 90 + 18 = 136 high under a
// heading and 114 without.
int rowHeight(const SheetLayout& layout, int thumbnail_height, const SheetRow& row)
{
    return layout.margin + (row.opens_class ? layout.heading_height : 0) + thumbnail_height +
           layout.label_height;
}

cv::Size sheetSize(const SheetLayout& layout, int thumbnail_height, const std::vector<SheetRow>& rows)
{
    std::size_t widest = 0;
    // Starts with the margin that closes the sheet, since rowHeight counts only the one above each
    // row.
    int height = layout.margin;
    for (const auto& row : rows) {
        widest = std::max(widest, row.keyframes.size());
        height += rowHeight(layout, thumbnail_height, row);
    }
    return {layout.margin + static_cast<int>(widest) * cellWidth(layout), height};
}

cv::Point thumbnailOrigin(const SheetLayout& layout, const SheetRow& row, int column)
{
    return {layout.margin + column * cellWidth(layout),
            layout.margin + (row.opens_class ? layout.heading_height : 0)};
}

void drawContactSheetBands(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                           const SheetLayout& layout, const std::function<void(cv::Size)>& begin,
                           const std::function<void(const cv::Mat&)>& band)
{
    if (entries.empty())
        throw std::runtime_error("the result file lists no keyframes");
    const auto rows = sheetRows(entries, layout.columns);

    // Decode once, front to back, keeping a thumbnail of each frame the
    // sheet shows.
    std::set<std::uint64_t> wanted;
    for (const auto& entry : entries)
        wanted.insert(entry.keyframe);
    ThumbnailFile thumbnails;
    cv::Mat frame, thumbnail;
    cv::Size thumbnail_size;
    std::uint64_t number = 0;
    // Frames are numbered from 1, and reading stops at the last wanted one rather than at the end
    // of the input.
    while (thumbnails.size() < wanted.size() && frames.next(frame)) {
        ++number;
        base::throwIfStopRequested();
        if (!wanted.count(number))
            continue;
        // The first kept frame fixes the size for all, which keeps the stored records equal:
        // 1920x1080 at width 160 gives height 90. Later frames of another shape are stretched to
        // it.
        if (thumbnail_size.empty())
            thumbnail_size = {layout.thumbnail_width,
                              std::max(1, static_cast<int>(static_cast<double>(frame.rows) *
                                                           layout.thumbnail_width / frame.cols))};
        cv::resize(frame, thumbnail, thumbnail_size, 0, 0, cv::INTER_AREA);
        thumbnails.add(number, thumbnail);
    }
    // Something is missing only when the frames ran out, so `number` is then the length of the
    // input. The check comes before begin(), so no output file is opened for such a sheet.
    for (const auto keyframe : wanted)
        if (!thumbnails.holds(keyframe))
            throw std::runtime_error("keyframe " + std::to_string(keyframe) +
                                     " lies past the end of the input (" +
                                     base::counted(number, "frame", "frames") + ")");
    frames.stop();
    frame.release();

    std::map<std::uint64_t, std::size_t> class_sizes;
    for (const auto& entry : entries)
        ++class_sizes[entry.class_id];
    const cv::Size size = sheetSize(layout, thumbnail_size.height, rows);
    begin(size);
    cv::Mat pixels;
    for (const auto& row : rows) {
        base::throwIfStopRequested();
        // Allocates anew only when the height changes. The next row overwrites these pixels, so
        // `band` must use or copy them before it returns.
        pixels.create(rowHeight(layout, thumbnail_size.height, row), size.width, CV_8UC3);
        // `thumbnail` still has the size and type of the last one stored, as ThumbnailFile::read
        // needs.
        drawBand(pixels, layout, row, class_sizes[row.class_id], thumbnails, thumbnail);
        band(pixels);
    }
    // The closing margin brings the bands to the height begin() was told; JpegRows::finish throws
    // when rows are lacking.
    band(cv::Mat(layout.margin, size.width, CV_8UC3, background));
}

cv::Mat drawContactSheet(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                         const SheetLayout& layout)
{
    cv::Mat sheet;
    int top = 0;
    drawContactSheetBands(
        entries, frames, layout, [&](cv::Size size) { sheet.create(size, CV_8UC3); },
        [&](const cv::Mat& band) {
            band.copyTo(sheet(cv::Rect(0, top, band.cols, band.rows)));
            top += band.rows;
        });
    return sheet;
}

namespace {

// A sheet written a band at a time, in the format its extension names.
template <typename Rows>
void writeContactSheetRows(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                           const std::string& path, const SheetLayout& layout)
{
    // The order of these three matters: an exception destroys the row writer first, and only then
    // closes the file it writes to.
    base::FileSet staged;
    std::unique_ptr<std::FILE, ClosedFile> file;
    std::unique_ptr<Rows> rows;
    drawContactSheetBands(
        entries, frames, layout,
        [&](cv::Size size) {
            const std::string temporary = staged.stage(path);
            file.reset(std::fopen(temporary.c_str(), "wb"));
            if (!file)
                throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(errno));
            rows = std::make_unique<Rows>(file.get(), size, path);
        },
        [&](const cv::Mat& band) { rows->write(band); });
    rows->finish();
    rows.reset();
    // release() keeps the deleter from closing the file a second time. fclose writes out what is
    // still buffered, so a full disk may show only here.
    if (std::fclose(file.release()) != 0)
        throw std::runtime_error("cannot write \"" + path + "\": " + std::strerror(errno));
    // The last point at which a stop request leaves `path` uncommitted.
    base::throwIfStopRequested();
    staged.commit();
}

} // namespace

// PNG and JPEG sheets go out band by band; for any other extension the whole sheet is held in
// memory and encoded at once.
void writeContactSheet(const std::vector<KeyframeClass>& entries, io::FrameSource& frames,
                       const std::string& path, const SheetLayout& layout)
{
    const std::string extension = extensionOf(path);
    if (extension == ".png")
        writeContactSheetRows<PngRows>(entries, frames, path, layout);
    else if (extension == ".jpg" || extension == ".jpeg")
        writeContactSheetRows<JpegRows>(entries, frames, path, layout);
    else
        writeContactSheet(drawContactSheet(entries, frames, layout), path);
}

void writeContactSheet(const cv::Mat& contact_sheet, const std::string& path)
{
    io::writeImageFile(contact_sheet, path);
}

} // namespace pictures
