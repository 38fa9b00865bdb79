// A video with damaged frames runs on, and the run says in its own words
// what the damage cost; FFmpeg's own lines about it reach no terminal.
#include <gtest/gtest.h>

#include <fstream>

#include "scene_videos.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;

// The sample clip with a stretch of bytes overwritten inside the first
// frame from each of `from` (numbered from 1 as stored) that holds enough
// data (the clip's packed B-frames leave 7-byte placeholders between).
// The frames damaged.
std::vector<std::size_t> damageSample(const std::string& path, const std::vector<std::size_t>& from)
{
    std::string bytes = e2e::readFile(e2e::sampleVideo().path);
    const auto packets = e2e::probePackets(e2e::sampleVideo().path);
    std::vector<std::size_t> damaged;
    for (std::size_t frame : from) {
        while (frame < packets.size() && packets[frame - 1].size < 1000)
            ++frame;
        const auto& packet = packets.at(frame - 1);
        bytes.replace(packet.position + packet.size / 3, 200, std::string(200, 'Z'));
        damaged.push_back(frame);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return damaged;
}

} // namespace

TEST(DamagedVideo, TheRunSaysWhatTheDamageCostInItsOwnWords)
{
    if (!e2e::haveFfprobe())
        GTEST_SKIP() << "no ffprobe";
    e2e::TempDir dir;
    const std::string video = dir.file("damaged.avi");
    const auto damaged = damageSample(video, {121, 161});
    const std::string damage = "Warning: video \"" + video + "\" is damaged: ";

    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    const auto run = e2e::runOrvane(
        {"-p", examples + "/feature-classes.xml", "-s", examples + "/feature-classes.json", "-i", video}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const auto out = e2e::lines(run.out);
    ASSERT_EQ(out.size(), 2u) << run.out;
    // The first frame named is the first damaged one, or one shown soon
    // after it that is built on it.
    const std::string decoded_with_errors = " decoded with errors, their damaged parts filled in from around them";
    EXPECT_EQ(out[0].rfind(damage, 0), 0u) << out[0];
    EXPECT_NE(out[0].find(decoded_with_errors + " (frame"), std::string::npos) << out[0];
    const auto first_named = out[0].find(" (frame");
    ASSERT_NE(first_named, std::string::npos);
    const std::size_t first = std::stoul(out[0].substr(out[0].find(' ', first_named + 2) + 1));
    EXPECT_GE(first, damaged[0]);
    EXPECT_LE(first, damaged[0] + 3);
    EXPECT_EQ(out[1].rfind("fps: ", 0), 0u);

    // orvane-extract-frames says so too (of the frames its decoder threads,
    // as many as the machine has, make of the damage).
    options.program = ORVANE_EXTRACT_FRAMES_BINARY;
    const auto extract = e2e::runOrvane({video, dir.file("frames")}, options);
    EXPECT_EQ(extract.status, 0);
    EXPECT_EQ(extract.err, "");
    const auto extract_out = e2e::lines(extract.out);
    ASSERT_EQ(extract_out.size(), 2u) << extract.out;
    EXPECT_EQ(extract_out[0].rfind(damage, 0), 0u) << extract_out[0];
    EXPECT_NE(extract_out[0].find(decoded_with_errors), std::string::npos) << extract_out[0];
    EXPECT_EQ(extract_out[1], std::to_string(e2e::folderNames(dir.file("frames")).size()) + " frames written to " +
                                  dir.file("frames"));
}
