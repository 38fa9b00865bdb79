/*
 * Checks, on real files in a folder made anew for each test, that removing registered temporaries
 * deletes what is still registered and spares what was forgotten or is a folder in use.
 * Registrations are objects that can be moved, and the entry must follow the object that now holds
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <boost/filesystem.hpp>

#include "base/temporary_files.h"

namespace fs = boost::filesystem;

namespace {

class TemporaryFilesTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-temporaries-%%%%%%");
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    std::string touch(const std::string& name) const
    {
        const auto path = (folder / name).string();
        // The unnamed stream closes at the end of this statement, so the file is complete on disk
        // before its path is returned.
        std::ofstream(path) << "x";
        return path;
    }
};

} // namespace

TEST_F(TemporaryFilesTest, RegisteredFilesGoThenEmptyFoldersAndNothingForgotten)
{
    fs::create_directories(folder / "made-empty");
    fs::create_directories(folder / "made-full");
    const auto kept_inside = touch("made-full/theirs.txt");
    // The vector relocates its elements as it grows, so this also needs registrations to survive
    // being moved.
    std::vector<base::RegisteredTemporary> registered;
    registered.emplace_back((folder / "made-empty").string(), base::RegisteredTemporary::Kind::folder);
    registered.emplace_back((folder / "made-full").string(), base::RegisteredTemporary::Kind::folder);
    const auto first = touch("first.tmp");
    registered.emplace_back(first);
    const auto renamed = touch("renamed.tmp");
    registered.emplace_back(renamed);
    registered.back().forget();
    // An entry forgotten and used again names only its new file.
    const auto again = touch("again.tmp");
    registered.emplace_back(again);
    // A name longer than any before.
    const auto long_name = touch(std::string(200, 'n') + ".tmp");
    registered.emplace_back(long_name);

    base::removeRegisteredTemporaries();
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(again));
    EXPECT_FALSE(fs::exists(long_name));
    EXPECT_TRUE(fs::exists(renamed)) << "a forgotten file is no longer the program's";
    EXPECT_FALSE(fs::exists(folder / "made-empty"));
    EXPECT_TRUE(fs::exists(kept_inside)) << "a folder goes only when empty";
}

TEST_F(TemporaryFilesTest, AMovedRegistrationIsForgottenOnce)
{
    const auto file = touch("moved.tmp");
    base::RegisteredTemporary moved;
    {
        base::RegisteredTemporary first(file);
        // The emptied object is destroyed at the closing brace. Were its destructor to drop the
        // entry too, the removal below would leave the file behind.
        moved = std::move(first);
    }
    base::removeRegisteredTemporaries();
    EXPECT_FALSE(fs::exists(file)) << "the registration went with the move";
    // The same path is made again, so a registration that outlived forget() would show by deleting
    // it.
    touch("moved.tmp");
    moved.forget();
    base::removeRegisteredTemporaries();
    EXPECT_TRUE(fs::exists(file));
}
