/*
 * Checks the stage that writes the tag list as a CSV file: first the text alone, then the settings
 * keys, then whole frames against a real folder. The fixture keeps one tray for a test, and frame
 * fills it, executes the stage and returns what was printed. Writes happen on another thread, so a
 * test has to go through frame or ask failedOutputs before it reads a file that was just written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>

#include "../support/stage_fixture.h"
#include "../support/folder_contents.h"
#include "../support/output_folder.h"
#include "../support/setting_failure.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"
#include "vision/write_tags_stage.h"

namespace fs = boost::filesystem;
using testutil::contentOf;
using testutil::folderListing;
using vision::Tag;
using vision::TagList;

namespace {

// Each pair is a keyframe and a class id, so {12, 0} is class 0 at keyframe 12. The other members
// of Tag stay as they are made, since the file has columns for these two only.
TagList tagsOf(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& rows)
{
    TagList tags;
    for (const auto& row : rows) {
        Tag tag;
        tag.keyframe = row.first;
        tag.class_id = row.second;
        tags.push_back(tag);
    }
    return tags;
}

class WriteTagsStageTest : public testutil::OutputFolderTest {
protected:
    fs::path csv = folder / "classes.csv";
    // GoogleTest makes a new fixture object for each test, so every test starts with an empty
    // tray; within a test, slots keep their values from one frame to the next.
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();

    // The path is pasted into the JSON unescaped, so it must not contain a quote or a backslash.
    std::shared_ptr<vision::WriteTagsStage> stageWriting(const fs::path& file)
    {
        return testutil::makeStage<vision::WriteTagsStage>(
            "WriteTagsStage", R"({"WriteTagsStage": {"input_tags": "classes", "filename": ")" +
                                  file.string() + R"(", "input_keyframe": "cut"}})");
    }

    // One frame with this list in the tray; returns what the stage printed.
    std::string frame(vision::WriteTagsStage& stage, const TagList& tags, bool keyframe)
    {
        tray->put("classes", std::make_shared<TagList>(tags));
        tray->put("cut", keyframe);
        // Capturing starts before execute and ends after the wait, so an error that shows up only
        // once the write has run still counts to this frame.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(stage.execute(tray));
        pipeline::awaitOutputWrites(); // the write runs on a thread of its own
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST(TagsCsv, IsTheHeaderThenOnePlainDecimalLinePerTag)
{
    struct Case {
        TagList tags;
        std::string text;
    };
    // An empty list still gives the header. 1000000 must come out without digit grouping or an
    // exponent, and 18446744073709551615, the largest 64-bit unsigned value, would turn negative
    // if it passed through a signed type.
    const std::vector<Case> cases = {
        {{}, "Keyframe,Class\n"},
        {tagsOf({{12, 0}, {40, 1}, {71, 0}}), "Keyframe,Class\n12,0\n40,1\n71,0\n"},
        {tagsOf({{1000000, 12345}}), "Keyframe,Class\n1000000,12345\n"},
        {tagsOf({{18446744073709551615u, 0}}), "Keyframe,Class\n18446744073709551615,0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vision::tagsCsv(c.tags), c.text);
}

// The keys are read in order: the tags' slot, the file, the flag's slot.
TEST_F(WriteTagsStageTest, ItsKeysAreReadInTheirOrder)
{
    const std::string file = R"("filename": ")" + csv.string() + R"(")";
    // Where several keys are missing, the one read first is named: with only input_keyframe given,
    // input_tags is reported and not filename. An empty failure means that the stage could be
    // built.
    const struct {
        std::string members;
        std::string failure;
    } cases[] = {
        {"", "missing input_tags"},
        {R"("input_keyframe": "cut")", "missing input_tags"},
        {R"("input_tags": "classes")", "missing filename"},
        {R"("input_tags": "classes", "input_keyframe": "cut")", "missing filename"},
        {R"("input_tags": "classes", )" + file, "missing input_keyframe"},
        {R"("input_tags": "classes", "input_keyframe": "cut", )" + file, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testutil::failingSetting<vision::WriteTagsStage>(
                      "WriteTagsStage", R"({"WriteTagsStage": {)" + c.members + "}}"),
                  c.failure)
            << c.members;
}

TEST_F(WriteTagsStageTest, EveryKeyframeRewritesTheWholeFile)
{
    auto stage = stageWriting(csv);
    // An empty list is still a list: the keyframe creates the file with its header alone.
    EXPECT_EQ(frame(*stage, {}, true), "");
    EXPECT_EQ(contentOf(csv), "Keyframe,Class\n");

    frame(*stage, tagsOf({{3, 0}, {9, 1}}), true);
    EXPECT_EQ(contentOf(csv), "Keyframe,Class\n3,0\n9,1\n");
    // A shorter list is no append and leaves nothing of the longer one.
    frame(*stage, tagsOf({{5, 0}}), true);
    EXPECT_EQ(contentOf(csv), "Keyframe,Class\n5,0\n");
    // The listing also shows that rewriting leaves no second file beside the result.
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"classes.csv"});
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

// Keyframes in quick succession hand over writes that take turns: however
// the writer thread keeps up, the file ends with the last list, and the
// output status knows how the last write went once it is asked.
TEST_F(WriteTagsStageTest, WritesInQuickSuccessionEndWithTheLastList)
{
    auto stage = stageWriting(csv);
    TagList tags;
    // Calls execute directly because frame would wait for each write and keep them from piling up.
    // Every list differs, so a stale file would show; the last one, for k = 20, is 20,0 and 120,2.
    for (std::uint64_t k = 1; k <= 20; ++k) {
        tags = tagsOf({{k, 0}, {k + 100, k % 3}});
        tray->put("classes", std::make_shared<TagList>(tags));
        tray->put("cut", true);
        EXPECT_TRUE(stage->execute(tray));
    }
    EXPECT_TRUE(pipeline::failedOutputs().empty());
    EXPECT_EQ(contentOf(csv), vision::tagsCsv(tags));
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"classes.csv"});
}

TEST_F(WriteTagsStageTest, FramesThatAreNoKeyframesLeaveTheFileAlone)
{
    auto stage = stageWriting(csv);
    frame(*stage, tagsOf({{1, 0}}), false);
    EXPECT_FALSE(fs::exists(csv));

    std::ofstream(csv.string()) << "earlier result\n";
    // A time far in the past reveals any rewrite, even one with the same content. It is set after
    // the temporary stream above has closed, as the stream's own write would change it again.
    fs::last_write_time(csv, 1000000);
    frame(*stage, tagsOf({{1, 0}}), false);
    // A tray without the flag counts as no keyframe, and the stage still completes.
    auto no_flag = std::make_shared<pipeline::Tray>();
    no_flag->put("classes", std::make_shared<TagList>(tagsOf({{1, 0}})));
    EXPECT_TRUE(stage->execute(no_flag));
    EXPECT_EQ(contentOf(csv), "earlier result\n");
    EXPECT_EQ(fs::last_write_time(csv), 1000000);
}

TEST_F(WriteTagsStageTest, WithoutATagListNothingIsWrittenEvenOnAKeyframe)
{
    auto stage = stageWriting(csv);
    tray->put("cut", true);
    // The tag list is required, unlike the flag: without it execute returns false.
    EXPECT_FALSE(stage->execute(tray));
    EXPECT_FALSE(fs::exists(csv));
}

TEST_F(WriteTagsStageTest, AFlagOfAnotherTypeFailsEvenWithoutATagList)
{
    auto stage = stageWriting(csv);
    // No tag list is put, so a stage that looked for the list first would return false here
    // instead of throwing.
    tray->put("cut", std::string("yes"));
    testing::internal::CaptureStdout();
    // What is thrown is a plain std::string, which a handler for std::exception does not catch.
    EXPECT_THROW(stage->execute(tray), std::string);
    testing::internal::GetCapturedStdout();
}

TEST_F(WriteTagsStageTest, AFailedWriteIsReportedAtEachKeyframeAndRetried)
{
    // The folder is there when the stage is built and gone by the keyframes.
    const fs::path missing = folder / "later" / "classes.csv";
    fs::create_directories(missing.parent_path());
    auto stage = stageWriting(missing);
    // remove takes away only an empty folder, which works because building the stage has written
    // nothing into it.
    fs::remove(missing.parent_path());
    const std::string line =
        "Error: cannot write \"" + missing.string() + "\": No such file or directory\n";
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}}), true), line);
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}}), false), "");
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}, {6, 1}}), true), line);
    // Two failed keyframes leave a single entry for the file, and the next write that succeeds
    // clears it.
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{missing.string()});

    fs::create_directories(missing.parent_path());
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}, {6, 1}, {9, 0}}), true), "");
    EXPECT_EQ(contentOf(missing), "Keyframe,Class\n2,0\n6,1\n9,0\n");
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

TEST_F(WriteTagsStageTest, ARelativeNameIsTakenFromTheWorkingFolder)
{
    const auto previous = fs::current_path();
    // The working folder belongs to the whole process, so it is put back below for the tests that
    // follow. That happens only after frame has waited for the write, while the relative name
    // still leads here.
    fs::current_path(folder);
    auto stage = stageWriting("relative.csv");
    frame(*stage, tagsOf({{1, 0}}), true);
    fs::current_path(previous);
    EXPECT_EQ(contentOf(folder / "relative.csv"), "Keyframe,Class\n1,0\n");
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"relative.csv"});
}

