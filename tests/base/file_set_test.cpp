/*
 * Tests a set of output files that get their final names together at commit. stage() hands out a
 * path to fill and write() fills one itself; replaceEarlier() adds files that go at commit. The
 * tests compare the folder's names and contents before and after, also for a set that is dropped
 * and a commit that fails half-way. The last two cover the temporary names, which tell a later run
 * which leftovers are its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "base/file_set.h"

namespace fs = boost::filesystem;

namespace {

class FileSetTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-file-set-%%%%%%");
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    std::string file(const std::string& name) const { return (folder / name).string(); }
    // Sorted, because a directory iterator promises no order and the tests compare whole lists.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // A file that cannot be opened reads as empty text, so the tests check names() as well where a
    // file must exist.
    static std::string content(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

} // namespace

TEST_F(FileSetTest, FilesGetTheirNamesOnlyOnCommit)
{
    // The unnamed stream closes at the end of the statement, so the content is in the file before
    // the set looks at it.
    std::ofstream(file("b.txt")) << "older";
    base::FileSet staged;
    staged.write(file("a.txt"), "first");
    const std::string other = staged.stage(file("b.txt"));
    std::ofstream(other) << "second";
    // Hidden temporary names beside the final ones; the older file stays.
    ASSERT_EQ(names().size(), 3u);
    // A dot sorts before letters, so the two temporaries come first and the older b.txt is at
    // index 2.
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
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FileSetTest, ASetDroppedBeforeCommitLeavesNothing)
{
    {
        // The inner block ends the set's life without a commit, which is what triggers the
        // cleanup.
        base::FileSet staged;
        staged.write(file("a.txt"), "never");
        staged.stage(file("b.txt"));
    }
    EXPECT_TRUE(names().empty());
}

TEST_F(FileSetTest, AFolderUnderTheFinalNameOrNoFolderIsAnOutputProblem)
{
    fs::create_directories(folder / "taken");
    base::FileSet staged;
    // One fails because a folder has the final name, the other because the folder to write in does
    // not exist.
    EXPECT_THROW(staged.write(file("taken"), "x"), base::OutputProblem);
    EXPECT_THROW(staged.stage(file("missing/a.txt")), base::OutputProblem);
    // Neither refusal may leave a temporary behind.
    EXPECT_EQ(names(), std::vector<std::string>{"taken"});
}

TEST_F(FileSetTest, ALinkIsFollowedAndAPipeWrittenInPlace)
{
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream((elsewhere / "real.txt").string()) << "older";
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so kept rights
    // can be told from fresh ones.
    ASSERT_EQ(::chmod((elsewhere / "real.txt").c_str(), 0640), 0);
    fs::create_symlink("elsewhere/real.txt", folder / "link.txt");
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    // Opening a pipe for writing waits for a reader, so the reader comes first. O_NONBLOCK lets
    // its own open return without a writer.
    const int reader = ::open(file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    base::FileSet set;
    set.write(file("link.txt"), "through the link");
    std::ofstream(set.stage(file("pipe"))) << "into the pipe";
    set.commit();

    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(content((elsewhere / "real.txt").string()), "through the link");
    struct stat status {};
    ASSERT_EQ(::stat((elsewhere / "real.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the replaced file keeps its rights";
    // The zeros end the string after the 13 bytes of "into the pipe", as read() adds no
    // terminator.
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 13);
    EXPECT_EQ(std::string(got), "into the pipe");
    ::close(reader);
    // is_other is true for what exists but is no regular file, folder or link. A rename over the
    // pipe would have made it a regular file.
    EXPECT_TRUE(fs::is_other(folder / "pipe")) << "the pipe is still a pipe";
    EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere", "link.txt", "pipe"}));
}

TEST_F(FileSetTest, TheEarlierRunsFilesOfTheSameNamingGoAtCommitAndNoOthers)
{
    for (const char* name : {"clip-1.mp4", "clip-2.mp4", "clip-3.mp4", "notes.txt"})
        std::ofstream(file(name)) << "earlier";
    // The name fits the pattern, but this is a folder, so it must be neither listed nor removed.
    fs::create_directories(folder / "clip-4.mp4");
    const auto ours = [](const std::string& name) { return name.rfind("clip-", 0) == 0; };
    const auto earlier = base::filesNamedLike(folder.string(), ours);
    EXPECT_EQ(earlier, (std::vector<std::string>{file("clip-1.mp4"), file("clip-2.mp4"), file("clip-3.mp4")}))
        << "a folder is never taken for a file";

    base::FileSet set;
    set.write(file("clip-1.mp4"), "new 1");
    set.write(file("clip-2.mp4"), "new 2");
    // The list also holds clip-1 and clip-2, which this set writes anew. Those must survive with
    // their new content, and only clip-3 goes.
    set.replaceEarlier(earlier);
    EXPECT_EQ(content(file("clip-3.mp4")), "earlier") << "nothing goes before the commit";
    set.commit();
    EXPECT_EQ(names(), (std::vector<std::string>{"clip-1.mp4", "clip-2.mp4", "clip-4.mp4", "notes.txt"}));
    EXPECT_EQ(content(file("clip-1.mp4")), "new 1");
    EXPECT_EQ(content(file("notes.txt")), "earlier");
}

TEST_F(FileSetTest, ARenameFailingPartWayLeavesWhatTheHeaderSays)
{
    for (const char* name : {"a", "b", "c", "old"})
        std::ofstream(file(name)) << "earlier";
    base::FileSet set;
    for (const char* name : {"a", "b", "c"})
        set.write(file(name), std::string("new ") + name);
    set.replaceEarlier({file("old")});
    // A folder changed under the run: b's final name is now a folder.
    fs::remove(file("b"));
    // rename() cannot put a file over a folder. "a" comes before it and "c" after it, so the test
    // sees both sides of the failure.
    fs::create_directories(folder / "b" / "inside");
    try {
        set.commit();
        // Records a failure if commit() did not throw; without it the test could pass this block
        // unnoticed.
        ADD_FAILURE() << "the commit went through";
    } catch (const base::OutputProblem& problem) {
        // One of three: only "a" had been renamed when "b" failed.
        EXPECT_EQ(std::string(problem.what()),
                  "cannot write \"" + file("b") + "\": Is a directory (1 of 3 files were already in place)");
    }
    EXPECT_EQ(content(file("a")), "new a") << "the files before it have their new content";
    EXPECT_EQ(content(file("c")), "earlier") << "the ones after it are as they were";
    EXPECT_EQ(content(file("old")), "earlier") << "no earlier file is removed";
    // "b" is the folder here. "old" stays because removing earlier files has to wait until the
    // renames have succeeded.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "old"})) << "no temporary is left";
}

TEST_F(FileSetTest, OnlyTheProgramsOwnLeftoverTemporariesAreRemoved)
{
    const std::vector<std::string> present = {
        ".clip-1.mp4.orvane-Ab12Cd", // a set's temporary for one of ours
        ".clip-2.mp4.orvane-3f9a0c",
        ".notes.txt.orvane-abcdef",  // a set's temporary, not of our naming
        ".clip-1.mp4.backup",        // the user's own hidden file
        "clip-1.mp4",
    };
    for (const auto& name : present)
        std::ofstream(file(name)) << "x";
    // The function is given the final name inside the temporary one: "clip-1.mp4" for the first
    // entry, "notes.txt" for the third. That is why the third stays although it carries the
    // marker.
    base::removeLeftoverTemporaries(folder.string(),
                                    [](const std::string& name) { return name.rfind("clip-", 0) == 0; });
    EXPECT_EQ(names(),
              (std::vector<std::string>{".clip-1.mp4.backup", ".notes.txt.orvane-abcdef", "clip-1.mp4"}));
}

TEST(TemporaryNames, NameTheirFinalFileAndNothingElseDoes)
{
    const std::string made = base::temporaryNameFor("scene-001.mp4");
    EXPECT_EQ(base::finalNameOfTemporary(made), "scene-001.mp4") << made;
    // Two temporaries for the same final name must differ, or two runs could collide.
    EXPECT_NE(made, base::temporaryNameFor("scene-001.mp4"));
    // The right side is the final name, or empty text when the left side is no temporary of a set.
    // Taking the leading dot and ".orvane-aB3dE9" off the first entry leaves "frame_00001.png"; in
    // the last entry nothing would be left, so it does not count as one.
    const std::pair<const char*, const char*> cases[] = {
        {".frame_00001.png.orvane-aB3dE9", "frame_00001.png"},
        {"frame_00001.png.orvane-aB3dE9", ""},  // not hidden
        {".frame_00001.png.aB3dE9", ""},        // not marked as ours
        {".frame_00001.png.orvane-aB3d-9", ""}, // not letters and digits
        {".frame_00001.png.orvane-aB3dE", ""},  // too short a random part
        {".x.orvane-aB3dE9", "x"},
        {"..orvane-aB3dE9", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::finalNameOfTemporary(c.first), c.second) << c.first;
}
