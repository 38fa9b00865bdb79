/*
 * Encodes an image wholly in memory and only then replaces the file, so that an encoding failure
 * leaves an earlier file untouched.
 */
#include "io/image_file.h"

#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "base/file_replacement.h"

namespace io {

void writeImageFile(const cv::Mat& image, const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "run.1/frame" has no extension, while
    // "run.1/frame.png" gives ".png".
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
    std::vector<uchar> encoded;
    bool was_encoded = false;
    try {
        was_encoded = cv::imencode(extension, image, encoded);
    } catch (const cv::Exception&) {
        // OpenCV knows no encoder for the extension.
    }
    // Reached both when imencode throws and when it returns false.
    if (!was_encoded)
        throw std::runtime_error("cannot write \"" + path + "\": no image format has the extension \"" +
                                 extension + "\"");
    const std::string reason = base::replaceFileContent(path, std::string(encoded.begin(), encoded.end()));
    if (!reason.empty())
        throw std::runtime_error("cannot write \"" + path + "\": " + reason);
}

} // namespace io
