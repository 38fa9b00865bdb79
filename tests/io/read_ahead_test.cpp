// The read-ahead hands files over in their order whatever order its readers
// finish them in, never works more than its window ahead of the taker, and
// stops at once when told to, or when it is destroyed half way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

#include "io/read_ahead.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A one-pixel image holding its file's number.
io::DecodedFile numbered(std::size_t index)
{
    io::DecodedFile file;
    file.image = cv::Mat(1, 1, CV_32SC1, cv::Scalar(static_cast<int>(index)));
    return file;
}

int numberOf(const io::DecodedFile& file)
{
    return file.image.empty() ? -1 : file.image.at<int>(0, 0);
}

// Files that take unequal times, so that later ones often finish first.
void unevenDelay(std::size_t index)
{
    std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 5 * 300));
}

struct Shape {
    std::size_t readers;
    std::size_t window;
};

class ReadAheadShapes : public testing::TestWithParam<Shape> {};

} // namespace

TEST_P(ReadAheadShapes, GivesEveryFileInOrderAndItsProblemAtItsPlace)
{
    const std::size_t count = 60;
    io::ReadAhead files(
        count,
        [](std::size_t index) {
            unevenDelay(index);
            if (index % 11 == 3) {
                io::DecodedFile bad;
                bad.problem = "file " + std::to_string(index) + " is no image";
                return bad;
            }
            return numbered(index);
        },
        GetParam().readers, GetParam().window);
    EXPECT_EQ(files.readerCount(), std::min(GetParam().readers, GetParam().window));

    io::DecodedFile file;
    for (std::size_t index = 0; index < count; ++index) {
        ASSERT_TRUE(files.next(file)) << index;
        if (index % 11 == 3) {
            EXPECT_TRUE(file.image.empty());
            EXPECT_EQ(file.problem, "file " + std::to_string(index) + " is no image");
        } else {
            EXPECT_EQ(numberOf(file), static_cast<int>(index));
            EXPECT_EQ(file.problem, "");
        }
    }
    EXPECT_FALSE(files.next(file));
    EXPECT_FALSE(files.next(file)) << "the end stays the end";
}

TEST_P(ReadAheadShapes, NeverHoldsMoreThanItsWindowBeyondTheLastFileTaken)
{
    const std::size_t count = 40;
    const std::size_t window = GetParam().window;
    std::atomic<std::size_t> taken{0};      // counted by the taker after each next()
    std::atomic<std::size_t> farthest{0};   // the largest lead a reader started at
    std::atomic<bool> beyond_window{false};
    io::ReadAhead files(
        count,
        [&](std::size_t index) {
            // next() counts a file as taken a moment before the taker
            // does, so a reader may start one further than this count says.
            const std::size_t lead = index - std::min(index, taken.load());
            if (lead > window)
                beyond_window = true;
            std::size_t seen = farthest.load();
            while (lead > seen && !farthest.compare_exchange_weak(seen, lead)) {
            }
            return numbered(index);
        },
        GetParam().readers, window);

    io::DecodedFile file;
    for (std::size_t index = 0; index < count; ++index) {
        // A slow taker: the readers run ahead until the window is full.
        std::this_thread::sleep_for(milliseconds(2));
        ASSERT_TRUE(files.next(file));
        EXPECT_EQ(numberOf(file), static_cast<int>(index));
        ++taken;
    }
    EXPECT_FALSE(beyond_window) << "a reader started a file beyond the window";
    EXPECT_GE(farthest.load(), window - 1) << "the readers did not read ahead";
}

TEST_P(ReadAheadShapes, StopsPromptlyAndDecodesNothingMoreOnceStopped)
{
    const std::size_t count = 1000;
    std::atomic<std::size_t> started{0};
    io::ReadAhead files(
        count,
        [&](std::size_t index) {
            ++started;
            std::this_thread::sleep_for(milliseconds(5));
            return numbered(index);
        },
        GetParam().readers, GetParam().window);

    io::DecodedFile file;
    for (int index = 0; index < 3; ++index) {
        ASSERT_TRUE(files.next(file));
        EXPECT_EQ(numberOf(file), index);
    }
    const auto asked = Clock::now();
    files.stop();
    // Each reader finishes at most the file in hand.
    EXPECT_LT(Clock::now() - asked, milliseconds(500));
    const std::size_t after_stop = started;
    EXPECT_LE(after_stop, 3 + GetParam().window);
    EXPECT_FALSE(files.next(file)) << "a stopped read-ahead gives nothing more";
    files.stop();
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(started.load(), after_stop);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadAheadShapes,
                         testing::Values(Shape{1, 1}, Shape{1, 2}, Shape{3, 6}, Shape{4, 8},
                                         Shape{8, 3}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.readers) + "_readers_window_" +
                                    std::to_string(info.param.window);
                         });

