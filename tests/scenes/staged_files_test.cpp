/*
 * Checks that output files reach their final names as a set. write and stage put each file under a
 * hidden temporary name in the final folder, and commit gives them their real names, replacing
 * older files. A set destroyed without commit removes its temporaries.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "scenes/staged_files.h"

namespace fs = boost::filesystem;

namespace {

class StagedFilesTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-staged-%%%%%%");
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    std::string file(const std::string& name) const { return (folder / name).string(); }
    // Sorted, since a directory iterator gives entries in no particular order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    static std::string content(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST_F(StagedFilesTest, FilesGetTheirNamesOnlyOnCommit)
{
    std::ofstream(file("b.txt")) << "older";
    scenes::StagedFiles staged;
    staged.write(file("a.txt"), "first");
    const std::string other = staged.stage(file("b.txt"));
    // stage returns the temporary path for the caller to fill. The unnamed stream closes at the
    // end of this statement, so the text is on file before commit.
    std::ofstream(other) << "second";
    // Hidden temporary names beside the final ones; the older file stays.
    ASSERT_EQ(names().size(), 3u);
    // rfind with position 0 tests for a prefix, as the rest of the name varies.
    EXPECT_EQ(names()[0].rfind(".a.txt.", 0), 0u);
    EXPECT_EQ(names()[1].rfind(".b.txt.", 0), 0u);
    EXPECT_EQ(content(file("b.txt")), "older");

    staged.commit();
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(content(file("a.txt")), "first");
    EXPECT_EQ(content(file("b.txt")), "second");
    // The rights of any new file, not mkstemp's owner-only ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(file("a.txt").c_str(), &status), 0);
    // A umask of 022, for example, makes this 0644. The mask can only be read by setting it, so it
    // is put back at once.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(StagedFilesTest, ASetDroppedBeforeCommitLeavesNothing)
{
    {
        scenes::StagedFiles staged;
        staged.write(file("a.txt"), "never");
        staged.stage(file("b.txt"));
    }
    EXPECT_TRUE(names().empty());
}

TEST_F(StagedFilesTest, AFolderUnderTheFinalNameOrNoFolderIsAnOutputProblem)
{
    fs::create_directories(folder / "taken");
    scenes::StagedFiles staged;
    EXPECT_THROW(staged.write(file("taken"), "x"), scenes::OutputProblem);
    EXPECT_THROW(staged.stage(file("missing/a.txt")), scenes::OutputProblem);
    // staged is still alive here, so the refused calls themselves must have left no temporary
    // behind.
    EXPECT_EQ(names(), std::vector<std::string>{"taken"});
}
