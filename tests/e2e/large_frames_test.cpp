// Frames larger than the sample's, shrunk back by the ResizeImageStage recipe
// that README gives, give the sample's results.
#include <gtest/gtest.h>

#include <memory>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "run_orvane.h"

namespace fs = boost::filesystem;

namespace {

const int scale = 2;

// The recipe: the grey image halved in place right after it is made, so
// every later stage reads the small one.
const std::string greyscale_element = "<GreyscaleConvertStage/>";
const std::string resize_element = "<ResizeImageStage/>";
const std::string greyscale_member =
    R"("GreyscaleConvertStage": {"input_image": "source", "output_image": "grey"},)";
const std::string resize_member = R"("ResizeImageStage": {"input_image": "grey", "resize_factor": 0.5},)";

// `text` with `addition` on a new line after its one `anchor`.
std::string insertedAfter(const std::string& text, const std::string& anchor,
                          const std::string& addition)
{
    const auto at = text.find(anchor);
    EXPECT_NE(at, std::string::npos) << "no " << anchor;
    EXPECT_EQ(text.find(anchor, at + 1), std::string::npos) << anchor << " twice";
    if (at == std::string::npos)
        return text;
    return text.substr(0, at + anchor.size()) + "\n" + addition + text.substr(at + anchor.size());
}

class LargeFramesTest : public testing::TestWithParam<std::string> {
protected:
    // Each sample frame doubled by repeating its pixels, which halving undoes
    // exactly, so any difference in the result is the recipe's. Written grey
    // with light compression to keep the writing short: the pipeline's first
    // stage makes an image of equal channels the same grey again.
    static void SetUpTestSuite()
    {
        if (e2e::sanitized_build)
            return;
        frames = std::make_unique<e2e::TempDir>();
        const auto sample = e2e::sampleFrames();
        cv::parallel_for_(cv::Range(0, static_cast<int>(sample.size())), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                const auto& file = sample[static_cast<std::size_t>(k)];
                cv::Mat large;
                cv::resize(cv::imread(file, cv::IMREAD_GRAYSCALE), large, cv::Size(), scale, scale,
                           cv::INTER_NEAREST);
                cv::imwrite(frames->file(fs::path(file).filename().string()), large,
                            {cv::IMWRITE_PNG_COMPRESSION, 1});
            }
        });
    }

    static void TearDownTestSuite() { frames.reset(); }

    static std::unique_ptr<e2e::TempDir> frames;
    e2e::TempDir dir;
};

std::unique_ptr<e2e::TempDir> LargeFramesTest::frames;

} // namespace

TEST_P(LargeFramesTest, TheResizeRecipeGivesTheSampleResult)
{
    // Past the resize every stage sees the sample's sizes, which the sample's
    // own runs already check; four times the pixels would only slow them.
    if (e2e::sanitized_build)
        GTEST_SKIP() << "the sample's runs cover these stages under a sanitizer";
    const std::string example = GetParam();
    const auto sample = e2e::sampleFrames();
    const cv::Mat first = cv::imread(sample.front());
    const cv::Mat large = cv::imread(frames->file(fs::path(sample.front()).filename().string()));
    ASSERT_EQ(large.size(), first.size() * scale);

    const std::string pipeline = dir.write(
        "pipeline.xml", insertedAfter(e2e::readFile(ORVANE_EXAMPLES "/" + example + ".xml"),
                                      greyscale_element, resize_element));
    const std::string settings = dir.write(
        "settings.json", insertedAfter(e2e::readFile(ORVANE_EXAMPLES "/" + example + ".json"),
                                       greyscale_member, resize_member));
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto result = e2e::runOrvane(
        {"-p", pipeline, "-s", settings, "-i", frames->path().string()}, options);
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(e2e::readFile(dir.file(example + ".csv")),
              e2e::readFile(ORVANE_TEST_DATA "/" + example + ".csv"));
}

INSTANTIATE_TEST_SUITE_P(Examples, LargeFramesTest,
                         testing::Values("feature-classes", "histogram-classes"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return boost::algorithm::replace_all_copy(info.param, "-", "_");
                         });