// Destroyed with readers busy, waiting for room, or never asked for a file:
// each time every reader ends and is joined, and none calls back afterwards.
TEST(ReadAhead, DestructionJoinsTheReadersWhereverTheyAre)
{
    for (const std::size_t taken_first : {0, 1, 5}) {
        SCOPED_TRACE(taken_first);
        std::atomic<int> running{0};
        const auto start = Clock::now();
        {
            io::ReadAhead files(
                100,
                [&](std::size_t index) {
                    ++running;
                    std::this_thread::sleep_for(milliseconds(index % 2 ? 1 : 10));
                    --running;
                    return numbered(index);
                },
                4, 8);
            io::DecodedFile file;
            for (std::size_t k = 0; k < taken_first; ++k)
                ASSERT_TRUE(files.next(file));
            std::this_thread::sleep_for(milliseconds(taken_first * 2));
        }
        EXPECT_EQ(running.load(), 0);
        EXPECT_LT(Clock::now() - start, milliseconds(1000));
    }
}

// A decoder that throws: the error comes out of next() at that file's place,
// and the files after it still come.
TEST(ReadAhead, AnErrorOfTheDecoderIsThrownAtItsPlace)
{
    io::ReadAhead files(
        6,
        [](std::size_t index) {
            if (index == 2)
                throw std::runtime_error("decoder broke on file 2");
            return numbered(index);
        },
        3, 4);
    io::DecodedFile file;
    ASSERT_TRUE(files.next(file));
    ASSERT_TRUE(files.next(file));
    EXPECT_EQ(numberOf(file), 1);
    try {
        files.next(file);
        ADD_FAILURE() << "no error for file 2";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "decoder broke on file 2");
    }
    for (int index = 3; index < 6; ++index) {
        ASSERT_TRUE(files.next(file));
        EXPECT_EQ(numberOf(file), index);
    }
    EXPECT_FALSE(files.next(file));
}

TEST(ReadAhead, NoFilesStartsNoReaderAndOneFileOne)
{
    int calls = 0;
    io::ReadAhead none(0, [&](std::size_t index) { ++calls; return numbered(index); }, 4, 8);
    EXPECT_EQ(none.readerCount(), 0u);
    io::DecodedFile file;
    EXPECT_FALSE(none.next(file));
    EXPECT_EQ(calls, 0);

    io::ReadAhead one(1, [](std::size_t index) { return numbered(index); }, 4, 8);
    EXPECT_EQ(one.readerCount(), 1u);
    ASSERT_TRUE(one.next(file));
    EXPECT_EQ(numberOf(file), 0);
    EXPECT_FALSE(one.next(file));
}

// A source whose length shows only at its end, as a video's does: the file
// marked last is given with its problem, and nothing after it, whatever the
// readers had started beyond it.
TEST(ReadAhead, AFileMarkedLastEndsTheRun)
{
    for (const std::size_t readers : {1, 3}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        io::ReadAhead files(
            std::numeric_limits<std::size_t>::max(),
            [](std::size_t index) {
                unevenDelay(index);
                if (index < 7)
                    return numbered(index);
                io::DecodedFile end;
                end.last = true;
                end.problem = "ended at " + std::to_string(index);
                return end;
            },
            readers, 4);
        io::DecodedFile file;
        for (int index = 0; index < 7; ++index) {
            ASSERT_TRUE(files.next(file));
            EXPECT_EQ(numberOf(file), index);
            EXPECT_FALSE(file.last);
        }
        ASSERT_TRUE(files.next(file));
        EXPECT_TRUE(file.last);
        EXPECT_EQ(file.problem, "ended at 7");
        EXPECT_FALSE(files.next(file));
    }
}
