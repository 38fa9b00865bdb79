/*
 * Checks that a WorkerPool runs each task of a loop exactly once, whatever the number of threads,
 * the size of the pieces or the spin time, and that it stays usable after a body throws.
 * TaskCounts supplies a counting body, and parallelFor passes it through the pool's callback
 * interface. Further tests nest loops, call from two threads, resize the pool, and install it as
 * OpenCV's parallel backend through PoolInstalled.
 */
#include "pipeline/worker_pool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using pipeline::PoolTuning;
using pipeline::WorkerPool;
using Body = std::function<void(int start, int end)>;

// The pool takes a plain function and an untyped pointer, so data must point to a live Body;
// parallelFor is what passes it.
void runBody(int start, int end, void* data)
{
    (*static_cast<const Body*>(data))(start, end);
}

void parallelFor(WorkerPool& pool, int tasks, const Body& body)
{
    // The cast only fits the void* parameter: runBody turns the pointer back into a const Body, so
    // the body is not modified through it.
    pool.parallel_for(tasks, runBody, const_cast<Body*>(&body));
}

// Wakes the workers for every loop, however short, so that the cases reach
// them rather than running on the caller alone.
PoolTuning everyLoopShared(std::chrono::microseconds spin = std::chrono::microseconds(50))
{
    PoolTuning tuning;
    tuning.spin = spin;
    tuning.alone_below = std::chrono::microseconds(0);
    return tuning;
}

// How often each task ran, and whether a range outside the loop was given.
struct TaskCounts {
    explicit TaskCounts(int tasks) : runs(static_cast<std::size_t>(tasks)) {}
    // Atomics can be neither copied nor moved, so the vector gets its full size in the constructor
    // and cannot grow. For the same reason the nested-loop test keeps its TaskCounts behind
    // pointers.
    std::vector<std::atomic<int>> runs;
    std::atomic<int> bad_ranges{0};

    Body body()
    {
        // The lambda keeps a pointer to this object, which must therefore outlive the loop that
        // runs it.
        return [this](int start, int end) {
            if (start < 0 || end > static_cast<int>(runs.size()) || start >= end)
                ++bad_ranges;
            // The range is clamped so that a bad one is counted without touching memory outside
            // runs. With 7 tasks, a range of 5 to 9 adds one to bad_ranges and still counts tasks
            // 5 and 6.
            for (int task = std::max(start, 0); task < std::min<int>(end, static_cast<int>(runs.size())); ++task)
                ++runs[static_cast<std::size_t>(task)];
        };
    }

    // The tasks that did not run exactly once.
    std::vector<int> wrong() const
    {
        std::vector<int> tasks;
        for (std::size_t task = 0; task < runs.size(); ++task)
            if (runs[task].load() != 1)
                tasks.push_back(static_cast<int>(task));
        return tasks;
    }
};

struct Chunking {
    int threads;
    int tasks;
    int pieces_per_thread;
    int spin_us;
    long alone_below_us;
};

class WorkerPoolChunking : public ::testing::TestWithParam<Chunking> {};

TEST_P(WorkerPoolChunking, runs_every_task_exactly_once)
{
    const Chunking& c = GetParam();
    PoolTuning tuning;
    tuning.spin = std::chrono::microseconds(c.spin_us);
    tuning.alone_below = std::chrono::microseconds(c.alone_below_us);
    tuning.pieces_per_thread = c.pieces_per_thread;
    WorkerPool pool(c.threads, tuning);
    // Several loops in a row, so that workers that slept, spun or joined
    // late meet the next loop too.
    for (int round = 0; round < 20; ++round) {
        TaskCounts counts(c.tasks);
        parallelFor(pool, c.tasks, counts.body());
        ASSERT_EQ(counts.wrong(), std::vector<int>()) << "round " << round;
        ASSERT_EQ(counts.bad_ranges.load(), 0) << "round " << round;
    }
}

