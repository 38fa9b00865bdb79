#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/core/utility.hpp>

namespace testutil {

// For one scope, OpenCV's parallel loops run on threads started for each
// loop and joined at its end, instead of on TBB's workers. ThreadSanitizer
// sees every hand-off between such threads (it cannot see TBB's), so code
// that shares work out through cv::parallel_for_ is checked for races under
// it even where TBB would start no worker.
class PlainThreads {
public:
    // OpenCV runs a loop on one thread whenever its own thread count is one
    // (as on a single CPU), whatever the backend, so the count is set too.
    explicit PlainThreads(int count) : previous(cv::getNumThreads())
    {
        cv::parallel::setParallelForBackend(std::make_shared<Backend>(), false);
        cv::setNumThreads(count);
    }
    ~PlainThreads()
    {
        // An empty backend puts OpenCV's own one back.
        cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>(), false);
        cv::setNumThreads(previous);
    }
    PlainThreads(const PlainThreads&) = delete;
    PlainThreads& operator=(const PlainThreads&) = delete;

private:
    int previous;

    class Backend : public cv::parallel::ParallelForAPI {
    public:
        int count = 1;

        void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override
        {
            std::atomic<int> next{0};
            const auto work = [&](int thread) {
                index() = thread;
                for (int task = next.fetch_add(1); task < tasks; task = next.fetch_add(1))
                    body(task, task + 1, data);
                index() = 0;
            };
            std::vector<std::thread> threads;
            for (int thread = 1; thread < count; ++thread)
                threads.emplace_back(work, thread);
            work(0);
            for (auto& thread : threads)
                thread.join();
        }
        int getThreadNum() const override { return index(); }
        int getNumThreads() const override { return count; }
        int setNumThreads(int wanted) override
        {
            const int previous = count;
            count = wanted > 0 ? wanted : 1;
            return previous;
        }
        const char* getName() const override { return "plain threads"; }

    private:
        static int& index()
        {
            thread_local int number = 0;
            return number;
        }
    };
};

} // namespace testutil
