#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "../support/stage_fixture.h"
#include "../support/folder_contents.h"
#include "../support/output_folder.h"
#include "pipeline/output_status.h"
#include "pipeline/settings.h"
#include "vision/write_tags_stage.h"

namespace fs = boost::filesystem;
using testutil::contentOf;
using testutil::folderListing;
using vision::Tag;
using vision::TagList;

namespace {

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
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();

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
        testing::internal::CaptureStdout();
        EXPECT_TRUE(stage.execute(tray));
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
    const std::vector<Case> cases = {
        {{}, "Keyframe,Class\n"},
        {tagsOf({{12, 0}, {40, 1}, {71, 0}}), "Keyframe,Class\n12,0\n40,1\n71,0\n"},
        {tagsOf({{1000000, 12345}}), "Keyframe,Class\n1000000,12345\n"},
        {tagsOf({{18446744073709551615u, 0}}), "Keyframe,Class\n18446744073709551615,0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vision::tagsCsv(c.tags), c.text);
}

TEST_F(WriteTagsStageTest, EveryKeyframeRewritesTheWholeFile)
{
    auto stage = stageWriting(csv);
    EXPECT_EQ(frame(*stage, {}, true), "");
    EXPECT_EQ(contentOf(csv), "Keyframe,Class\n");

    frame(*stage, tagsOf({{3, 0}, {9, 1}}), true);
    EXPECT_EQ(contentOf(csv), "Keyframe,Class\n3,0\n9,1\n");
    // A shorter list is no append and leaves nothing of the longer one.
    frame(*stage, tagsOf({{5, 0}}), true);
    EXPECT_EQ(contentOf(csv), "Keyframe,Class\n5,0\n");
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"classes.csv"});
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

TEST_F(WriteTagsStageTest, FramesThatAreNoKeyframesLeaveTheFileAlone)
{
    auto stage = stageWriting(csv);
    frame(*stage, tagsOf({{1, 0}}), false);
    EXPECT_FALSE(fs::exists(csv));

    std::ofstream(csv.string()) << "earlier result\n";
    fs::last_write_time(csv, 1000000);
    frame(*stage, tagsOf({{1, 0}}), false);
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
    EXPECT_FALSE(stage->execute(tray));
    EXPECT_FALSE(fs::exists(csv));
}

TEST_F(WriteTagsStageTest, AFlagOfAnotherTypeFailsEvenWithoutATagList)
{
    auto stage = stageWriting(csv);
    tray->put("cut", std::string("yes"));
    testing::internal::CaptureStdout();
    EXPECT_THROW(stage->execute(tray), std::string);
    testing::internal::GetCapturedStdout();
}

TEST_F(WriteTagsStageTest, AFailedWriteIsReportedAtEachKeyframeAndRetried)
{
    // The folder is there when the stage is built and gone by the keyframes.
    const fs::path missing = folder / "later" / "classes.csv";
    fs::create_directories(missing.parent_path());
    auto stage = stageWriting(missing);
    fs::remove(missing.parent_path());
    const std::string line =
        "Error: cannot write \"" + missing.string() + "\": No such file or directory\n";
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}}), true), line);
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}}), false), "");
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}, {6, 1}}), true), line);
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{missing.string()});

    fs::create_directories(missing.parent_path());
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}, {6, 1}, {9, 0}}), true), "");
    EXPECT_EQ(contentOf(missing), "Keyframe,Class\n2,0\n6,1\n9,0\n");
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}

TEST_F(WriteTagsStageTest, AWriteThatBreaksOffKeepsTheOldResultWhole)
{
    auto stage = stageWriting(csv);
    frame(*stage, tagsOf({{2, 0}, {6, 1}}), true);
    const std::string old_result = contentOf(csv);

    // A file size limit makes the next write break off part of the way (the
    // limit leaves room for the captured output).
    TagList longer;
    for (std::uint64_t k = 1; k <= 50; ++k)
        longer.push_back(tagsOf({{10 * k, k % 3}}).front());
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto out = frame(*stage, longer, true);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(out, "Error: cannot write \"" + csv.string() + "\": File too large\n");
    EXPECT_EQ(contentOf(csv), old_result);
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"classes.csv"});
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{csv.string()});
}

