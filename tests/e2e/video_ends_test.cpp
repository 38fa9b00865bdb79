// A video is said to be cut short only when the file stops before its data
// does: not when its container lists frames that hold no picture.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "scene_videos.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;

e2e::RunResult runExample(const e2e::TempDir& dir, const std::string& input)
{
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    return e2e::runOrvane({"-p", examples + "/feature-classes.xml", "-s", examples + "/feature-classes.json", "-i",
                           input},
                          options);
}

// The line of a run's output that starts with `start`, or an empty one.
std::string lineStarting(const std::string& out, const std::string& start)
{
    for (const auto& line : e2e::lines(out))
        if (line.rfind(start, 0) == 0)
            return line;
    return {};
}

} // namespace

// An AVI file written at 60 frames a second from the sample's 24 lists 676
// frames, 406 of them empty entries for frames shown again: its 270
// pictures are the whole video, and the sample's result.
TEST(VideoEnds, EmptyIndexEntriesOfDroppedFramesAreNoCut)
{
    const std::string padded = ORVANE_TEST_VIDEOS "/dropped-frames.avi";
    if (!boost::filesystem::exists(padded))
        GTEST_SKIP() << padded << " was not made (no ffmpeg)";
    e2e::TempDir dir;
    const auto run = runExample(dir, padded);
    EXPECT_EQ(run.status, 0) << run.out;
    const auto out = e2e::lines(run.out);
    ASSERT_EQ(out.size(), 1u) << run.out;
    EXPECT_EQ(out[0].rfind("fps: ", 0), 0u);
    EXPECT_EQ(e2e::readFile(dir.file("feature-classes.csv")), e2e::readFile(e2e::sample_result));

    e2e::RunOptions options;
    options.program = ORVANE_EXTRACT_FRAMES_BINARY;
    const auto extract = e2e::runOrvane({padded, dir.file("frames")}, options);
    EXPECT_EQ(extract.status, 0);
    EXPECT_EQ(extract.out, "270 frames written to " + dir.file("frames") + "\n");
}

// An MP4 file whose index comes first, cut where a frame's data starts
// (every frame before it whole) and inside a frame's data: each says how
// it stops.
TEST(VideoEnds, ACutFileSaysWhereItStops)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "no ffmpeg";
    e2e::TempDir dir;
    const std::string indexed_first = dir.file("indexed-first.mp4");
    e2e::RunOptions ffmpeg;
    ffmpeg.program = ORVANE_FFMPEG;
    ASSERT_EQ(e2e::runOrvane({"-v", "error", "-i", ORVANE_TEST_VIDEOS "/h264.mp4", "-c", "copy", "-movflags",
                              "+faststart", indexed_first},
                             ffmpeg)
                  .status,
              0);
    const auto packets = e2e::probePackets(indexed_first);
    ASSERT_EQ(packets.size(), 270u);
    const std::string whole = e2e::readFile(indexed_first);
    const std::size_t cut_frame = 100;
    const std::size_t frame_start = packets[cut_frame - 1].position;

    const std::string at_frame = dir.write("at-frame.mp4", whole.substr(0, frame_start));
    const auto stopped_between = runExample(dir, at_frame);
    EXPECT_EQ(stopped_between.status, 0) << stopped_between.out;
    ASSERT_EQ(e2e::lines(stopped_between.out).size(), 2u) << stopped_between.out;
    EXPECT_EQ(e2e::lines(stopped_between.out).front(),
              "Warning: video \"" + at_frame + "\" ended after " + std::to_string(cut_frame - 1) +
                  " of the 270 frames its container lists: the file stops where the rest of its frames "
                  "should follow, so it was cut short");

    const std::string inside =
        dir.write("inside.mp4", whole.substr(0, frame_start + packets[cut_frame - 1].size / 2));
    const auto stopped_inside = runExample(dir, inside);
    EXPECT_EQ(stopped_inside.status, 0) << stopped_inside.out;
    // The frames before the one cut in two all decode. Whether the decoder
    // reports the cut one as failed or drops it in silence depends on how
    // many threads it decodes on (on two CPUs it says nothing); where it
    // reports it, that one frame is named.
    const std::string damaged = lineStarting(stopped_inside.out, "Warning: video \"" + inside + "\" is damaged");
    if (!damaged.empty()) {
        EXPECT_EQ(damaged, "Warning: video \"" + inside + "\" is damaged: 1 frame could not be decoded and was left out");
    }
    const std::string warning = lineStarting(stopped_inside.out, "Warning: video \"" + inside + "\" ended after ");
    EXPECT_EQ(warning, "Warning: video \"" + inside + "\" ended after " + std::to_string(cut_frame - 1) +
                           " of the 270 frames its container lists: the file stops in the middle of its data, so "
                           "it was cut short");
}
