// cv::imread sits in a module that orvane loads only for a frame it does not
// decode itself (here JPEG frames); a program installed without the module
// skips those frames, naming where the module was looked for.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "run_orvane.h"

namespace {

namespace fs = boost::filesystem;

// Relative to the test's temporary folder. Normalising folds any ".." in the module folder, so the
// text can match the path in the warning exactly.
const std::string installed_module =
    fs::path("prefix/bin/" ORVANE_MODULE_FOLDER "/orvane-imread.so").lexically_normal().string();

} // namespace

TEST(ImageFileModule, FramesLeftToImreadNeedItAndAreSkippedWithoutIt)
{
    e2e::TempDir dir;
    fs::create_directories(dir.file("prefix/bin"));
    // The program runs from a copy in an otherwise empty prefix, so both places named in the
    // warning start out without the module.
    fs::copy_file(ORVANE_BINARY, dir.file("prefix/bin/orvane"));
    fs::create_directories(dir.file("frames"));
    const auto samples = e2e::sampleFrames();
    std::vector<std::string> jpegs;
    for (std::size_t k = 0; k < 3; ++k) {
        jpegs.push_back(dir.file("frames/frame_" + std::to_string(k + 1) + ".jpg"));
        // The .jpg extension makes imwrite encode the sample as JPEG, the kind of frame that needs
        // the module.
        ASSERT_TRUE(cv::imwrite(jpegs.back(), cv::imread(samples.at(k))));
    }
    e2e::RunOptions options;
    options.program = dir.file("prefix/bin/orvane");
    // The pipeline writes its CSV to the working directory, so it lands in the temporary folder.
    options.working_directory = dir.path().string();
    const std::vector<std::string> arguments{"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                             ORVANE_EXAMPLES "/feature-classes.json", "-i",
                                             dir.file("frames")};

    const auto without = e2e::runOrvane(arguments, options);
    // Skipping all three frames still counts as a successful run, so status 0 alone does not show
    // that frames were read.
    EXPECT_EQ(without.status, 0) << without.out;
    for (const auto& jpeg : jpegs)
        EXPECT_NE(without.out.find("Warning: skipping \"" + jpeg +
                                   "\": the image file reader is found neither at \"" +
                                   dir.file(installed_module) + "\" nor at \"" +
                                   dir.file("prefix/bin/orvane-imread.so") + "\"\n"),
                  std::string::npos)
            << without.out;

    // Only the second place gets the module, so this run passes through the fallback beside the
    // program.
    fs::copy_file(ORVANE_IMREAD_MODULE_FILE, dir.file("prefix/bin/orvane-imread.so"));
    const auto with = e2e::runOrvane(arguments, options);
    EXPECT_EQ(with.status, 0) << with.out;
    EXPECT_EQ(with.out.find("skipping"), std::string::npos) << with.out;
    EXPECT_EQ(e2e::lines(with.out).back().rfind("fps: ", 0), 0u) << with.out;
    // A rate of exactly zero is ruled out, while one such as "fps: 0.5s" would pass.
    EXPECT_EQ(e2e::lines(with.out).back().find("fps: 0s"), std::string::npos) << with.out;
}