TEST_F(WriteTagsStageTest, AFailedReplacementLeavesNoTemporaryFile)
{
    // A folder put where the file should be after the stage was built: the
    // new content is written, but cannot take the folder's place.
    auto stage = stageWriting(csv);
    fs::create_directories(csv / "inside");
    const auto out = frame(*stage, tagsOf({{4, 0}}), true);
    EXPECT_EQ(out.rfind("Error: cannot write \"" + csv.string() + "\": ", 0), 0u) << out;
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"classes.csv"});
    EXPECT_TRUE(fs::is_directory(csv / "inside"));
    EXPECT_EQ(pipeline::failedOutputs(), std::vector<std::string>{csv.string()});
}

TEST_F(WriteTagsStageTest, ALinkStaysALinkAndTheFileKeepsItsRights)
{
    const fs::path real = folder / "real.csv";
    std::ofstream(real.string()) << "old\n";
    fs::permissions(real, fs::owner_read | fs::owner_write);
    fs::create_symlink(real, csv);

    auto stage = stageWriting(csv);
    frame(*stage, tagsOf({{7, 0}}), true);
    EXPECT_TRUE(fs::is_symlink(csv));
    EXPECT_EQ(contentOf(real), "Keyframe,Class\n7,0\n");
    EXPECT_EQ(fs::status(real).permissions(), fs::owner_read | fs::owner_write);
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"classes.csv", "real.csv"}));
}

// A pipe stands for devices too (such as /dev/null, which a test must not
// risk replacing): whatever is neither a file nor a folder.
TEST_F(WriteTagsStageTest, APipeOrDeviceIsWrittenInPlaceNotReplaced)
{
    ASSERT_EQ(mkfifo(csv.c_str(), 0600), 0);
    auto stage = stageWriting(csv);
    // No reader: the write fails at once instead of waiting for one.
    const auto unread = frame(*stage, tagsOf({{2, 0}}), true);
    EXPECT_EQ(unread, "Error: cannot write \"" + csv.string() + "\": No such device or address\n");

    const int reader = open(csv.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(frame(*stage, tagsOf({{2, 0}, {5, 1}}), true), "");
    char got[64];
    const ssize_t length = read(reader, got, sizeof got);
    close(reader);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              "Keyframe,Class\n2,0\n5,1\n");
    EXPECT_EQ(fs::status(csv).type(), fs::fifo_file);
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"classes.csv"});
}

TEST_F(WriteTagsStageTest, ARelativeNameIsTakenFromTheWorkingFolder)
{
    const auto previous = fs::current_path();
    fs::current_path(folder);
    auto stage = stageWriting("relative.csv");
    frame(*stage, tagsOf({{1, 0}}), true);
    fs::current_path(previous);
    EXPECT_EQ(contentOf(folder / "relative.csv"), "Keyframe,Class\n1,0\n");
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"relative.csv"});
}

TEST_F(WriteTagsStageTest, AFileThatCannotBeWrittenIsRefusedBeforeTheFirstFrame)
{
    const auto plain = folder / "plain";
    std::ofstream(plain.string()) << "a file, no folder\n";
    fs::create_directories(folder / "taken.csv");
    struct Case {
        std::string filename;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "the file name is empty"},
        {(folder / "absent" / "classes.csv").string(),
         "cannot write \"" + (folder / "absent" / "classes.csv").string() +
             "\": No such file or directory"},
        {(plain / "classes.csv").string(),
         "cannot write \"" + (plain / "classes.csv").string() + "\": Not a directory"},
        {(folder / "taken.csv").string(),
         "cannot write \"" + (folder / "taken.csv").string() + "\": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        try {
            stageWriting(c.filename);
            ADD_FAILURE() << "the stage was built";
        } catch (const pipeline::UnusableSettingError& error) {
            EXPECT_EQ(error.stage(), "WriteTagsStage");
            EXPECT_EQ(error.key(), "filename");
            EXPECT_EQ(std::string(error.what()), c.reason);
        }
    }
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"plain", "taken.csv"}));
    EXPECT_TRUE(fs::is_empty(folder / "taken.csv"));
}

TEST_F(WriteTagsStageTest, BuildingTheStageCreatesAndChangesNoFile)
{
    const auto earlier = folder / "earlier.csv";
    std::ofstream(earlier.string()) << "earlier result\n";
    fs::last_write_time(earlier, 1000000);
    const auto pipe = folder / "pipe.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& file : {csv, earlier, pipe, fs::path("/dev/null")})
        EXPECT_NO_THROW(stageWriting(file)) << file;
    EXPECT_EQ(folderListing(folder), (std::vector<std::string>{"earlier.csv", "pipe.csv"}));
    EXPECT_EQ(contentOf(earlier), "earlier result\n");
    EXPECT_EQ(fs::last_write_time(earlier), 1000000);
}
