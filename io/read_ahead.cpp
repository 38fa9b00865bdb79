#include "io/read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <opencv2/core/utility.hpp>

namespace io {

ReadAhead::ReadAhead(std::size_t count, Decoder decode, std::size_t readers, std::size_t window)
    : count(count), decode(std::move(decode)), window(std::max<std::size_t>(window, 1)),
      slots(this->window)
{
    const std::size_t wanted = std::min({std::max<std::size_t>(readers, 1), count, this->window});
    try {
        for (std::size_t n = 0; n < wanted; ++n)
            this->readers.emplace_back(&ReadAhead::read, this);
    } catch (...) {
        stop(); // the readers already started must not outlive this
        throw;
    }
}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::read()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        room.wait(lock, [this] { return stopping || claimed >= count || claimed < taken + window; });
        if (stopping || claimed >= count)
            return;
        const std::size_t index = claimed++;
        lock.unlock();
        DecodedFile file;
        std::exception_ptr failure;
        try {
            file = decode(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (file.last && index < count) {
            count = index + 1;
            room.notify_all(); // readers waiting for room may end now
        }
        Slot& slot = slots[index % window];
        slot.file = std::move(file);
        slot.failure = failure;
        slot.ready = true;
        if (index == taken)
            arrival.notify_one();
    }
}

bool ReadAhead::next(DecodedFile& file)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping || taken >= count)
        return false;
    Slot& slot = slots[taken % window];
    arrival.wait(lock, [this, &slot] { return slot.ready || stopping; });
    if (!slot.ready)
        return false;
    file = std::move(slot.file);
    slot.file = DecodedFile();
    slot.ready = false;
    const std::exception_ptr failure = std::move(slot.failure);
    slot.failure = nullptr;
    ++taken;
    lock.unlock();
    room.notify_one();
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

void ReadAhead::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    room.notify_all();
    arrival.notify_all();
    for (auto& reader : readers)
        if (reader.joinable())
            reader.join();
    // What was decoded ahead is no longer wanted; its memory goes now, not
    // at the end of the run.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& slot : slots)
        slot = Slot();
}

std::size_t readAheadReaders()
{
    // A run given its share of the CPUs (runs side by side, as orvane-batch
    // starts them) decodes on one thread, as it did before reading ahead.
    const char* limit = std::getenv("OPENCV_FOR_THREADS_NUM");
    if (limit != nullptr && limit[0] != '\0')
        return 1;
    return static_cast<std::size_t>(std::clamp(cv::getNumberOfCPUs(), 1, max_readers));
}

std::size_t readAheadWindow(std::size_t readers)
{
    return 2 * readers;
}

} // namespace io