// Four threads with four pieces each make 16 pieces, and several rows sit around that number: 16
// tasks give one to a piece, while 1001 do not divide evenly, since 16 * 62 = 992 leaves 9 over.
// In the row for the caller alone, the limit is a full second, far longer than such a loop takes.
INSTANTIATE_TEST_SUITE_P(PoolSizesAndPieces, WorkerPoolChunking,
                         ::testing::Values(Chunking{1, 7, 4, 50, 0},       // no workers at all
                                           Chunking{2, 1, 4, 50, 0},       // one task: the caller's
                                           Chunking{2, 2, 4, 0, 0},        // workers that never spin
                                           Chunking{4, 3, 4, 50, 0},       // fewer tasks than threads
                                           Chunking{4, 4, 4, 50, 0},       // a task a thread
                                           Chunking{4, 16, 4, 50, 0},      // a piece a task
                                           Chunking{4, 1001, 4, 50, 0},    // a last piece cut short
                                           Chunking{3, 1000, 1, 50, 0},    // one piece a thread
                                           Chunking{8, 100000, 16, 10, 0}, // many small pieces
                                           Chunking{4, 1000, 4, 50, 1000000}, // the caller alone
                                           Chunking{15, 37, 4, 0, 0}),
                         [](const ::testing::TestParamInfo<Chunking>& info) {
                             // GoogleTest wants names that are unique and made of letters, digits
                             // and underscores. A row becomes, for example,
                             // 4_threads_16_tasks_4_pieces_50_us_spin, so a new row must differ in
                             // one of these parts.
                             const Chunking& c = info.param;
                             return std::to_string(c.threads) + "_threads_" + std::to_string(c.tasks) + "_tasks_" +
                                    std::to_string(c.pieces_per_thread) + "_pieces_" + std::to_string(c.spin_us) +
                                    "_us_spin" + (c.alone_below_us > 0 ? "_caller_alone" : "");
                         });

TEST(WorkerPool, an_exception_from_a_body_reaches_the_caller_and_the_pool_works_on)
{
    WorkerPool pool(4, everyLoopShared());
    const int tasks = 64;
    // The first task is the caller's, the last most likely a worker's.
    for (const int failing : {0, tasks - 1}) {
        // Counts ranges that ran to their end, not tasks; the range that throws leaves before
        // adding to it.
        std::atomic<int> after_failure{0};
        const Body failing_body = [&](int start, int end) {
            for (int task = start; task < end; ++task)
                if (task == failing)
                    throw std::runtime_error("task " + std::to_string(task) + " failed");
            // Keeps each range busy for a while, so that part of the loop is still waiting when
            // the exception is thrown.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            ++after_failure;
        };
        try {
            parallelFor(pool, tasks, failing_body);
            ADD_FAILURE() << "no exception for task " << failing;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "task " + std::to_string(failing) + " failed");
        }
        // Once a body has thrown, the rest of the loop is not handed out.
        EXPECT_LT(after_failure.load(), tasks - 1) << "task " << failing;

        TaskCounts counts(tasks);
        parallelFor(pool, tasks, counts.body());
        EXPECT_EQ(counts.wrong(), std::vector<int>()) << "after task " << failing << " failed";
    }
}

TEST(WorkerPool, a_loop_started_from_a_loop_body_completes)
{
    WorkerPool pool(4, everyLoopShared());
    const int outer = 8;
    const int inner = 50;
    std::vector<std::unique_ptr<TaskCounts>> inner_counts;
    for (int task = 0; task < outer; ++task)
        inner_counts.push_back(std::make_unique<TaskCounts>(inner));
    TaskCounts outer_counts(outer);
    const Body outer_body = [&](int start, int end) {
        outer_counts.body()(start, end);
        // A thread of the pool becomes the caller of an inner loop here while the outer loop is
        // still open. If inner loops had to wait for threads that are themselves busy in the outer
        // one, the test would hang. All told, 8 * 50 = 400 inner tasks must run, each once.
        for (int task = start; task < end; ++task)
            parallelFor(pool, inner, inner_counts[static_cast<std::size_t>(task)]->body());
    };
    parallelFor(pool, outer, outer_body);
    EXPECT_EQ(outer_counts.wrong(), std::vector<int>());
    for (int task = 0; task < outer; ++task)
        EXPECT_EQ(inner_counts[static_cast<std::size_t>(task)]->wrong(), std::vector<int>()) << "outer task " << task;
}

TEST(WorkerPool, short_loops_from_two_threads_at_once_all_complete)
{
    // No spin: every loop wakes sleeping workers, where a lost wake-up would
    // hang; with a spin, workers meet loops while still checking for them.
    for (const int spin_us : {0, 20}) {
        WorkerPool pool(3, everyLoopShared(std::chrono::microseconds(spin_us)));
        const int loops = 300;
        const int tasks = 6;
        std::atomic<int> failures{0};
        const auto call = [&] {
            for (int loop = 0; loop < loops; ++loop) {
                // Each loop has counts of its own, so a task credited to the other thread's loop
                // would show as missing in one and extra in the other.
                TaskCounts counts(tasks);
                parallelFor(pool, tasks, counts.body());
                if (!counts.wrong().empty() || counts.bad_ranges.load() != 0)
                    ++failures;
            }
        };
        std::thread second(call);
        call();
        // The join comes before the check, so that failures covers the 300 loops of both threads.
        second.join();
        EXPECT_EQ(failures.load(), 0) << "spin " << spin_us << " us";
    }
}

