#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core/parallel/parallel_backend.hpp>

namespace pipeline {

// How the pool trades CPU time for wake-up latency.
struct PoolTuning {
    // How long an idle worker (or a caller waiting for the last pieces)
    // checks for work before it blocks. A frame's stages run a dozen short
    // loops a few hundred microseconds apart: a worker still checking joins
    // the next one at once, a blocked one costs a wake-up.
    std::chrono::microseconds spin{50};
    // A loop whose work on one thread is estimated below this runs on the
    // calling thread alone: waking the workers would cost more than it saves.
    std::chrono::microseconds alone_below{30};
    // Pieces handed out per thread: more even out uneven pieces, fewer cost
    // less in handing them out.
    int pieces_per_thread = 4;
};

// OpenCV's parallel loops run on this pool of threads of our own. The caller
// takes part in every loop; the workers take pieces of it from a shared
// counter, and between loops they sleep after a short check for more work,
// rather than spinning for milliseconds as the library's default scheduler
// does. A loop that arrives while another runs (a nested one from a loop's
// body, or one from a second thread) runs on its own caller alone, so no
// call waits for another; an exception thrown by a body stops the handing
// out of pieces and reaches the caller once every thread has left the loop.
class WorkerPool : public cv::parallel::ParallelForAPI {
public:
    // threads counts the caller: 1 (or less) runs every loop on the caller.
    explicit WorkerPool(int threads, PoolTuning tuning = {});
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override;
    int getThreadNum() const override;
    int getNumThreads() const override;
    int setNumThreads(int threads) override;
    const char* getName() const override;

private:
    struct Loop;

    void startWorkers(int count);
    void stopWorkers();
    void work(int index);
    bool waitForLoop(std::uint64_t& seen);
    void wakeWorkers(long long pieces_left);
    void waitUntilWorkersLeave();

    const PoolTuning tuning_;
    std::vector<std::thread> workers_;
    // The caller and the workers, read without the lock by getNumThreads.
    std::atomic<int> threads_{1};
    // Held by the one caller whose loop the workers may join.
    std::atomic<bool> busy_{false};
    // The loop workers may join, and a count that changes with each new one.
    // Each on a cache line of its own: spinning workers read them
    // constantly, and a write to a line they read slows every reader.
    alignas(64) std::atomic<Loop*> loop_{nullptr};
    alignas(64) std::atomic<std::uint64_t> generation_{0};
    // Workers that may be looking at loop_.
    alignas(64) std::atomic<int> inside_{0};
    // Taken only to sleep and to wake: the fast path takes no lock.
    alignas(64) std::mutex mutex_;
    std::condition_variable work_arrived_;
    std::condition_variable workers_left_;
    std::atomic<int> sleeping_{0};
    std::atomic<bool> caller_waits_{false};
    std::atomic<bool> stopping_{false};
};

} // namespace pipeline
