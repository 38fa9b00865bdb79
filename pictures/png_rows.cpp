/*
 * Wraps libpng's writer, whose errors leave by longjmp, so that callers get C++ exceptions
 * instead. The calls that write stand in small functions, each with its own setjmp, which return
 * false on an error; the methods then throw with the reason onError stored. The constructor writes
 * the header, write() adds rows and counts them, and finish() writes the end once the count equals
 * the height. The FILE stays the caller's: it is neither opened nor closed here.
 */
#include "pictures/png_rows.h"

#include <csetjmp>
#include <stdexcept>

#include <png.h>

namespace pictures {

struct PngRows::Library {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char reason[200] = "";
};

namespace {

void onError(png_structp png, png_const_charp message)
{
    auto* library = static_cast<char*>(png_get_error_ptr(png));
    // Only a pointer arrives here, so the 200 must match the size of Library::reason; a longer
    // message is cut.
    std::snprintf(library, 200, "%s", message);
    // libpng needs this handler not to return; the jump lands in the setjmp of the wrapper now
    // running.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Only C calls between setjmp and any longjmp back to it, so that no C++
// object's end is skipped.
bool writeHeader(png_structp png, png_infop info, std::FILE* file, int width, int height)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // As fast as OpenCV writes its PNG files: a sheet is mostly photographs,
    // which harder deflating hardly shrinks.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // The header promises RGB, so libpng swaps the bands' BGR bytes as it writes the rows.
    png_set_bgr(png);
    return true;
}

bool writeRow(png_structp png, const unsigned char* row)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_write_row(png, row);
    return true;
}

bool writeEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_write_end(png, info);
    return true;
}

} // namespace

PngRows::PngRows(std::FILE* file, cv::Size size, const std::string& path)
    : library(new Library), size(size), path(path)
{
    library->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, library->reason, onError, onWarning);
    if (library->png)
        library->info = png_create_info_struct(library->png);
    if (!library->info || !writeHeader(library->png, library->info, file, size.width, size.height)) {
        // Copied before the delete below, which frees the buffer the reason stands in.
        const std::string reason = library->reason[0] ? library->reason : "out of memory";
        png_destroy_write_struct(&library->png, &library->info);
        delete library;
        throw std::runtime_error("cannot write \"" + path + "\": " + reason);
    }
}

PngRows::~PngRows()
{
    // This does not complete the picture: without finish() the file lacks its end.
    png_destroy_write_struct(&library->png, &library->info);
    delete library;
}

void PngRows::write(const cv::Mat& band)
{
    if (band.type() != CV_8UC3 || band.cols != size.width || rows_written + band.rows > size.height)
        throw std::logic_error("a band that does not fit the picture");
    for (int y = 0; y < band.rows; ++y)
        if (!writeRow(library->png, band.ptr<unsigned char>(y)))
            throw std::runtime_error("cannot write \"" + path + "\": " + library->reason);
    rows_written += band.rows;
}

void PngRows::finish()
{
    if (rows_written != size.height)
        throw std::logic_error("a picture finished before its last row");
    if (!writeEnd(library->png, library->info))
        throw std::runtime_error("cannot write \"" + path + "\": " + library->reason);
}

} // namespace pictures