TEST(WorkerPool, resizing_changes_the_threads_a_loop_runs_on)
{
    WorkerPool pool(2, everyLoopShared());
    // Starting from two threads, the sizes grow the pool, shrink it to the caller alone and grow
    // it again.
    for (const int threads : {4, 1, 3}) {
        pool.setNumThreads(threads);
        EXPECT_EQ(pool.getNumThreads(), threads);
        std::atomic<int> outside{0};
        const Body body = [&](int, int) {
            // Indexes must lie in 0 to threads - 1. After the step from 4 to 1 only index 0 is
            // allowed, so a worker left over from the larger pool would be noticed.
            const int index = pool.getThreadNum();
            if (index < 0 || index >= threads)
                ++outside;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        };
        parallelFor(pool, 64, body);
        EXPECT_EQ(outside.load(), 0) << threads << " threads";
    }
}

// For one scope, OpenCV's loops run on a pool.
class PoolInstalled {
public:
    explicit PoolInstalled(int threads) : previous(cv::getNumThreads())
    {
        // The old count was saved in the initialiser, before this line changes it. The false below
        // keeps OpenCV from passing its own thread count on to the pool, which already got its
        // size when it was built.
        cv::setNumThreads(threads);
        cv::parallel::setParallelForBackend(std::make_shared<WorkerPool>(threads, everyLoopShared()), false);
    }
    ~PoolInstalled()
    {
        // An empty pointer takes the pool out again. This comes before the count is restored, so
        // that the old count goes to OpenCV's own threading and not to the pool.
        cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>(), false);
        cv::setNumThreads(previous);
    }
    // A copy would take the pool out at the end of its own scope, while the first object still
    // counts on it.
    PoolInstalled(const PoolInstalled&) = delete;
    PoolInstalled& operator=(const PoolInstalled&) = delete;

private:
    int previous;
};

TEST(WorkerPool, opencv_computes_the_same_on_the_pool_as_on_one_thread)
{
    cv::Mat colour(528, 720, CV_8UC3);
    cv::randu(colour, 0, 256);
    const auto compute = [&colour] {
        cv::Mat grey, blurred, corners;
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
        cv::GaussianBlur(grey, blurred, cv::Size(7, 7), 1.5);
        cv::cornerMinEigenVal(blurred, corners, 3);
        return corners;
    };
    cv::Mat serial;
    {
        // The reference result is computed before any pool is installed, and the count is put back
        // so that PoolInstalled later saves the usual one.
        const int previous = cv::getNumThreads();
        cv::setNumThreads(1);
        serial = compute();
        cv::setNumThreads(previous);
    }
    for (const int threads : {2, 4, 15}) {
        PoolInstalled pool(threads);
        const cv::Mat pooled = compute();
        ASSERT_EQ(pooled.size(), serial.size());
        // The comparison marks each element that differs, so the floating-point results must be
        // equal with no tolerance. It needs equal sizes, hence the ASSERT before it.
        EXPECT_EQ(cv::countNonZero(pooled != serial), 0) << threads << " threads";
    }
}

TEST(WorkerPool, an_exception_in_an_opencv_loop_reaches_its_caller)
{
    PoolInstalled pool(4);
    std::atomic<int> ran{0};
    EXPECT_THROW(cv::parallel_for_(cv::Range(0, 100),
                                   [&](const cv::Range& range) {
                                       ran += range.size();
                                       // However the rows are divided, just one range ends at 100,
                                       // so exactly one call throws.
                                       if (range.end == 100)
                                           throw std::runtime_error("the last rows failed");
                                   }),
                 std::exception);
    // A second loop on the same pool must cover all 100 rows, which shows that the failure left
    // nothing behind that stops later work.
    std::atomic<int> all{0};
    cv::parallel_for_(cv::Range(0, 100), [&](const cv::Range& range) { all += range.size(); });
    EXPECT_EQ(all.load(), 100);
}

} // namespace
