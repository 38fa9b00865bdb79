#pragma once

// The thread-sanitized build compiles a few files of this folder without
// ThreadSanitizer's check of every access: their arithmetic on a frame's
// pixels took most of the suite's time under it (docs/performance.md has
// the figures). They note what they read and write as whole ranges instead,
// so that a frame touched by two threads without a hand-off between them is
// still reported. Elsewhere the notes are nothing.
#include <cstddef>

#include <opencv2/core.hpp>

#ifdef ORVANE_TSAN_WHOLE_RANGES
extern "C" void __tsan_read_range(void* address, unsigned long size);
extern "C" void __tsan_write_range(void* address, unsigned long size);
#endif

namespace replicas {

inline void noteRead([[maybe_unused]] const void* address, [[maybe_unused]] std::size_t size)
{
#ifdef ORVANE_TSAN_WHOLE_RANGES
    __tsan_read_range(const_cast<void*>(address), size);
#endif
}

inline void noteWrite([[maybe_unused]] void* address, [[maybe_unused]] std::size_t size)
{
#ifdef ORVANE_TSAN_WHOLE_RANGES
    __tsan_write_range(address, size);
#endif
}

// From the first byte of a Mat's buffer to the end of its last row.
inline void noteRead(const cv::Mat& m)
{
    if (!m.empty())
        noteRead(m.datastart, static_cast<std::size_t>(m.dataend - m.datastart));
}

inline void noteWrite(cv::Mat& m)
{
    if (!m.empty())
        noteWrite(const_cast<unsigned char*>(m.datastart),
                  static_cast<std::size_t>(m.dataend - m.datastart));
}

} // namespace replicas
