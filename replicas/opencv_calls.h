#pragma once

namespace replicas {

// Whether this build takes OpenCV's own calls only (ORVANE_OPENCV_CALLS_ONLY,
// below), whatever the environment says.
#ifdef ORVANE_OPENCV_CALLS_ONLY
constexpr bool built_for_opencv_calls = true;
#else
constexpr bool built_for_opencv_calls = false;
#endif

// Whether OpenCV's own calls run in place of the copies in this folder
// (cv::cornerSubPix, cv::buildOpticalFlowPyramid, cv::calcOpticalFlowPyrLK,
// cv::ORB, the flann LSH index, cv::imread), which give their results bit
// for bit, faster, as OpenCV 4.6.0 gives them:
//   - always in a build against another OpenCV, whose results the copies
//     were never held to (the build then defines ORVANE_OPENCV_CALLS_ONLY
//     and says so when it is configured);
//   - otherwise when ORVANE_OPENCV_CALLS is set to anything but empty or 0,
//     so that a run can be repeated without the copies to tell whether a
//     difference comes from them.
// The environment is read once, at the first call.
bool openCvCallsChosen();

} // namespace replicas
