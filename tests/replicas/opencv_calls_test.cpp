// ORVANE_OPENCV_CALLS, read once in a process: each case runs in a child
// process of its own, which sets the variable before anything reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "replicas/lsh_index.h"
#include "replicas/opencv_calls.h"

namespace {

void setVariable(const boost::optional<std::string>& value)
{
    if (value)
        setenv("ORVANE_OPENCV_CALLS", value->c_str(), 1);
    else
        unsetenv("ORVANE_OPENCV_CALLS");
}

// 1 when OpenCV's calls are chosen, 2 when the copy of the LSH index is
// taken for descriptors it handles: the two must never come together.
int choices()
{
    const cv::Mat descriptors(4, replicas::LshIndex::descriptor_bytes, CV_8U, cv::Scalar(7));
    const replicas::LshParameters parameters{20, 10, 2};
    return (replicas::openCvCallsChosen() ? 1 : 0) +
           (replicas::LshIndex::chosenFor(descriptors, parameters) ? 2 : 0);
}

} // namespace

TEST(OpenCvCalls, AnyValueButEmptyOrZeroChoosesOpenCvsCallsOverTheCopies)
{
    const struct {
        const char* what;
        boost::optional<std::string> value;
        bool chosen;
    } cases[] = {
        {"unset", boost::none, false}, {"empty", std::string(), false}, {"0", std::string("0"), false},
        {"1", std::string("1"), true}, {"yes", std::string("yes"), true}, {"00", std::string("00"), true},
    };
    for (const auto& test : cases) {
        const bool chosen = test.chosen || replicas::built_for_opencv_calls;
        EXPECT_EXIT(
            {
                setVariable(test.value);
                std::exit(choices());
            },
            testing::ExitedWithCode(chosen ? 1 : 2), "")
            << test.what;
    }
}

TEST(OpenCvCalls, TheVariableIsReadOnceAtTheFirstCall)
{
    for (const bool first : {false, true}) {
        const bool chosen = first || replicas::built_for_opencv_calls;
        EXPECT_EXIT(
            {
                setVariable(std::string(first ? "1" : "0"));
                const int before = choices();
                setVariable(std::string(first ? "0" : "1"));
                std::exit(before == choices() ? before : 3);
            },
            testing::ExitedWithCode(chosen ? 1 : 2), "")
            << "set to " << first << " first";
    }
}
