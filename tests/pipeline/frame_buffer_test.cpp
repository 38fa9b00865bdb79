#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pipeline/frame_buffer.h"

using pipeline::FrameBuffer;

// The producer hands frames over and at once tries to take each back, as the
// driver does when a run is interrupted, while the consumer takes them; the
// frames are large, so that many attempts fall while one is being copied.
// Every frame must end up either taken, whole, or taken back: never both,
// never neither.
TEST(FrameBufferTest, AFrameIsEitherTakenWholeOrTakenBack)
{
    const int frames = 300;
    FrameBuffer buffer(1);
    std::vector<int> fate(frames, 0); // 1 taken, 2 taken back
    std::vector<bool> whole(frames, true);
    std::atomic<bool> done{false};

    std::thread consumer([&] {
        cv::Mat frame;
        for (;;) {
            if (buffer.takeFront(frame)) {
                const int number = frame.at<int>(0, 0);
                fate[static_cast<std::size_t>(number)] += 1;
                whole[static_cast<std::size_t>(number)] =
                    cv::countNonZero(frame != number) == 0;
            } else if (done) {
                return;
            }
        }
    });
    for (int number = 0; number < frames; ++number) {
        buffer.push(cv::Mat(400, 400, CV_32SC1, cv::Scalar(number)));
        while (buffer.full())
            if (buffer.dropNewest())
                fate[static_cast<std::size_t>(number)] += 2;
    }
    done = true;
    consumer.join();

    for (int number = 0; number < frames; ++number) {
        SCOPED_TRACE(testing::Message() << "frame " << number);
        ASSERT_TRUE(fate[static_cast<std::size_t>(number)] == 1 ||
                    fate[static_cast<std::size_t>(number)] == 2);
        if (fate[static_cast<std::size_t>(number)] == 1) {
            EXPECT_TRUE(whole[static_cast<std::size_t>(number)]);
        }
    }
    EXPECT_TRUE(buffer.empty());
}
