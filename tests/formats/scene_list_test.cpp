/*
 * Checks that scene lists written by formats::sceneListText as CSV or JSON come back equal from
 * formats::readSceneList, and that texts which are no scene list are refused with the place named.
 * The reader is given a path alone, without the format, so it has to tell the two forms apart by
 * itself. ListFile supplies that path and cleans up after the test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <boost/optional/optional_io.hpp>

#include "formats/scene_list.h"

namespace {

// The name has no extension because the same path holds CSV in one round and JSON in the next.
class ListFile {
public:
    ListFile() : path((boost::filesystem::temp_directory_path() /
                       boost::filesystem::unique_path("orvane-scenes-%%%%-%%%%"))
                          .string())
    {
    }
    ~ListFile() { boost::filesystem::remove(path); }
    void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }

    const std::string path;
};

} // namespace

TEST(SceneListFile, BothFormsReadBackWhatWasWritten)
{
    // Times to the millisecond, as the list gives them; and a list without
    // times, whose scenes name their images (in JSON), none for one of them.
    using Images = std::vector<std::string>;
    // First and last frame are both inclusive: 99 to 270 makes 172 frames. In the third list an
    // empty set of images differs from boost::none, and JSON must keep the two apart.
    const std::vector<std::vector<formats::SceneListRow>> lists{
        {},
        {{0, boost::none, 1, 98, 98, 0.0, 4.083, boost::none}, {1, 0, 99, 270, 172, 4.083, 3600.5, boost::none}},
        {{0, boost::none, 1, 2, 2, boost::none, boost::none, Images{}},
         {1, 7, 3, 4, 2, boost::none, boost::none, Images{"out/a \"1\".png", "out/b\\2.png"}}},
    };
    const ListFile file;
    for (const auto format : {formats::SceneListFormat::csv, formats::SceneListFormat::json})
        for (const auto& rows : lists) {
            // As written, and as a program elsewhere may save it again.
            const bool saved_again = rows.size() == 2;
            // A size of two picks the second and third lists, so the byte order mark is tried with
            // both forms; the empty list is read without it.
            file.write((saved_again ? "\xEF\xBB\xBF" : "") + formats::sceneListText(rows, format));
            const auto back = formats::readSceneList(file.path);
            ASSERT_EQ(back.size(), rows.size());
            for (std::size_t k = 0; k < rows.size(); ++k) {
                EXPECT_EQ(back[k].scene, rows[k].scene);
                EXPECT_EQ(back[k].class_id, rows[k].class_id);
                EXPECT_EQ(back[k].first, rows[k].first);
                EXPECT_EQ(back[k].last, rows[k].last);
                EXPECT_EQ(back[k].frames, rows[k].frames);
                EXPECT_EQ(back[k].start, rows[k].start);
                EXPECT_EQ(back[k].end, rows[k].end);
                if (format == formats::SceneListFormat::json) {
                    // Must stop the test on a mismatch, as the next lines dereference both
                    // optionals.
                    ASSERT_EQ(back[k].images.has_value(), rows[k].images.has_value());
                    if (rows[k].images) {
                        EXPECT_EQ(*back[k].images, *rows[k].images);
                    }
                } else
                    EXPECT_FALSE(back[k].images) << "the CSV list has no images";
            }
        }
}

TEST(SceneListFile, WhatIsNoSceneListIsNamedByLineOrScene)
{
    const ListFile file;
    const std::string header = formats::scene_list_header;
    // Nine fields are not enough for a CSV row: both bad rows have nine, one with x for its class,
    // the other with its times partly filled in. JSON has no line to name, so scenes are counted
    // from 1, and the object whose own number is 0 is reported as scene 1.
    const struct {
        std::string text, problem; // after the file's name
    } cases[] = {
        {"Keyframe,Class\n", " does not start with " + header},
        {"\xEF\xBB\xBF" + header + "\r\n0,,1,2,2,,,,\r\n1,x,3,4,2,,,,\r\n", ", line 3: expected the 9 fields the header names"},
        {header + "\n0,,1,2,2,00:00:00.000,,0.000,\n", ", line 2: expected the 9 fields the header names"},
        {"[\n  {\"scene\": 0, \"class\": null}\n]\n", ", scene 1: expected an object of the nine members a scene has"},
    };
    for (const auto& c : cases) {
        file.write(c.text);
        try {
            formats::readSceneList(file.path);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "scene list \"" + file.path + "\"" + c.problem);
        }
    }
}
