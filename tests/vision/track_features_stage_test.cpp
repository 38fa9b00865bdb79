/*
 * Feeds frames to a stage that detects corners on one frame and follows them by optical flow on
 * the next ones, and compares the results with known movements or with OpenCV called directly. A
 * frame goes in through the tray's "grey" slot, and the positions, ttl and error lists come out
 * through three others. The stage keeps the previous image and tracks between calls, so the order
 * of frames within a test matters, and a test that wants a detection starts a fresh stage or sets
 * the "keyframe" flag. The two kinds of step are told apart by the shape of their lists.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "../support/opencv_threads.h"
#include "../support/stage_fixture.h"
#include "pipeline/settings.h"
#include "vision/track_features_stage.h"

using Points = std::vector<cv::Point2f>;
using Ttl = std::vector<unsigned char>;
using Errors = std::vector<float>;

namespace {

using Settings = std::map<std::string, std::string>;

// Setting names with the tray slots they point at. The slot names are repeated as literals in
// published() and in the tests, so a slot renamed here must be renamed there too.
const Settings good_settings = {
    {"input_image", "grey"},     {"input_keyframe", "keyframe"},
    {"output_tracks", "tracks"}, {"output_track_ttl", "ttl"},
    {"output_track_error", "error"},
};

std::shared_ptr<vision::TrackFeaturesStage> featuresStage(const Settings& keys = good_settings)
{
    std::string members;
    // The separator depends on whether anything has been written yet: the first entry opens with a
    // quote, later ones with a comma, a space and a quote, so no trailing comma is left to spoil
    // the JSON.
    for (const auto& [key, value] : keys)
        members += (members.empty() ? "\"" : ", \"") + key + "\": \"" + value + "\"";
    return testutil::makeStage<vision::TrackFeaturesStage>(
        "TrackFeaturesStage", R"({"TrackFeaturesStage": {)" + members + "}}");
}

// Smooth noise: rich in corners that optical flow can follow.
cv::Mat texture(int side)
{
    cv::Mat noise(side, side, CV_8UC1);
    // A local generator with a fixed seed makes the same side give the same pixels on each call.
    // Squares in successive frames therefore differ in position alone, which is what lets a test
    // expect an exact shift.
    cv::RNG rng(2024);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(noise, noise, cv::Size(5, 5), 1.5);
    return noise;
}

// A black frame with a textured square whose corner is at `at`.
cv::Mat squareFrame(cv::Point at, cv::Size frame = {240, 240}, int side = 160)
{
    cv::Mat img(frame, CV_8UC1, cv::Scalar(0));
    // The square must fit inside the frame, or taking the region throws. With the defaults, a
    // corner at (40, 40) reaches to 200 of 240 pixels, which leaves room for several shifts.
    texture(side).copyTo(img(cv::Rect(at, cv::Size(side, side))));
    return img;
}

// A black frame with a white square in its middle, half its size.
cv::Mat smallSquare(cv::Size frame)
{
    cv::Mat img(frame, CV_8UC1, cv::Scalar(0));
    cv::rectangle(img, cv::Rect(frame.width / 4, frame.height / 4, frame.width / 2, frame.height / 2),
                  cv::Scalar(255), cv::FILLED);
    return img;
}

const cv::Point start(40, 40);
// Whole pixels, so the texture is moved without being resampled and the expected offset is exact.
const cv::Point shift(3, 2);

// Holds copies of the lists, so a step can still be compared after later frames have replaced the
// tray's slots.
struct Published {
    Points tracks;
    Ttl ttl;
    Errors error;
};

Published published(pipeline::Tray& tray)
{
    return {*tray.get<std::shared_ptr<Points>>("tracks").value(),
            *tray.get<std::shared_ptr<Ttl>>("ttl").value(),
            *tray.get<std::shared_ptr<Errors>>("error").value()};
}

Published runFrame(vision::TrackFeaturesStage& stage, pipeline::Tray& tray, const cv::Mat& img)
{
    testutil::putImage(tray, "grey", img);
    // The caller owns the tray, often on the stack, so the shared pointer gets a deleter that does
    // nothing; the default one would delete an object that was not allocated with new.
    const std::shared_ptr<pipeline::Tray> shared(&tray, [](pipeline::Tray*) {});
    EXPECT_TRUE(stage.execute(shared));
    return published(tray);
}

bool isDetection(const Published& step)
{
    // A detection publishes 200 ones however many corners it found, and no errors. The length of
    // ttl therefore says nothing about the number of tracks after such a step.
    return step.ttl == Ttl(200, 1) && step.error.empty();
}

bool isTracking(const Published& step, std::size_t tracks)
{
    // Compares lengths only; a step in which every track was lost still counts as tracking.
    return step.tracks.size() == tracks && step.ttl.size() == tracks &&
           step.error.size() == tracks;
}

// Every track found moved by `offset`, and most tracks were found.
void expectFollowed(const Points& before, const Published& after, cv::Point2f offset)
{
    // The loop indexes all lists by the same k, so their lengths must agree first. A failed ASSERT
    // here leaves this helper only, not the test that called it.
    ASSERT_TRUE(isTracking(after, before.size()));
    std::size_t found = 0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        // A lost track has no meaningful new position, so it is left out here and counts against
        // the share checked at the end.
        if (!after.ttl[k])
            continue;
        ++found;
        EXPECT_NEAR(after.tracks[k].x, before[k].x + offset.x, 0.05) << "track " << k;
        EXPECT_NEAR(after.tracks[k].y, before[k].y + offset.y, 0.05) << "track " << k;
    }
    // Nine tenths in whole numbers: of 200 tracks at least 180 must be found, as 180 * 10 equals
    // 200 * 9.
    EXPECT_GE(found * 10, before.size() * 9);
}

// GoogleTest builds a new fixture for each test, so every test starts with a stage that has seen
// no frame and with an empty tray.
class TrackFeaturesStageTest : public testing::Test {
protected:
    std::shared_ptr<vision::TrackFeaturesStage> stage = featuresStage();
    pipeline::Tray tray;
};

} // namespace

TEST_F(TrackFeaturesStageTest, FirstFrameDetectsAndWritesTheFlagBack)
{
    const auto first = runFrame(*stage, tray, squareFrame(start));
    EXPECT_TRUE(isDetection(first));
    ASSERT_GE(first.tracks.size(), 2u);
    // Refined corners on the square's border may lie a fraction outside it.
    const cv::Rect2f square(cv::Point2f(start) - cv::Point2f(1, 1), cv::Size2f(162, 162));
    for (const auto& corner : first.tracks)
        EXPECT_TRUE(square.contains(corner)) << corner;
    // The flag was absent before this frame; the stage treats that as not set, detects because it
    // has no earlier image, and writes false.
    ASSERT_TRUE(tray.get<bool>("keyframe"));
    EXPECT_FALSE(*tray.get<bool>("keyframe"));
}

TEST_F(TrackFeaturesStageTest, TrackedPositionsFollowAMovingSquare)
{
    const auto first = runFrame(*stage, tray, squareFrame(start));
    const auto second = runFrame(*stage, tray, squareFrame(start + shift));
    expectFollowed(first.tracks, second, shift);
    const auto third = runFrame(*stage, tray, squareFrame(start + 2 * shift));
    // The second step's positions are the starting points of the third, so an error made in one
    // step would be carried into the next.
    expectFollowed(second.tracks, third, shift);
}

namespace {

// Refinement stops after 40 iterations or once a corner moves by less than 0.001 pixels. These
// values must equal the stage's, because the results are compared for exact equality.
const cv::TermCriteria refinement_criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 40,
                                           0.001);
const cv::TermCriteria tracking_criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03);

Points strongCorners(const cv::Mat& img, int max_corners, double quality)
{
    Points corners;
    // Corners lie at least 10 pixels apart, and strength is measured over 3x3 blocks by the
    // smaller eigenvalue. As the Harris measure is off, the final 0.04 has no influence.
    cv::goodFeaturesToTrack(img, corners, max_corners, quality, 10.0, cv::noArray(), 3, false,
                            0.04);
    return corners;
}

// A strong and a faint textured square (a tenth of the contrast gives corner
// strengths near 1% of the strongest), both moved by `at`.
cv::Mat strongAndFaint(cv::Point at)
{
    cv::Mat img(240, 240, CV_8UC1, cv::Scalar(0));
    const cv::Mat patch = texture(80);
    patch.copyTo(img(cv::Rect(cv::Point(20, 20) + at, patch.size())));
    cv::Mat faint;
    // Corner strength grows with the square of the gradients, so 0.1 of the contrast gives about
    // 0.1 * 0.1 = 0.01 of the strength, right at the quality limit under test.
    patch.convertTo(faint, CV_8U, 0.1);
    faint.copyTo(img(cv::Rect(cv::Point(130, 130) + at, patch.size())));
    return img;
}

} // namespace

// The fixed detector and tracker settings, against OpenCV called directly.
TEST_F(TrackFeaturesStageTest, DetectionAndTrackingMatchOpenCvWithTheFixedSettings)
{
    struct Case {
        const char* what;
        cv::Mat before;
        cv::Mat after;
        bool sensitive; // the case tells the settings it is about apart
    };
    const cv::Mat many = squareFrame(start, {320, 320}, 240);
    const cv::Mat faint = strongAndFaint({0, 0});
    // The first image counts as sensitive when it offers more than 200 corners, so that the limit
    // really cuts the list. The second does when a quality of 0.02 or 0.005 would give another
    // number of corners than 0.01, so that a changed limit cannot go unnoticed.
    const std::vector<Case> cases = {
        {"more corners than the detector keeps", many, squareFrame(start + shift, {320, 320}, 240),
         strongCorners(many, 1000, 0.01).size() > 200},
        {"faint corners near the quality limit", faint, strongAndFaint(shift),
         strongCorners(faint, 200, 0.01).size() != strongCorners(faint, 200, 0.02).size() &&
             strongCorners(faint, 200, 0.01).size() != strongCorners(faint, 200, 0.005).size()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(test.sensitive) << "the image no longer tests what it is for";
        Points corners = strongCorners(test.before, 200, 0.01);
        // The window size is a half-width: 21 searches 43x43 pixels around each corner. A zero
        // zone of (-1, -1) means that no pixels in the middle are left out.
        cv::cornerSubPix(test.before, corners, cv::Size(21, 21), cv::Size(-1, -1),
                         refinement_criteria);
        Points next;
        Ttl status;
        Errors error;
        cv::calcOpticalFlowPyrLK(test.before, test.after, corners, next, status, error,
                                 cv::Size(21, 21), 3, tracking_criteria, 0, 1e-4);

        // A stage that had already seen the previous case would track instead of detecting, so
        // each case gets its own stage and tray.
        auto fresh = featuresStage();
        pipeline::Tray own;
        EXPECT_EQ(runFrame(*fresh, own, test.before).tracks, corners);
        const auto second = runFrame(*fresh, own, test.after);
        EXPECT_EQ(second.tracks, next);
        EXPECT_EQ(second.ttl, status);
        EXPECT_EQ(second.error, error);
    }
}

// Each tracked frame's pyramid serves again as the previous one; followed
// over several frames, and with the tray's image overwritten after each
// (as a later stage writing in place would), every step is OpenCV's own
// tracking between the frames as they came.
TEST_F(TrackFeaturesStageTest, TrackingOverSeveralFramesMatchesOpenCvOnTheFrames)
{
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 4; ++k)
        frames.push_back(squareFrame(start + k * shift, {320, 320}, 200));
    Points corners = strongCorners(frames[0], 200, 0.01);
    cv::cornerSubPix(frames[0], corners, cv::Size(21, 21), cv::Size(-1, -1), refinement_criteria);
    const std::shared_ptr<pipeline::Tray> shared(&tray, [](pipeline::Tray*) {});
    Points expected = corners;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "frame " << k);
        // The tray gets a clone because the image is blanked below, while frames[k] is still
        // needed as the previous image of the next reference step.
        auto img = testutil::putImage(tray, "grey", frames[k].clone());
        ASSERT_TRUE(stage->execute(shared));
        const auto step = published(tray);
        // Blanked only after the step's results were copied out. If the stage kept a reference to
        // this image in place of its own data, the next step would start from black and differ
        // from the reference.
        img->setTo(0);
        if (k == 0) {
            EXPECT_EQ(step.tracks, corners);
            continue;
        }
        Points next;
        Ttl status;
        Errors error;
        cv::calcOpticalFlowPyrLK(frames[k - 1], frames[k], expected, next, status, error,
                                 cv::Size(21, 21), 3, tracking_criteria, 0, 1e-4);
        EXPECT_EQ(step.tracks, next);
        EXPECT_EQ(step.ttl, status);
        EXPECT_EQ(step.error, error);
        // The reference is chained like the stage: the positions found for this frame, lost tracks
        // included, are where the next step starts.
        expected = next;
    }
}

// Corners are refined in slices on OpenCV's workers; however the list is cut,
// the points are those of one refinement of the whole list.
TEST_F(TrackFeaturesStageTest, DetectionGivesTheSamePointsWithAnyNumberOfWorkers)
{
    const cv::Mat img = squareFrame(start, {320, 320}, 240);
    Points corners = strongCorners(img, 200, 0.01);
    // The list must be full, so that there are enough points to share out among the largest number
    // of workers. The reference below then refines them all in one call.
    ASSERT_EQ(corners.size(), 200u);
    cv::cornerSubPix(img, corners, cv::Size(21, 21), cv::Size(-1, -1), refinement_criteria);
    for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const testutil::OpenCvThreads threads(workers);
        auto fresh = featuresStage();
        pipeline::Tray own;
        EXPECT_EQ(runFrame(*fresh, own, img).tracks, corners);
    }
}

TEST_F(TrackFeaturesStageTest, FewerThanTwoCornersDetectAgainNextFrame)
{
    cv::Mat quadrant(120, 120, CV_8UC1, cv::Scalar(0));
    // The white area runs to the right and bottom edges of the frame, so its other three corners
    // are not inside the image.
    quadrant(cv::Rect(60, 60, 60, 60)).setTo(255); // one corner, at the middle
    struct Weak {
        const char* what;
        cv::Mat img;
        std::size_t corners;
    };
    const std::vector<Weak> weak = {
        {"blank", cv::Mat(120, 120, CV_8UC1, cv::Scalar(0)), 0},
        {"one corner", quadrant, 1},
    };
    for (const auto& test : weak) {
        SCOPED_TRACE(test.what);
        auto fresh = featuresStage();
        pipeline::Tray own;
        const auto first = runFrame(*fresh, own, test.img);
        EXPECT_TRUE(isDetection(first));
        EXPECT_EQ(first.tracks.size(), test.corners);
        // Same 120x120 size as the first frame, since a change of size would be refused. No flag
        // is set here, so only the lack of tracks can cause the second detection.
        const auto again = runFrame(*fresh, own, squareFrame({10, 10}, {120, 120}, 60));
        EXPECT_TRUE(isDetection(again));
        EXPECT_GE(again.tracks.size(), 2u);
    }
}

TEST_F(TrackFeaturesStageTest, AFewCornersStillPublish200Ones)
{
    // Nine squares of 12 pixels, 30 apart. Their sides exceed the detector's minimum distance of
    // 10, so no corner suppresses its neighbour and all 9 * 4 = 36 are kept.
    cv::Mat grid(120, 120, CV_8UC1, cv::Scalar(0));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            grid(cv::Rect(20 + col * 30, 20 + row * 30, 12, 12)).setTo(255);
    const auto first = runFrame(*stage, tray, grid);
    EXPECT_TRUE(isDetection(first));
    EXPECT_EQ(first.tracks.size(), 36u); // four per square

    cv::Mat moved;
    // The matrix is a plain translation by one pixel in x and y.
    cv::warpAffine(grid, moved, cv::Mat_<double>({2, 3}, {1, 0, 1, 0, 1, 1}), grid.size());
    // Now ttl has 36 entries instead of 200: the fixed length belongs to detections alone.
    EXPECT_TRUE(isTracking(runFrame(*stage, tray, moved), 36));
}

TEST_F(TrackFeaturesStageTest, LostTracksStayAndAreTrackedAgain)
{
    const auto first = runFrame(*stage, tray, squareFrame(start));
    const std::size_t tracks = first.tracks.size();
    const cv::Mat black(240, 240, CV_8UC1, cv::Scalar(0));
    EXPECT_TRUE(isTracking(runFrame(*stage, tray, black), tracks));
    // From a flat previous image no track can be found.
    const auto lost = runFrame(*stage, tray, squareFrame(start));
    ASSERT_TRUE(isTracking(lost, tracks));
    // A flat image has no gradients, so the smallest eigenvalue at each point is 0, below the
    // tracker's threshold of 1e-4, and every status comes out 0.
    EXPECT_EQ(lost.ttl, Ttl(tracks, 0));
    // Even with all tracks lost the stage does not detect anew; it goes on from the positions it
    // has, and the list keeps its length.
    EXPECT_TRUE(isTracking(runFrame(*stage, tray, squareFrame(start)), tracks));
}

TEST_F(TrackFeaturesStageTest, KeyframeFlagForcesADetection)
{
    const auto first = runFrame(*stage, tray, squareFrame(start));
    ASSERT_GE(first.tracks.size(), 2u) << "without the flag the next frame would track";
    tray.put("keyframe", true);
    const cv::Mat moved = squareFrame(start + shift);
    const auto redetected = runFrame(*stage, tray, moved);
    EXPECT_TRUE(isDetection(redetected));
    // A detection forced by the flag leaves it true, unlike the first frame's, which wrote false.
    // It has to be cleared before the next frame, as done below, or that frame would be detected
    // as well.
    EXPECT_TRUE(*tray.get<bool>("keyframe"));

    pipeline::Tray other;
    // A stage that has seen nothing else finds the same corners, so nothing of the earlier tracks
    // enters a forced detection.
    EXPECT_EQ(redetected.tracks, runFrame(*featuresStage(), other, moved).tracks);

    tray.put("keyframe", false);
    expectFollowed(redetected.tracks, runFrame(*stage, tray, squareFrame(start + 2 * shift)),
                   shift);
}

TEST_F(TrackFeaturesStageTest, FrameWithoutImageWritesNothingAndKeepsState)
{
    const auto first = runFrame(*stage, tray, squareFrame(start));
    auto empty = std::make_shared<pipeline::Tray>();
    EXPECT_FALSE(stage->execute(empty));
    // The slot now exists but holds a null pointer, which must count as no image, just like the
    // missing slot before.
    empty->put("grey", std::shared_ptr<cv::Mat>());
    EXPECT_FALSE(stage->execute(empty));
    // The type asked for does not matter, as each slot is expected to be empty.
    for (const char* slot : {"keyframe", "tracks", "ttl", "error"})
        EXPECT_FALSE(empty->get<int>(slot)) << slot;
    // Tracking continues from the first frame, as if the two empty ones had not come.
    expectFollowed(first.tracks, runFrame(*stage, tray, squareFrame(start + shift)), shift);
}

TEST_F(TrackFeaturesStageTest, ChangingTheTrayImageLaterDoesNotChangeThePreviousImage)
{
    // Puts the image directly rather than through runFrame, because the test needs the pointer to
    // change the pixels afterwards.
    auto img = testutil::putImage(tray, "grey", squareFrame(start));
    const std::shared_ptr<pipeline::Tray> shared(&tray, [](pipeline::Tray*) {});
    ASSERT_TRUE(stage->execute(shared));
    const auto first = published(tray);
    img->setTo(0); // as a later stage writing in place would
    expectFollowed(first.tracks, runFrame(*stage, tray, squareFrame(start + shift)), shift);
}

TEST_F(TrackFeaturesStageTest, RefusedFramesFailThroughExecuteAndKeepState)
{
    const auto first = runFrame(*stage, tray, squareFrame(start));
    // A frame of another size is refused in the stage's own words, which
    // the run's last line gives after the frame's name; OpenCV's refusals
    // are printed as they are.
    struct Refused {
        const char* what;
        cv::Mat img;
        std::string words; // empty for OpenCV's
    };
    // With a height of 200 the square still fits exactly, 40 + 160, so the size is the only thing
    // wrong with the first image.
    const Refused refused[] = {
        {"another size", squareFrame(start, {240, 200}),
         "its \"grey\" image is 240x200 pixels, unlike the 240x240 of the frames before it; it follows "
         "features only between frames of one size"},
        {"colour", cv::Mat(240, 240, CV_8UC3, cv::Scalar(9, 9, 9)), ""},
    };
    for (const auto& [what, img, words] : refused) {
        SCOPED_TRACE(what);
        const std::shared_ptr<pipeline::Tray> shared(&tray, [](pipeline::Tray*) {});
        testutil::putImage(tray, "grey", img);
        testing::internal::CaptureStdout();
        if (words.empty()) {
            EXPECT_THROW(stage->execute(shared), cv::Exception);
            EXPECT_NE(testing::internal::GetCapturedStdout().find(
                          "Error: Pipeline stage TrackFeaturesStage has exited prematurely."),
                      std::string::npos);
        } else {
            try {
                stage->execute(shared);
                ADD_FAILURE() << "taken";
            } catch (const pipeline::FrameRefused& refusal) {
                EXPECT_EQ(refusal.what(), words);
            }
            // The stage's own refusal prints nothing; its words travel in the exception alone, in
            // contrast to the OpenCV failures above.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        }
        EXPECT_TRUE(isDetection(published(tray))) << "outputs of the first frame replaced";
    }
    // The refused images have not replaced the previous one: the tracks still move by one shift
    // from the first frame.
    expectFollowed(first.tracks, runFrame(*stage, tray, squareFrame(start + shift)), shift);
}

// The smallest frame is the one its corner refinement works on, whether or
// not the frame shows a corner to refine: a run must not end or go on by
// what a tiny frame happens to show.
TEST_F(TrackFeaturesStageTest, FramesSmallerThanItsRefinementWindowAllowsAreRefused)
{
    const cv::Size smallest(47, 47); // twice the window of 21, and 5
    // One pixel short in width, then in height, so that each dimension is checked by itself.
    for (const cv::Size size : {cv::Size(46, 47), cv::Size(47, 46), cv::Size(1, 1)}) {
        for (const bool blank : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (blank ? " blank" : " with corners"));
            auto fresh = featuresStage();
            pipeline::Tray frame_tray;
            const std::shared_ptr<pipeline::Tray> shared(&frame_tray, [](pipeline::Tray*) {});
            testutil::putImage(frame_tray, "grey", blank ? cv::Mat(size, CV_8UC1, cv::Scalar(0)) : smallSquare(size));
            try {
                fresh->execute(shared);
                ADD_FAILURE() << "taken";
            } catch (const pipeline::FrameRefused& refusal) {
                EXPECT_EQ(std::string(refusal.what()),
                          "its \"grey\" image is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                              " pixels; the smallest it works on is 47x47, as its corner refinement window "
                              "reaches 21 pixels each side of a corner");
            }
        }
    }
    // Exactly 47x47 is accepted, which pins the limit from the other side.
    pipeline::Tray frame_tray;
    const std::shared_ptr<pipeline::Tray> shared(&frame_tray, [](pipeline::Tray*) {});
    testutil::putImage(frame_tray, "grey", smallSquare(smallest));
    EXPECT_TRUE(featuresStage()->execute(shared));
}

TEST_F(TrackFeaturesStageTest, ColourFirstFrameFails)
{
    // At 64x64 the frame is above the 47x47 minimum, so it is the three channels that make it
    // fail.
    testutil::putImage(tray, "grey", cv::Mat(64, 64, CV_8UC3, cv::Scalar(1, 2, 3)));
    const std::shared_ptr<pipeline::Tray> shared(&tray, [](pipeline::Tray*) {});
    testing::internal::CaptureStdout();
    EXPECT_THROW(stage->execute(shared), cv::Exception);
    testing::internal::GetCapturedStdout();
    // The flag is still unset, so it is not written back when the detection fails.
    EXPECT_FALSE(tray.get<bool>("keyframe"));
}

TEST_F(TrackFeaturesStageTest, WronglyTypedFlagFailsEvenWithoutAnImage)
{
    auto without_image = std::make_shared<pipeline::Tray>();
    // An int where the stage expects a bool. Without an image execute would otherwise return
    // false, so the exception shows that the flag is read before the image is looked for.
    without_image->put("keyframe", 1);
    testing::internal::CaptureStdout();
    try {
        stage->execute(without_image);
        ADD_FAILURE() << "no failure";
    } catch (const std::string& message) {
        EXPECT_EQ(message, "Bad cast when retrieving keyframe from tray");
    }
    testing::internal::GetCapturedStdout();
}

TEST(TrackFeaturesStageSettings, EverySettingIsRequired)
{
    // Leaves out one key at a time and expects the error to name that very key, so an entry added
    // to good_settings is covered without further changes.
    for (const auto& entry : good_settings) {
        Settings keys = good_settings;
        keys.erase(entry.first);
        try {
            featuresStage(keys);
            ADD_FAILURE() << entry.first << ": built without it";
        } catch (const pipeline::MissingSettingError& error) {
            EXPECT_EQ(error.key(), entry.first);
        }
    }
}
