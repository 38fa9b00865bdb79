/*
 * Compresses BGR rows into a JPEG file through libjpeg, turning its errors into exceptions. The
 * constructor starts the picture, write() adds bands from the top down and finish() ends it, while
 * the caller keeps and closes the file. An error jumps back into the small function that called
 * libjpeg, which returns false, and the class then throws with the reason saved in Library.
 */
#include "pictures/jpeg_rows.h"

#include <csetjmp>
#include <stdexcept>

// jpeglib.h wants FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

// libjpeg-turbo's colour spaces take OpenCV's BGR rows as they are.
#ifndef JCS_EXTENSIONS
#error "libjpeg without the BGR input of libjpeg-turbo"
#endif

namespace pictures {

// Must stay at one address: libjpeg keeps pointers to `errors` and to the whole struct.
struct JpegRows::Library {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    char reason[JMSG_LENGTH_MAX] = "";
};

namespace {

// libjpeg's own answer to an error ends the process.
void onError(j_common_ptr jpeg)
{
    auto* library = static_cast<JpegRows::Library*>(jpeg->client_data);
    (*jpeg->err->format_message)(jpeg, library->reason);
    std::longjmp(library->jump, 1);
}

// Drops libjpeg's warnings and trace messages, which would otherwise go to stderr.
void onMessage(j_common_ptr, int) {}

// Only C calls between setjmp and any longjmp back to it, so that no C++
// object's end is skipped.
bool start(JpegRows::Library* library, std::FILE* file, int width, int height)
{
    jpeg_compress_struct* jpeg = &library->jpeg;
    // The handlers are in place before jpeg_create_compress, which can itself fail.
    jpeg->err = jpeg_std_error(&library->errors);
    library->errors.error_exit = onError;
    library->errors.emit_message = onMessage;
    jpeg->client_data = library;
    if (setjmp(library->jump) != 0)
        return false;
    jpeg_create_compress(jpeg);
    jpeg_stdio_dest(jpeg, file);
    jpeg->image_width = static_cast<JDIMENSION>(width);
    jpeg->image_height = static_cast<JDIMENSION>(height);
    jpeg->input_components = 3;
    jpeg->in_color_space = JCS_EXT_BGR;
    // The defaults depend on the input colour space set above, and they reset the quality, so that
    // is set after them.
    jpeg_set_defaults(jpeg);
    jpeg_set_quality(jpeg, 95, TRUE);
    jpeg_start_compress(jpeg, TRUE);
    return true;
}

bool writeRow(JpegRows::Library* library, const unsigned char* row)
{
    // Set again in each function, because a jump buffer is dead once the function that filled it
    // has returned.
    if (setjmp(library->jump) != 0)
        return false;
    // libjpeg reads the row and writes nothing to it.
    JSAMPROW rows[1] = {const_cast<unsigned char*>(row)};
    jpeg_write_scanlines(&library->jpeg, rows, 1);
    return true;
}

bool finishPicture(JpegRows::Library* library)
{
    if (setjmp(library->jump) != 0)
        return false;
    jpeg_finish_compress(&library->jpeg);
    return true;
}

} // namespace

JpegRows::JpegRows(std::FILE* file, cv::Size size, const std::string& path)
    : library(new Library), size(size), path(path)
{
    if (!start(library, file, size.width, size.height)) {
        // Copied before the delete, as the text lives in `library`. The destructor does not run
        // for a constructor that throws, so everything is freed here.
        const std::string reason = library->reason;
        jpeg_destroy_compress(&library->jpeg);
        delete library;
        throw std::runtime_error("cannot write \"" + path + "\": " + reason);
    }
}

JpegRows::~JpegRows()
{
    jpeg_destroy_compress(&library->jpeg);
    delete library;
}

void JpegRows::write(const cv::Mat& band)
{
    // libjpeg would only warn about surplus rows, and onMessage drops warnings.
    if (band.type() != CV_8UC3 || band.cols != size.width || rows_written + band.rows > size.height)
        throw std::logic_error("a band that does not fit the picture");
    for (int y = 0; y < band.rows; ++y)
        if (!writeRow(library, band.ptr<unsigned char>(y)))
            throw std::runtime_error("cannot write \"" + path + "\": " + library->reason);
    rows_written += band.rows;
}

void JpegRows::finish()
{
    if (rows_written != size.height)
        throw std::logic_error("a picture finished before its last row");
    if (!finishPicture(library))
        throw std::runtime_error("cannot write \"" + path + "\": " + library->reason);
}

} // namespace pictures
