/*
 * Checks the text of scene lists, first the timecodes and then whole rows in CSV and JSON.
 * sceneList looks up the times of a scene's frame numbers, frame n starting at starts[n - 1].
 */
#include <gtest/gtest.h>

#include "scenes/scene_list.h"

TEST(SceneList, TimecodesRoundToTheMillisecond)
{
    // Rounding must come before the split into fields: 59.9996 carries into the minute instead of
    // showing 60 seconds. Hours may outgrow two digits, and a value just below zero shows no sign.
    const std::pair<double, const char*> cases[] = {
        {0.0, "00:00:00.000"},         {0.0004999, "00:00:00.000"}, {0.0005, "00:00:00.001"},
        {4.1291, "00:00:04.129"},      {59.9996, "00:01:00.000"},   {3661.5, "01:01:01.500"},
        {360000.25, "100:00:00.250"},  {-0.0001, "00:00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scenes::timecode(c.first), c.second) << c.first;
}

TEST(SceneList, RowsInCsvAndJsonWithTimesOrWithout)
{
    // Scene 0 holds frames 1 and 2, so it ends where frame 3 starts, at 2.25. Scene 1 holds the
    // last frame and ends at frames.end, 3.0.
    const std::vector<scenes::Scene> scenes = {{0, std::nullopt, 1, 2}, {1, 7, 3, 4}};
    scenes::InputFrames frames;
    frames.count = 4;
    frames.starts = {0.5, 1.0, 2.25, 2.5};
    frames.end = 3.0;
    EXPECT_EQ(scenes::sceneList(scenes, frames, scenes::ListFormat::csv),
              std::string(scenes::scene_list_header) + "\n" +
                  "0,,1,2,2,00:00:00.500,00:00:02.250,0.500,2.250\n"
                  "1,7,3,4,2,00:00:02.250,00:00:03.000,2.250,3.000\n");
    EXPECT_EQ(scenes::sceneList(scenes, frames, scenes::ListFormat::json),
              "[\n"
              "  {\"scene\": 0, \"class\": null, \"first_frame\": 1, \"last_frame\": 2, \"frames\": 2, "
              "\"start_time\": \"00:00:00.500\", \"end_time\": \"00:00:02.250\", \"start_seconds\": 0.500, "
              "\"end_seconds\": 2.250},\n"
              "  {\"scene\": 1, \"class\": 7, \"first_frame\": 3, \"last_frame\": 4, \"frames\": 2, "
              "\"start_time\": \"00:00:02.250\", \"end_time\": \"00:00:03.000\", \"start_seconds\": 2.250, "
              "\"end_seconds\": 3.000}\n"
              "]\n");

    // frames.end is still 3.0, but without start times it must not appear as scene 1's end.
    frames.starts.clear();
    EXPECT_EQ(scenes::sceneList(scenes, frames, scenes::ListFormat::csv),
              std::string(scenes::scene_list_header) + "\n0,,1,2,2,,,,\n1,7,3,4,2,,,,\n");
    EXPECT_NE(scenes::sceneList(scenes, frames, scenes::ListFormat::json)
                  .find("\"start_time\": null, \"end_time\": null, \"start_seconds\": null, "
                        "\"end_seconds\": null}\n]"),
              std::string::npos);
}
