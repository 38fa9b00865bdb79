/*
 * Supplies the report tests with a made-up trace, a substring count and the scene rows that a run
 * of the list command prints.
 */
#include "report_pages.h"

#include <gtest/gtest.h>

#include "scene_videos.h"

namespace e2e {

std::string writeSampleTrace(const TempDir& dir)
{
    std::string text = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n";
    for (int frame = 1; frame <= 270; ++frame) {
        const bool keyframe = frame == 99 || frame == 155 || frame == 201 || frame == 226;
        // Frame 8 gives "8,1,10,3,1,1,5,0", while frame 99 scores 40 and ends in 1.
        text += std::to_string(frame) + "," + (keyframe ? "40" : std::to_string(frame % 7)) + ",10,3,1,1,5," +
                (keyframe ? "1" : "0") + "\n";
    }
    return dir.write("trace.csv", text);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Resuming after the whole match counts no overlaps, and needs a part that is not empty.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::vector<std::string>> listedScenes(const std::string& result, const std::string& input)
{
    const auto run = runScenes({"list", result, input});
    EXPECT_EQ(run.status, 0) << run.out;
    auto rows = csvRows(run.out);
    // A run that printed nothing has no header to erase.
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

} // namespace e2e
