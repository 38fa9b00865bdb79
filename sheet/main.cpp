// orvane-sheet: draws the classes of a result file as rows of keyframe
// thumbnails, from the same input the result was made from.
#include <exception>
#include <iostream>

#include <opencv2/imgcodecs.hpp>

#include "app/frame_source.h"
#include "sheet/contact_sheet.h"

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cout << "Usage: orvane-sheet <result.csv> <input folder or video> <sheet.png>"
                  << std::endl;
        return 1;
    }
    try {
        const auto entries = sheet::readKeyframeClasses(argv[1]);
        auto frames = app::openFrameSource(argv[2]);
        const cv::Mat contact_sheet = sheet::drawContactSheet(entries, *frames);
        sheet::writeContactSheet(contact_sheet, argv[3]);
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
        return 2;
    }
    return 0;
}
