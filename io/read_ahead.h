#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

namespace io {

// What one file gave: its image, or, when the image is empty, why not.
// `last` marks the end of the run, for a source whose length is known only
// once it ends: no file follows, and `problem` says why, if that needs
// saying.
struct DecodedFile {
    cv::Mat image;
    std::string problem;
    // What the decoder warned of in a file that did decode, in its words.
    std::string warning;
    bool last = false;
};

// Decodes a run of files on several threads, ahead of the one thread that
// takes them, and hands them over in their order.
//
// A reader may start on file i only once every file before i - window has
// been taken, so at most `window` files are decoded or being decoded and not
// yet taken, however many the run holds: memory stays at `window` frames
// whatever the length of the folder.
class ReadAhead {
public:
    using Decoder = std::function<DecodedFile(std::size_t index)>;

    // Starts min(readers, count) threads calling `decode` for 0 .. count - 1.
    // `decode` runs on those threads, several at once; an exception it throws
    // is thrown again by next() at that file's place.
    ReadAhead(std::size_t count, Decoder decode, std::size_t readers, std::size_t window);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Waits for the next file in order; false once all were taken or after
    // stop(). A file marked last is given, and nothing after it.
    bool next(DecodedFile& file);

    // No further file is wanted: readers start no new file, drop what they
    // decoded ahead and end once the file in hand is done. Returns when all
    // of them have ended. Called again, or by the destructor, it does nothing.
    void stop();

    std::size_t readerCount() const { return readers.size(); }

private:
    struct Slot {
        bool ready = false;
        DecodedFile file;
        std::exception_ptr failure;
    };

    void read();

    std::size_t count; // lowered when a file comes marked last
    const Decoder decode;
    const std::size_t window;

    std::mutex mutex;
    std::condition_variable room;   // readers wait here for a free slot
    std::condition_variable arrival; // the taker waits here for its file
    std::vector<Slot> slots;        // file i in slots[i % window]
    std::size_t claimed = 0;        // files a reader has started
    std::size_t taken = 0;          // files handed over by next()
    bool stopping = false;
    std::vector<std::thread> readers;
};

// How many threads decode a folder ahead of the run: one per CPU the process
// may use (as OpenCV counts them, so taskset narrows it), at most
// max_readers. Four one-thread PNG decodes outpace the stages with room to
// spare (docs/performance.md has the figures); more only take cores from
// OpenCV's workers. On two CPUs both decode, and the stages take their time
// from them: there the CPUs, not the threads, are what is short. A run whose OpenCV threads are limited by
// OPENCV_FOR_THREADS_NUM decodes on one thread.
constexpr int max_readers = 4;
std::size_t readAheadReaders();

// How many files may be decoded ahead at once with `readers` threads: each
// reader one in hand and one done, waiting its turn, so that one slow file
// does not idle the others.
std::size_t readAheadWindow(std::size_t readers);

} // namespace io
