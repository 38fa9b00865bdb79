#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "base/frame_range.h"
#include "io/video_loader.h"
#include "io/video_stream.h"

namespace {

base::FramePlace frameNumber(std::uint64_t number)
{
    base::FramePlace place;
    place.frame = number;
    place.text = std::to_string(number);
    return place;
}

// A time as the scene list writes it: to the millisecond.
base::FramePlace timeOf(double seconds)
{
    base::FramePlace place;
    place.seconds = std::round(seconds * 1000) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *place.seconds);
    place.text = text;
    return place;
}

// What a reading from the first frame gives of the frames a case looks at:
// their pictures and times.
struct WholeRun {
    std::map<std::size_t, cv::Mat> images;
    std::vector<double> starts; // of every frame, frame 1 first
};

WholeRun readWhole(const std::string& path, const std::vector<std::size_t>& wanted)
{
    WholeRun whole;
    io::VideoStream video(path);
    while (const AVFrame* frame = video.next()) {
        whole.starts.push_back(video.frameStart());
        for (const std::size_t number : wanted)
            if (number == video.framesRead())
                whole.images[number] = video.bgrImage(*frame);
    }
    return whole;
}

struct RangeCase {
    std::string video; // in the test videos' folder, or the sample clip
    std::vector<std::size_t> starts;
    bool seeks = true; // false: its packets carry no times to seek by
};

void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << c.video;
}

std::string pathOf(const std::string& video)
{
    return video == "Megamind.avi" ? std::string(ORVANE_SAMPLE_VIDEO) : ORVANE_TEST_VIDEOS "/" + video;
}

class VideoRangeTest : public ::testing::TestWithParam<RangeCase> {};

} // namespace

// A range's first frame is the frame of that number in a reading from the
// first frame, pixel for pixel and at the same time, and so is the one after
// it; the range ends after its last frame. Where the container's packets
// tell the frames apart (all but the bare stream) the stream seeks there
// rather than decoding the frames before it. A time picks the frame starting at it, as
// the scene list gives it.
TEST_P(VideoRangeTest, StartsAtTheFrameOfThatNumber)
{
    const std::string path = pathOf(GetParam().video);
    if (!boost::filesystem::exists(path))
        GTEST_SKIP() << path << " was not made (no ffmpeg)";
    std::vector<std::size_t> wanted;
    for (const std::size_t start : GetParam().starts) {
        wanted.push_back(start);
        wanted.push_back(start + 1);
    }
    const WholeRun whole = readWhole(path, wanted);
    for (const std::size_t start : GetParam().starts) {
        for (const bool by_time : {false, true}) {
            SCOPED_TRACE("frame " + std::to_string(start) + (by_time ? " by its time" : ""));
            base::FrameRange range;
            range.start = by_time ? timeOf(whole.starts[start - 1]) : frameNumber(start);
            // Three frames, the end given as the next frame's start time.
            range.end = by_time ? timeOf(whole.starts[start + 2]) : frameNumber(start + 2);
            io::VideoStream video(path);
            video.keepRange(range);
            EXPECT_EQ(video.sought(), GetParam().seeks);
            EXPECT_EQ(video.firstFrameNumber(), start);
            for (const std::size_t number : {start, start + 1}) {
                const AVFrame* frame = video.next();
                ASSERT_TRUE(frame);
                EXPECT_EQ(video.framesRead(), number);
                EXPECT_DOUBLE_EQ(video.frameStart(), whole.starts[number - 1]);
                EXPECT_EQ(cv::norm(video.bgrImage(*frame), whole.images.at(number), cv::NORM_INF), 0);
            }
            EXPECT_TRUE(video.next());
            EXPECT_FALSE(video.next());
            EXPECT_EQ(video.framesRead(), start + 2);
            EXPECT_EQ(video.stopReason(), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Videos, VideoRangeTest,
    ::testing::Values(RangeCase{"Megamind.avi", {125, 262}}, RangeCase{"gop12.mp4", {66, 103}},
                      RangeCase{"vfr.mkv", {125}}, RangeCase{"dropped-frames.avi", {125}},
                      RangeCase{"gop12.h264", {66}, false}),
    [](const ::testing::TestParamInfo<RangeCase>& info) {
        std::string name = info.param.video;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A range that starts past the video's last frame, or whose end lies before
// its start once the frames' times are known, is refused naming the video.
TEST(VideoRange, ARangeOutsideTheVideoIsRefused)
{
    const std::string path = ORVANE_SAMPLE_VIDEO;
    base::FrameRange past;
    past.start = frameNumber(271);
    base::FrameRange past_by_time;
    past_by_time.start = timeOf(11.5);
    base::FrameRange empty;
    empty.start = frameNumber(125);
    empty.end = timeOf(1.0);
    base::FrameRange before_the_first; // the first frame starts at 0.042
    before_the_first.end = timeOf(0.02);
    const struct {
        base::FrameRange range;
        std::string problem;
    } cases[] = {
        {past, "--start 271 lies past the last frame of video \"" + path + "\""},
        {past_by_time, "--start 11.500 lies past the last frame of video \"" + path + "\""},
        {empty, "--start 125 and --end 1.000 leave no frame of video \"" + path + "\" between them"},
        {before_the_first, "--end 0.020 leaves no frame of video \"" + path + "\" before it"},
    };
    for (const auto& c : cases) {
        io::VideoStream video(path);
        try {
            video.keepRange(c.range);
            ADD_FAILURE() << c.problem;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.problem);
        }
    }
}

// The frames a video source expects, for the progress line, are the range's,
// and its messages name each frame by the video's own number.
TEST(VideoRange, TheSourceCountsAndNamesTheRangesFrames)
{
    const struct {
        std::optional<std::uint64_t> start, end;
        std::size_t expected;
    } cases[] = {{125, 170, 46}, {125, std::nullopt, 146}, {std::nullopt, 30, 30}, {260, 400, 11}};
    for (const auto& c : cases) {
        base::FrameRange range;
        if (c.start)
            range.start = frameNumber(*c.start);
        if (c.end)
            range.end = frameNumber(*c.end);
        const auto source = io::openVideo(ORVANE_SAMPLE_VIDEO, range);
        EXPECT_EQ(source->expectedCount(), c.expected);
        EXPECT_EQ(source->firstFrameNumber(), c.start.value_or(1));
        cv::Mat frame;
        ASSERT_TRUE(source->next(frame));
        EXPECT_EQ(source->frameLabel(), "video frame " + std::to_string(c.start.value_or(1)));
    }
}
