#include "pipeline/worker_pool.h"

#include <algorithm>
#include <exception>

namespace pipeline {

namespace {

using Clock = std::chrono::steady_clock;

// 0 on a caller, 1 and up on the pool's workers.
thread_local int this_thread_index = 0;
// Set while this thread runs a piece of a loop: a call from a loop's body
// to resize the pool would wait for its own loop to end.
thread_local bool inside_a_loop = false;

// Tells the processor that this thread only waits, so that its sibling
// hyperthread runs faster meanwhile.
inline void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#else
    std::this_thread::yield();
#endif
}

// Checks ready() until it holds or the time is up; reading the clock costs
// more than a pause, so it is read only every few dozen pauses.
template <typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds budget)
{
    if (budget.count() <= 0)
        return ready();
    const auto deadline = Clock::now() + budget;
    for (unsigned round = 1;; ++round) {
        if (ready())
            return true;
        if (round % 64 == 0 && Clock::now() >= deadline)
            return ready();
        pauseBriefly();
    }
}

struct InsideALoop {
    bool was = inside_a_loop;
    InsideALoop() { inside_a_loop = true; }
    ~InsideALoop() { inside_a_loop = was; }
};

} // namespace

// One call's loop, on the caller's stack; the workers reach it only between
// joining it under the pool's mutex and leaving it through `inside`.
struct WorkerPool::Loop {
    FN_parallel_for_body_cb_t body;
    void* data;
    long long tasks;
    long long piece;
    // The first task not yet handed out; past `tasks` once all are.
    std::atomic<long long> next{0};
    // Workers that joined the loop and have not left it.
    std::atomic<int> inside{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;

    Loop(FN_parallel_for_body_cb_t body_, void* data_, long long tasks_, long long piece_)
        : body(body_), data(data_), tasks(tasks_), piece(piece_)
    {
    }

    // False once a body has thrown: the rest of the loop is not handed out.
    bool run(long long start, long long end) noexcept
    {
        InsideALoop inside_marker;
        try {
            body(static_cast<int>(start), static_cast<int>(end), data);
            return true;
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure)
                failure = std::current_exception();
        }
        next.store(tasks);
        return false;
    }

    void runPieces() noexcept
    {
        for (;;) {
            const long long start = next.fetch_add(piece);
            if (start >= tasks || !run(start, std::min(tasks, start + piece)))
                return;
        }
    }

    long long piecesLeft() const
    {
        const long long left = tasks - next.load();
        return left <= 0 ? 0 : (left + piece - 1) / piece;
    }
};

WorkerPool::WorkerPool(int threads, PoolTuning tuning) : tuning_(tuning)
{
    startWorkers(threads - 1);
}

WorkerPool::~WorkerPool()
{
    stopWorkers();
}

void WorkerPool::startWorkers(int count)
{
    for (int index = 1; index <= count; ++index)
        workers_.emplace_back([this, index] { work(index); });
    threads_.store(static_cast<int>(workers_.size()) + 1);
}

void WorkerPool::stopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_arrived_.notify_all();
    for (auto& worker : workers_)
        worker.join();
    workers_.clear();
    threads_.store(1);
    stopping_ = false;
}

void WorkerPool::parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data)
{
    if (tasks <= 0)
        return;
    // Another loop holds the workers (this is a loop's body calling again,
    // or a second thread): this one runs on its caller, so none waits.
    if (tasks == 1 || busy_.exchange(true, std::memory_order_acquire)) {
        body(0, tasks, data);
        return;
    }
    struct Release {
        std::atomic<bool>& busy;
        ~Release() { busy.store(false, std::memory_order_release); }
    } release{busy_};
    if (workers_.empty()) {
        body(0, tasks, data);
        return;
    }

    const long long threads = static_cast<long long>(workers_.size()) + 1;
    const long long piece = std::max(1LL, tasks / (threads * std::max(1, tuning_.pieces_per_thread)));
    Loop loop(body, data, tasks, piece);

    // The first task, timed, tells what the whole loop costs on one thread.
    const auto started = Clock::now();
    loop.next.store(1);
    if (loop.run(0, 1)) {
        const auto first = Clock::now() - started;
        if (first * (tasks - 1) < tuning_.alone_below) {
            loop.runPieces();
        } else {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                loop_ = &loop;
                generation_.fetch_add(1, std::memory_order_release);
            }
            wakeWorkers();
            loop.runPieces();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                loop_ = nullptr;
            }
            waitUntilWorkersLeave(loop);
        }
    }
    if (loop.failure)
        std::rethrow_exception(loop.failure);
}

void WorkerPool::wakeWorkers()
{
    // Only as many as there are pieces left for: the others sleep on.
    long long wanted = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted = std::min<long long>(sleeping_, loop_->piecesLeft());
    }
    if (wanted >= static_cast<long long>(workers_.size()))
        work_arrived_.notify_all();
    else
        for (long long woken = 0; woken < wanted; ++woken)
            work_arrived_.notify_one();
}

void WorkerPool::waitUntilWorkersLeave(Loop& loop)
{
    const auto left = [&loop] { return loop.inside.load(std::memory_order_acquire) == 0; };
    if (spinUntil(left, tuning_.spin))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    workers_left_.wait(lock, left);
}

void WorkerPool::work(int index)
{
    this_thread_index = index;
    std::uint64_t seen = generation_.load();
    while (Loop* loop = waitForLoop(seen)) {
        loop->runPieces();
        if (loop->inside.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Taken so that the caller cannot miss the notice between its
            // check and its wait.
            { std::lock_guard<std::mutex> lock(mutex_); }
            workers_left_.notify_all();
        }
    }
}

WorkerPool::Loop* WorkerPool::waitForLoop(std::uint64_t& seen)
{
    const auto arrived = [&] {
        return generation_.load(std::memory_order_acquire) != seen || stopping_.load();
    };
    for (;;) {
        spinUntil(arrived, tuning_.spin);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrived()) {
            ++sleeping_;
            work_arrived_.wait(lock, arrived);
            --sleeping_;
        }
        if (stopping_)
            return nullptr;
        seen = generation_.load();
        // A loop can end before a worker woken for it gets here.
        if (loop_) {
            loop_->inside.fetch_add(1);
            return loop_;
        }
    }
}

int WorkerPool::getThreadNum() const
{
    return this_thread_index;
}

int WorkerPool::getNumThreads() const
{
    return threads_.load();
}

int WorkerPool::setNumThreads(int threads)
{
    const int before = getNumThreads();
    if (inside_a_loop)
        return before;
    // Loops that start meanwhile run on their callers.
    while (busy_.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    stopWorkers();
    startWorkers(threads - 1);
    busy_.store(false, std::memory_order_release);
    return before;
}

const char* WorkerPool::getName() const
{
    return "orvane-workers";
}

} // namespace pipeline
