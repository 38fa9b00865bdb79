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

// Checks ready() until it holds or the time is up. Every few dozen pauses
// the clock is read and the processor offered to another thread: where
// threads outnumber the CPUs, the one this thread waits for may be the one
// waiting for a CPU.
template <typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds budget)
{
    if (budget.count() <= 0)
        return ready();
    const auto deadline = Clock::now() + budget;
    for (unsigned round = 1;; ++round) {
        if (ready())
            return true;
        if (round % 64 == 0) {
            if (Clock::now() >= deadline)
                return ready();
            std::this_thread::yield();
        }
        pauseBriefly();
    }
}

struct InsideALoop {
    bool was = inside_a_loop;
    InsideALoop() { inside_a_loop = true; }
    ~InsideALoop() { inside_a_loop = was; }
};

} // namespace

// One call's loop, on the caller's stack; the workers reach it only while
// the pool counts them inside, and the caller returns once none is.
struct WorkerPool::Loop {
    FN_parallel_for_body_cb_t body;
    void* data;
    long long tasks;
    long long piece;
    // The first task not yet handed out; past `tasks` once all are.
    alignas(64) std::atomic<long long> next{0};
    alignas(64) std::mutex failure_mutex;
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

    // Workers still checking for work join at once; the sleeping ones are
    // woken only if the first piece, timed, says that the rest of the loop
    // takes longer on the caller alone than waking them does.
    loop_.store(&loop);
    generation_.fetch_add(1);
    const auto started = Clock::now();
    const long long first_start = loop.next.fetch_add(piece);
    const long long first_end = std::min<long long>(tasks, first_start + piece);
    if (first_start < tasks && loop.run(first_start, first_end)) {
        const auto first = Clock::now() - started;
        if (first * (tasks - first_end) / piece >= tuning_.alone_below)
            wakeWorkers(loop.piecesLeft());
        loop.runPieces();
    }
    loop_.store(nullptr);
    waitUntilWorkersLeave();
    if (loop.failure)
        std::rethrow_exception(loop.failure);
}

void WorkerPool::wakeWorkers(long long pieces_left)
{
    // Only as many as there are pieces left for: the others sleep on.
    const long long wanted = std::min<long long>(sleeping_.load(), pieces_left);
    if (wanted <= 0)
        return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    if (wanted >= static_cast<long long>(workers_.size()))
        work_arrived_.notify_all();
    else
        for (long long woken = 0; woken < wanted; ++woken)
            work_arrived_.notify_one();
}

void WorkerPool::waitUntilWorkersLeave()
{
    const auto left = [this] { return inside_.load() == 0; };
    if (spinUntil(left, tuning_.spin))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    caller_waits_.store(true);
    workers_left_.wait(lock, left);
    caller_waits_.store(false);
}

void WorkerPool::work(int index)
{
    this_thread_index = index;
    std::uint64_t seen = generation_.load();
    while (waitForLoop(seen)) {
        // Counted before the loop is looked at, so that its caller, which
        // withdraws the loop before it counts, waits for this thread or
        // this thread sees no loop.
        inside_.fetch_add(1);
        if (Loop* loop = loop_.load())
            loop->runPieces();
        if (inside_.fetch_sub(1) == 1 && caller_waits_.load()) {
            // Taken so that the notice cannot fall between the caller's
            // check and its wait.
            { std::lock_guard<std::mutex> lock(mutex_); }
            workers_left_.notify_all();
        }
    }
}

bool WorkerPool::waitForLoop(std::uint64_t& seen)
{
    const auto arrived = [&] { return generation_.load() != seen || stopping_.load(); };
    if (!spinUntil(arrived, tuning_.spin)) {
        std::unique_lock<std::mutex> lock(mutex_);
        sleeping_.fetch_add(1);
        work_arrived_.wait(lock, arrived);
        sleeping_.fetch_sub(1);
    }
    seen = generation_.load();
    return !stopping_.load();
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
