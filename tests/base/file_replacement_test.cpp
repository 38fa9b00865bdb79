/*
 * Tests replacing a file's content through a temporary file, and asking beforehand what would stop
 * that. Both calls answer with a text that is empty on success. The tests look at the content, the
 * rights and the folder listing afterwards, as a temporary left behind shows only in the listing.
 * NamesInTurn scripts the temporary names to force collisions, and ReplacedFile plugs the same
 * calls into the shared obstacle table at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "../support/folder_contents.h"
#include "../support/write_obstacles.h"
#include "base/file_replacement.h"

namespace fs = boost::filesystem;
using testutil::contentOf;
using testutil::folderListing;
using base::replaceFileContent;
using base::replacementObstacle;

namespace {

void write(const fs::path& file, const std::string& content)
{
    // The stream is a temporary object, so the file is flushed and closed when this statement
    // ends.
    std::ofstream(file.string(), std::ios::binary) << content;
}

mode_t modeOf(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    return info.st_mode & 07777;
}

// The rights a plain new file gets, for example 0644 under a umask of 022. The mask can be read
// only by setting it, hence the second call.
mode_t usualMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the names it is told to, the last one again once they run out, and
// notes what it was asked.
struct NamesInTurn {
    std::vector<std::string> names;
    std::vector<std::string> asked;

    base::TemporaryName namer()
    {
        // The function holds a pointer to this object, which has to outlive it.
        return [this](const std::string& file_name) {
            asked.push_back(file_name);
            // With two names, calls 1, 2 and 3 pick indices 0, 1 and 1. `names` must not be empty,
            // or the index would wrap.
            return names[std::min(asked.size(), names.size()) - 1];
        };
    }
};

// Each step replaces the file with a longer content, the first short.
class ReplacedFile : public testutil::OutputWriter {
public:
    std::string open(const fs::path& path) override
    {
        file = path;
        return replacementObstacle(path.string());
    }
    std::string write() override
    {
        ++steps;
        // Step 1 writes 7 bytes, "step 1" and a newline; step 2 writes 7 + 300 = 307. `content` is
        // set before the attempt, so whole() gives the intended content even when the replacement
        // fails.
        content = "step " + std::to_string(steps) + "\n" + std::string(steps > 1 ? 300 : 0, 'x');
        return replaceFileContent(file.string(), content);
    }
    std::string whole() const override { return content; }

private:
    fs::path file;
    std::string content;
    int steps = 0;
};

class FileReplacementTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-replace-%%%%-%%%%");
    // Built from `folder`, so it has to be declared after it.
    fs::path file = folder / "result.csv";

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

} // namespace

TEST_F(FileReplacementTest, TheNewContentTakesTheWholeFile)
{
    struct Case {
        const char* earlier; // nullptr: no file yet
        std::string content;
    };
    // No file, a longer one, an empty one, new content that is empty, and 1 MiB at once. The
    // longer earlier file would show its old tail if it were overwritten without being cut.
    const std::vector<Case> cases = {
        {nullptr, "Keyframe,Class\n3,0\n"},
        {"Keyframe,Class\n3,0\n9,1\n12,0\n", "Keyframe,Class\n3,0\n"},
        {"", "Keyframe,Class\n"},
        {"Keyframe,Class\n3,0\n", ""},
        {nullptr, std::string(1 << 20, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.earlier ? c.earlier : "no earlier file");
        fs::remove(file);
        if (c.earlier)
            write(file, c.earlier);
        EXPECT_EQ(replaceFileContent(file.string(), c.content), "");
        EXPECT_EQ(contentOf(file), c.content);
        // Only the result may be left; a forgotten temporary would be a second entry.
        EXPECT_EQ(folderListing(folder), std::vector<std::string>{"result.csv"});
        // Rights are compared only where no earlier file could have passed on its own.
        if (!c.earlier) {
            EXPECT_EQ(modeOf(file), usualMode());
        }
    }
}

TEST_F(FileReplacementTest, TheOldFileKeepsItsRights)
{
    // 0444 shows that the old file need not be writable, and 0755 has bits that a plain new file
    // would not get.
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        SCOPED_TRACE(mode);
        write(file, "old\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_EQ(replaceFileContent(file.string(), "new\n"), "");
        EXPECT_EQ(contentOf(file), "new\n");
        EXPECT_EQ(modeOf(file), mode);
        // Without this, the 0444 file would stay, and write() could not open it for the next case
        // as an ordinary user.
        fs::remove(file);
    }
}

TEST_F(FileReplacementTest, WhatIsPlantedUnderATemporaryNameIsNotWrittenThrough)
{
    const fs::path taken = folder / "taken.tmp";
    const fs::path victim = folder / "victim";
    struct Case {
        std::string what;
        std::function<void()> plant;
        // Run after the successful replacement and again after the refused one.
        std::function<void()> expectUntouched;
    };
    const std::vector<Case> cases = {
        {"a link to a file",
         [&] {
             write(victim, "victim\n");
             fs::create_symlink(victim, taken);
         },
         [&] {
             EXPECT_EQ(fs::read_symlink(taken), victim);
             EXPECT_EQ(contentOf(victim), "victim\n");
         }},
        {"a link to nothing yet",
         [&] { fs::create_symlink(victim, taken); },
         [&] {
             EXPECT_EQ(fs::read_symlink(taken), victim);
             // Opening the planted link for writing would have created its target, so the target
             // must still be absent.
             EXPECT_FALSE(fs::exists(victim));
         }},
        {"a file", [&] { write(taken, "planted\n"); },
         [&] { EXPECT_EQ(contentOf(taken), "planted\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        write(file, "old\n");
        c.plant();
        // Taken after planting, so the listing includes taken.tmp and also proves later that
        // fresh.tmp is gone.
        const auto before = folderListing(folder);

        // The first name collides with the planted entry, the second is free.
        NamesInTurn names{{"taken.tmp", "fresh.tmp"}, {}};
        EXPECT_EQ(replaceFileContent(file.string(), "new\n", names.namer()), "");
        EXPECT_EQ(contentOf(file), "new\n");
        c.expectUntouched();
        EXPECT_EQ(folderListing(folder), before);
        // Two requests: one for the name that was taken, one for the name that worked. The namer
        // gets the file name without its folder.
        EXPECT_EQ(names.asked, (std::vector<std::string>{"result.csv", "result.csv"}));

        // When no name is free, nothing is written at all.
        NamesInTurn always_taken{{"taken.tmp"}, {}};
        EXPECT_EQ(replaceFileContent(file.string(), "newer\n", always_taken.namer()),
                  "File exists");
        // One collision must not be enough to give up, but the number of attempts is left open.
        EXPECT_GT(always_taken.asked.size(), 1u);
        // Still the content of the first replacement, not "newer".
        EXPECT_EQ(contentOf(file), "new\n");
        c.expectUntouched();
        EXPECT_EQ(folderListing(folder), before);
    }
}

// The table below sees the link stay and the rights kept; the temporary is
// named after the file the link leads to, and lands in its folder.
TEST_F(FileReplacementTest, ALinkedFileIsReplacedInItsOwnFolder)
{
    fs::create_directories(folder / "links");
    fs::create_directories(folder / "files");
    const fs::path real = folder / "files" / "real.csv";
    write(real, "old\n");
    const fs::path link = folder / "links" / "result.csv";
    // A relative target is resolved from the folder of the link, hence the "../".
    fs::create_symlink("../files/real.csv", link);

    NamesInTurn names{{"real.csv.tmp"}, {}};
    EXPECT_EQ(replaceFileContent(link.string(), "new\n", names.namer()), "");
    EXPECT_EQ(fs::read_symlink(link), "../files/real.csv");
    EXPECT_EQ(contentOf(real), "new\n");
    // The namer is asked about the link's target, not about result.csv.
    EXPECT_EQ(names.asked, std::vector<std::string>{"real.csv"});
    EXPECT_EQ(folderListing(folder / "links"), std::vector<std::string>{"result.csv"});
    EXPECT_EQ(folderListing(folder / "files"), std::vector<std::string>{"real.csv"});
}

TEST_F(FileReplacementTest, RandomTemporaryNamesDifferAndShowTheirFile)
{
    const auto first = base::randomTemporaryName("result.csv");
    const auto second = base::randomTemporaryName("result.csv");
    EXPECT_NE(first, second);
    for (const auto& name : {first, second}) {
        // The file name comes first and ".tmp" last; the part between them is what differs.
        EXPECT_EQ(name.rfind("result.csv.", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    }
}

// Besides the table's obstacles: a read-only file is no obstacle, as only
// its folder is written to, and an empty name is none the system can write.
TEST_F(FileReplacementTest, AnObstacleIsOnlyWhatStopsTheWrite)
{
    const fs::path earlier = folder / "earlier.csv";
    write(earlier, "earlier\n");
    ASSERT_EQ(::chmod(earlier.c_str(), 0444), 0);
    // A time far in the past, so that a mere check that rewrote the file would show as a newer
    // time.
    fs::last_write_time(earlier, 1000000);

    EXPECT_EQ(replacementObstacle(earlier.string()), "");
    EXPECT_EQ(replacementObstacle(""), "No such file or directory");
    // Asking about an obstacle must not leave a trial file behind.
    EXPECT_EQ(folderListing(folder), std::vector<std::string>{"earlier.csv"});
    EXPECT_EQ(contentOf(earlier), "earlier\n");
    EXPECT_EQ(fs::last_write_time(earlier), 1000000);
}

namespace testutil {

TEST_P(WriteObstacleTest, MeetsTheObstacle)
{
    // Each test makes its own writer, so the step count and content of one case do not carry over
    // to the next.
    const auto writer = GetParam().writer.make();
    meetObstacle(*writer, GetParam().obstacle, folder);
}

INSTANTIATE_TEST_SUITE_P(FileReplacement, WriteObstacleTest,
                         testing::ValuesIn(writeCases({{"replaceFileContent",
                                                        [] { return std::make_unique<ReplacedFile>(); }}})),
                         writeCaseName);

} // namespace testutil
