// Makes footage of many distinct shots out of the sample clip alone, for
// measuring the feature classifier where its walk over the earlier tags grows
// long. Each shot is a stretch of consecutive frames of the clip, cropped at
// a random place and scale, scaled back to the clip's size and possibly
// flipped, so that neighbouring shots rarely share a class.
//
// The shots are drawn one after another from one seeded generator, so the
// same arguments always give the same files, and the first N shots of a
// longer input are those of the shorter one.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "io/frame_folder.h"

namespace {

struct Shot {
    int first_frame;
    cv::Rect crop;
    int flip; // -2 none; otherwise cv::flip's code
};

std::vector<Shot> drawShots(int count, int shot_length, int clip_length, cv::Size size,
                            std::uint64_t seed)
{
    cv::RNG rng(seed);
    std::vector<Shot> shots;
    for (int i = 0; i < count; ++i) {
        Shot shot;
        shot.first_frame = rng.uniform(0, clip_length - shot_length + 1);
        const double scale = rng.uniform(0.35, 1.0);
        const int width = std::max(16, static_cast<int>(size.width * scale));
        const int height = std::max(16, static_cast<int>(size.height * scale));
        const int x = rng.uniform(0, size.width - width + 1);
        const int y = rng.uniform(0, size.height - height + 1);
        shot.crop = cv::Rect(x, y, width, height);
        // Mostly mirrored left to right, as an edit would; now and then upside down.
        const int flips[] = {-2, 1, 1, 0, -1};
        shot.flip = flips[rng.uniform(0, 5)];
        shots.push_back(shot);
    }
    return shots;
}

int makeShots(const std::string& clip_folder, int count, int shot_length,
              const std::string& output_folder, std::uint64_t seed)
{
    const auto files = io::listFrameFiles(clip_folder);
    std::vector<cv::Mat> clip;
    for (const auto& file : files) {
        cv::Mat frame = cv::imread(file, cv::IMREAD_COLOR);
        if (!frame.empty())
            clip.push_back(frame);
    }
    if (static_cast<int>(clip.size()) < shot_length) {
        std::cout << "Error: " << clip_folder << " holds fewer than " << shot_length
                  << " frames" << std::endl;
        return 2;
    }
    const cv::Size size = clip.front().size();
    const auto shots = drawShots(count, shot_length, static_cast<int>(clip.size()), size, seed);

    boost::filesystem::create_directories(output_folder);
    const int frames = count * shot_length;
    const std::vector<int> png{cv::IMWRITE_PNG_COMPRESSION, 1};
    std::vector<int> failed(static_cast<std::size_t>(frames), 0);
    cv::parallel_for_(cv::Range(0, frames), [&](const cv::Range& range) {
        for (int n = range.start; n < range.end; ++n) {
            const Shot& shot = shots[static_cast<std::size_t>(n / shot_length)];
            const cv::Mat& source =
                clip[static_cast<std::size_t>(shot.first_frame + n % shot_length)];
            if (source.size() != size) {
                failed[static_cast<std::size_t>(n)] = 1;
                continue;
            }
            cv::Mat frame;
            // The bit-exact interpolation, so that every machine makes the same pixels.
            cv::resize(source(shot.crop), frame, size, 0, 0, cv::INTER_LINEAR_EXACT);
            if (shot.flip != -2)
                cv::flip(frame, frame, shot.flip);
            char name[32];
            std::snprintf(name, sizeof name, "frame_%06d.png", n + 1);
            if (!cv::imwrite(output_folder + "/" + name, frame, png))
                failed[static_cast<std::size_t>(n)] = 1;
        }
    });
    if (std::count(failed.begin(), failed.end(), 1) > 0) {
        std::cout << "Error: could not write every frame into " << output_folder << std::endl;
        return 2;
    }
    std::cout << "shots " << count << " frames " << frames << std::endl;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4 || argc > 6) {
        std::cout << "Usage: orvane-many-shot-frames <folder of the clip's frames> <shots> "
                     "<output folder> [frames a shot (25)] [seed (1)]"
                  << std::endl;
        return 1;
    }
    try {
        const int count = std::stoi(argv[2]);
        const int shot_length = argc > 4 ? std::stoi(argv[4]) : 25;
        const std::uint64_t seed = argc > 5 ? std::stoull(argv[5]) : 1;
        if (count < 1 || shot_length < 1) {
            std::cout << "Error: shots and frames a shot must be positive" << std::endl;
            return 1;
        }
        return makeShots(argv[1], count, shot_length, argv[3], seed);
    } catch (const std::exception& error) {
        std::cout << "Error: " << error.what() << std::endl;
    }
    return 2;
}
