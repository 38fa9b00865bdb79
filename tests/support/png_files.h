#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace testutil {

// What the process writes on its file descriptor 2 while `action` runs.
inline std::string standardErrorOf(const std::function<void()>& action)
{
    std::fflush(stderr);
    char name[] = "/tmp/orvane-stderr-XXXXXX";
    const int capture = ::mkstemp(name);
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    std::ifstream in(name, std::ios::binary);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    ::unlink(name);
    return said;
}

// A fixture for the decoders of PNG files: a fresh folder to write files
// into, removed afterwards, and what cv::imread makes of them to compare with.
class PngFilesTest : public testing::Test {
protected:
    boost::filesystem::path root =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("orvane-png-%%%%-%%%%");

    PngFilesTest() { boost::filesystem::create_directories(root); }
    ~PngFilesTest() override { boost::filesystem::remove_all(root); }

    std::string write(const boost::filesystem::path& name, const std::string& content) const
    {
        const boost::filesystem::path path = root / name;
        boost::filesystem::create_directories(path.parent_path());
        std::ofstream(path.string(), std::ios::binary) << content;
        return path.string();
    }

    // imread's pixels for the bytes as a file (none where it throws), with
    // whatever libpng says on standard error kept away from the test's output.
    cv::Mat imread(const std::string& content) const
    {
        cv::Mat image;
        standardErrorOf([&] {
            try {
                image = cv::imread(write("imread.png", content), cv::IMREAD_COLOR);
            } catch (const cv::Exception&) {
                image = cv::Mat();
            }
        });
        return image;
    }
};

} // namespace testutil
