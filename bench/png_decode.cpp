// One thread's decode time per frame file: cv::imread beside io's fast PNG
// path (the file read into memory, then decodePngFast), taken file by file
// in turn so that both see the machine alike, over several rounds. Says too
// how many files the fast path declined and whether any of its images
// differs from imread's.
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench/frame_files.h"
#include "replicas/png_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Read as the folder source reads a frame file: at once, by its size.
std::vector<unsigned char> fileContent(const std::string& file)
{
    // Stays empty when the file cannot be opened or its size cannot be read.
    std::vector<unsigned char> content;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0)
        return content;
    if (::fstat(fd, &status) == 0) {
        content.resize(static_cast<std::size_t>(status.st_size));
        const ssize_t got = ::read(fd, content.data(), content.size());
        // read returns -1 on failure and may deliver less than asked, so the vector is cut to what
        // arrived and the zeros from the first resize do not pass for file content.
        content.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return content;
}

// Size and type are compared first because cv::norm throws on images that do not match. NORM_INF
// is the largest difference of any value, so 0 means equal pixels. Two empty images of one type
// count as the same.
bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::cout << "Usage: orvane-png-decode <folder of frames> [rounds]" << std::endl;
        return 1;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const auto listed = bench::frameFilesOf(argv[1]);
    if (!listed)
        return 2;
    const std::vector<std::string>& files = *listed;
    if (files.empty()) {
        std::cout << "Error: no files in \"" << argv[1] << "\"" << std::endl;
        return 2;
    }
    // Keeps OpenCV's own parallel loops on this thread, and must come before the first decode.
    cv::setNumThreads(1);
    std::vector<double> imread_rounds, fast_rounds;
    std::size_t declined = 0, different = 0;
    for (int round = 0; round < rounds; ++round) {
        double imread_ms = 0, fast_ms = 0;
        for (const auto& file : files) {
            auto start = Clock::now();
            const cv::Mat expected = cv::imread(file, cv::IMREAD_COLOR);
            imread_ms += millisecondsSince(start);

            start = Clock::now();
            // Reading lies inside the timed part because cv::imread's time includes reading the
            // file as well.
            const std::vector<unsigned char> content = fileContent(file);
            cv::Mat fast;
            const bool taken = replicas::decodePngFast(content.data(), content.size(), fast);
            fast_ms += millisecondsSince(start);
            // The files are the same in every round, so counting once keeps the numbers per file:
            // 3 declined files would otherwise show as 15 after 5 rounds. The clock has already
            // been read, so the comparison costs neither side.
            if (round == 0) {
                declined += taken ? 0 : 1;
                different += taken && !sameImage(fast, expected) ? 1 : 0;
            }
        }
        // One mean per round, so a single disturbed round widens the range but hardly moves the
        // median.
        imread_rounds.push_back(imread_ms / static_cast<double>(files.size()));
        fast_rounds.push_back(fast_ms / static_cast<double>(files.size()));
    }
    const auto range = [](const std::vector<double>& values) {
        // Dereferencing both ends needs at least one value, which the minimum of one round
        // provides.
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        std::ostringstream text;
        text << std::fixed << std::setprecision(3) << median(values) << " ms (" << *low << " to " << *high << ")";
        return text.str();
    };
    std::cout << files.size() << " files, " << rounds << " rounds; median of the rounds' mean per file (range)\n"
              << "cv::imread            " << range(imread_rounds) << "\n"
              << "read + decodePngFast  " << range(fast_rounds) << "\n"
              << "declined " << declined << ", different from imread " << different << std::endl;
    // A differing image gives 3, apart from 1 for wrong usage and 2 for no files. Declined files
    // do not affect the result.
    return different == 0 ? 0 : 3;
}
