#include "vision/parallel_slices.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "../support/worker_threads.h"

namespace {

struct Cut {
    int count;
    int grain;
};

// Every item is handed out once, in pieces no larger than the grain and,
// where there is enough to cut, at least half of it: the callers size their
// pieces (whole vector lanes, queries worth a search call) by the grain.
TEST(ForEachSliceTest, HandsOutEveryItemOnceInPiecesOfTheGrain)
{
    const std::vector<Cut> cuts = {{0, 8}, {1, 8}, {7, 8}, {8, 8}, {9, 8},
                                   {200, 16}, {513, 32}, {100, 1}, {5, 0}};
    for (const int workers : {1, 4}) {
        const testutil::WorkerThreads threads(workers);
        for (const auto& cut : cuts) {
            SCOPED_TRACE(testing::Message() << cut.count << " items, grain " << cut.grain << ", "
                                            << workers << " workers");
            std::vector<std::atomic<int>> handed(static_cast<std::size_t>(cut.count));
            std::mutex sizes_lock;
            std::vector<int> sizes;
            vision::forEachSlice(cut.count, cut.grain, [&](const cv::Range& slice) {
                for (int i = slice.start; i < slice.end; ++i)
                    ++handed[static_cast<std::size_t>(i)];
                std::lock_guard<std::mutex> lock(sizes_lock);
                sizes.push_back(slice.size());
            });
            for (int i = 0; i < cut.count; ++i)
                EXPECT_EQ(handed[static_cast<std::size_t>(i)], 1) << "item " << i;
            const int grain = std::max(1, cut.grain);
            for (const int size : sizes) {
                EXPECT_LE(size, grain);
                EXPECT_GE(2 * size, std::min(grain, cut.count));
            }
            EXPECT_EQ(sizes.empty(), cut.count == 0);
        }
    }
}

} // namespace
