#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "folder_contents.h"

namespace testutil {

// A writer of an output file as the table of obstacles drives it: an
// adapter that writes through the real code, step after step, each step's
// content longer than the file size limit of the full disk below (the first
// step's excepted, which stays well under it).
class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    // Gets ready to write `file`, as a run does before its first frame (a
    // stage is built, a trace made): why it refuses the file, the system's
    // text, or "" when it takes it.
    virtual std::string open(const boost::filesystem::path& file) = 0;

    // Writes the next step: why it failed, the system's text, or "".
    virtual std::string write() = 0;

    // What the file holds when every step so far went through.
    virtual std::string whole() const = 0;
};

// Names a writer for the table and makes a fresh one.
struct WriterMaker {
    std::string name;
    std::function<std::unique_ptr<OutputWriter>()> make;
};

// Something in a writer's way, and how the writer is to meet it.
struct WriteObstacle {
    std::string name; // a test name's part
    // Puts the obstacle into the empty `folder`; returns the file to write.
    std::function<boost::filesystem::path(const boost::filesystem::path& folder)> place;
    // What open() says, or "": nothing is written after a refusal.
    std::string refusal;
    // Whether the writer only opens the file: a device may not be risked.
    bool open_only = false;
    // Whether a first step goes through before the obstacle is spoilt, so
    // that a failure can be seen to keep it.
    bool earlier_write = false;
    // Spoils the way between open() and the next step, or nullptr.
    std::function<void(const boost::filesystem::path& file)> spoil;
    // Why that step fails, or "" when it goes through.
    std::string failure;
    // After a failure: checks that what was in the way was left alone.
    std::function<void(const boost::filesystem::path& file)> expectLeftAlone;
    // After a failure: clears the way again, so that the next step goes
    // through and catches up with the one that failed.
    std::function<void(const boost::filesystem::path& file)> clear;
    // The file's content as it can be read, contentOf by default.
    std::function<std::string(const boost::filesystem::path& file)> read;
    // After the writes: checks what is particular to the obstacle, or nullptr.
    std::function<void(const boost::filesystem::path& file)> expectAfter;
    // Root may write anywhere.
    bool needs_non_root = false;
};

namespace write_obstacles_detail {

inline void write(const boost::filesystem::path& file, const std::string& content)
{
    std::ofstream(file.string(), std::ios::binary) << content;
}

inline mode_t modeOf(const boost::filesystem::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Every name under `folder`, relative to it, folders and the files in them.
inline std::vector<std::string> everythingIn(const boost::filesystem::path& folder)
{
    std::vector<std::string> names;
    if (!boost::filesystem::exists(folder))
        return names;
    for (auto entry = boost::filesystem::recursive_directory_iterator(folder);
         entry != boost::filesystem::recursive_directory_iterator(); ++entry)
        names.push_back(entry->path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file size limit, as a full disk stands, lifted again by lift().
class SizeLimit {
public:
    void set(rlim_t bytes)
    {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        limited = true;
    }
    void lift()
    {
        if (!limited)
            return;
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previous_handler);
        limited = false;
    }
    ~SizeLimit() { lift(); }

private:
    rlimit previous{};
    void (*previous_handler)(int) = SIG_DFL;
    bool limited = false;
};

// The reading end of a pipe, opened once the writer has met none.
struct PipeReader {
    int fd = -1;
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~PipeReader() { close(); }
};

} // namespace write_obstacles_detail

// The obstacles every writer of output files meets alike: a name it cannot
// write refused before the first frame, and what goes wrong later reported
// with the file left whole and written once the way is clear again.
inline std::vector<WriteObstacle> writeObstacles()
{
    namespace fs = boost::filesystem;
    using namespace write_obstacles_detail;
    using Path = const fs::path&;
    std::vector<WriteObstacle> list;
    const auto add = [&list](std::string name, std::function<fs::path(Path)> place) -> WriteObstacle& {
        list.push_back({});
        list.back().name = std::move(name);
        list.back().place = std::move(place);
        return list.back();
    };
    const auto refused = [&add](std::string name, std::function<fs::path(Path)> place, std::string reason) {
        add(std::move(name), std::move(place)).refusal = std::move(reason);
    };
    const auto out_in = [](Path folder) { return folder / "out.csv"; };

    add("NoFileYet", out_in);
    add("ALongerEarlierFile", [](Path folder) {
        write(folder / "out.csv", std::string(2000, 'e') + "\n");
        return folder / "out.csv";
    });
    // The link stays, and the file it leads to keeps its rights.
    add("ALinkToAFile", [](Path folder) {
        fs::create_directories(folder / "files");
        write(folder / "files" / "real.csv", "old\n");
        EXPECT_EQ(::chmod((folder / "files" / "real.csv").c_str(), 0640), 0);
        fs::create_symlink("files/real.csv", folder / "out.csv");
        return folder / "out.csv";
    }).expectAfter = [](Path file) {
        EXPECT_EQ(fs::read_symlink(file), "files/real.csv");
        EXPECT_EQ(modeOf(file.parent_path() / "files" / "real.csv"), 0640u);
    };
    // Opened only: a device such as /dev/null is not to be risked.
    add("ADevice", [](Path) { return fs::path("/dev/null"); }).open_only = true;

    refused("AMissingFolder", [](Path folder) { return folder / "absent" / "out.csv"; },
            "No such file or directory");
    refused("AFileAsFolder", [](Path folder) {
        write(folder / "plain", "a file, no folder\n");
        return folder / "plain" / "out.csv";
    }, "Not a directory");
    refused("AFolderInItsPlace", [](Path folder) {
        fs::create_directories(folder / "out.csv" / "inside");
        return folder / "out.csv";
    }, "Is a directory");
    refused("ALinkToAFolder", [](Path folder) {
        fs::create_directories(folder / "taken");
        fs::create_symlink("taken", folder / "out.csv");
        return folder / "out.csv";
    }, "Is a directory");
    refused("AReadOnlyFolder", [](Path folder) {
        fs::create_directories(folder / "locked");
        EXPECT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
        return folder / "locked" / "out.csv";
    }, "Permission denied");
    list.back().needs_non_root = true;

    auto& gone = add("TheFolderGoneLater", [](Path folder) {
        fs::create_directories(folder / "later");
        return folder / "later" / "out.csv";
    });
    gone.spoil = [](Path file) { fs::remove_all(file.parent_path()); };
    gone.failure = "No such file or directory";
    gone.clear = [](Path file) { fs::create_directories(file.parent_path()); };

    // The content is written, but cannot take the folder's place.
    auto& taken = add("AFolderPutInItsPlaceLater", out_in);
    taken.spoil = [](Path file) { fs::create_directories(file / "inside"); };
    taken.failure = "Is a directory";
    taken.expectLeftAlone = [](Path file) {
        EXPECT_EQ(folderListing(file), std::vector<std::string>{"inside"});
    };
    taken.clear = [](Path file) { fs::remove_all(file); };

    // A file size limit breaks the write off part of the way, as a full disk
    // does; it leaves room for the writer's output, captured to a file too.
    auto limit = std::make_shared<SizeLimit>();
    auto& full = add("AFullDisk", out_in);
    full.earlier_write = true;
    full.spoil = [limit](Path) { limit->set(200); };
    full.failure = "File too large";
    full.clear = [limit](Path) { limit->lift(); };

    // A pipe without a reader fails at once instead of holding the run, and
    // is written in place once it has one.
    auto reader = std::make_shared<PipeReader>();
    auto& pipe = add("APipeWithoutAReader", [](Path folder) {
        EXPECT_EQ(::mkfifo((folder / "out.csv").c_str(), 0600), 0);
        return folder / "out.csv";
    });
    pipe.spoil = [](Path) {};
    pipe.failure = "No such device or address";
    pipe.expectLeftAlone = [](Path file) { EXPECT_EQ(fs::status(file).type(), fs::fifo_file); };
    pipe.clear = [reader](Path file) {
        reader->close();
        reader->fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader->fd, 0);
    };
    pipe.read = [reader](Path) {
        char got[4096];
        const ssize_t length = reader->fd < 0 ? 0 : ::read(reader->fd, got, sizeof got);
        return std::string(got, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
    };
    pipe.expectAfter = [reader](Path file) {
        EXPECT_EQ(fs::status(file).type(), fs::fifo_file);
        reader->close();
    };
    return list;
}

// Drives `writer` into `obstacle`, placed in the empty `folder`.
inline void meetObstacle(OutputWriter& writer, const WriteObstacle& obstacle,
                         const boost::filesystem::path& folder)
{
    using namespace write_obstacles_detail;
    if (obstacle.needs_non_root && ::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    namespace fs = boost::filesystem;
    const auto file = obstacle.place(folder);
    std::function<std::string(const fs::path&)> read = obstacle.read;
    if (!read)
        read = [](const fs::path& path) { return contentOf(path); };
    const auto placed = everythingIn(folder);
    const bool earlier_file = fs::is_regular_file(file);
    if (earlier_file)
        fs::last_write_time(file, 1000000);

    // Opening creates and changes nothing, whether it refuses or not.
    EXPECT_EQ(writer.open(file), obstacle.refusal);
    EXPECT_EQ(everythingIn(folder), placed);
    if (earlier_file) {
        EXPECT_EQ(fs::last_write_time(file), 1000000);
    }
    if (!obstacle.refusal.empty() || obstacle.open_only)
        return;

    if (obstacle.earlier_write) {
        ASSERT_EQ(writer.write(), "");
    }
    const std::string before = read(file);
    if (obstacle.spoil) {
        obstacle.spoil(file);
        const auto spoilt = everythingIn(folder);
        EXPECT_EQ(writer.write(), obstacle.failure);
        // Nothing of the failed step stays behind, nor any temporary file.
        if (obstacle.earlier_write) {
            EXPECT_EQ(read(file), before);
        }
        if (obstacle.expectLeftAlone)
            obstacle.expectLeftAlone(file);
        EXPECT_EQ(everythingIn(folder), spoilt);
        obstacle.clear(file);
    }
    const auto cleared = everythingIn(folder);

    EXPECT_EQ(writer.write(), "");
    EXPECT_EQ(read(file), writer.whole());
    if (obstacle.expectAfter)
        obstacle.expectAfter(file);
    // The file is there, and nothing else came: no temporary file was left.
    auto expected = cleared;
    const auto name = file.lexically_relative(folder).string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        expected.push_back(name);
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(everythingIn(folder), expected);
}

// The table's cases: each writer by each obstacle.
struct WriteCase {
    WriterMaker writer;
    WriteObstacle obstacle;
};

inline std::vector<WriteCase> writeCases(const std::vector<WriterMaker>& writers)
{
    std::vector<WriteCase> cases;
    for (const auto& writer : writers)
        for (const auto& obstacle : writeObstacles())
            cases.push_back({writer, obstacle});
    return cases;
}

inline void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.writer.name << " by " << c.obstacle.name;
}

inline std::string writeCaseName(const testing::TestParamInfo<WriteCase>& info)
{
    return info.param.writer.name + "_" + info.param.obstacle.name;
}

// A test of a table of writers by obstacles: a fresh folder for each case,
// removed afterwards. Instantiated where the writers are:
//   INSTANTIATE_TEST_SUITE_P(Writers, WriteObstacleTest,
//                            testing::ValuesIn(writeCases({...})), writeCaseName);
class WriteObstacleTest : public testing::TestWithParam<WriteCase> {
protected:
    boost::filesystem::path folder =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("orvane-obstacle-%%%%-%%%%");

    void SetUp() override { boost::filesystem::create_directories(folder); }
    void TearDown() override
    {
        boost::system::error_code ignored;
        boost::filesystem::permissions(folder / "locked", boost::filesystem::owner_all, ignored);
        boost::filesystem::remove_all(folder);
    }
};

} // namespace testutil
