/*
 * Checks the timecodes and the three lists made from a video's scenes: an edit decision list, an
 * ffmpeg concat list and a chapter list. The scenes come from small builders, and the expected
 * texts are written out in full, so a change of spacing or order also fails. The timecode tests
 * come first because the edit decision list is made of such labels. Frames in scene rows count
 * from 1, while timecodes count from 0.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/cut_lists.h"

namespace {

// The exact NTSC rates, about 29.97 and 59.94. The rounded decimals are tested beside them, since
// a video may give either.
const double ntsc = 30000.0 / 1001.0;
const double ntsc_double = 60000.0 / 1001.0;

// One frame, counted from 0, and its label at a rate; it is checked in both directions.
struct TimecodeCase {
    std::uint64_t frame;
    double rate;
    const char* expected;
};

// Whether `text` holds `part`, for the lines a list must have.
bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

formats::SceneListRow row(std::uint64_t scene, boost::optional<std::uint64_t> class_id, std::uint64_t first,
                          std::uint64_t last, double start, double end)
{
    formats::SceneListRow r;
    r.scene = scene;
    r.class_id = class_id;
    r.first = first;
    r.last = last;
    // Both ends belong to the scene, so frames 51 to 75 are 25 frames.
    r.frames = last - first + 1;
    r.start = start;
    r.end = end;
    return r;
}

std::vector<formats::SceneListRow> timedRows()
{
    // At 25 frames a second: 0.04 s a frame.
    return {row(0, boost::none, 1, 50, 0.0, 2.0), row(1, 3, 51, 75, 2.0, 3.0), row(2, 0, 76, 100, 3.0, 4.0)};
}

} // namespace

TEST(SmpteTimecode, CountsFramesAndSkipsTheDropFrameLabels)
{
    // In drop-frame at 29.97, ten minutes hold 10 * 1800 - 9 * 2 = 17982 frames, as nine of the
    // ten minutes skip two labels, and an hour holds six times that, 107892. Frame 1800 is the
    // first of minute 1 and so gets ;02; that minute has 1798 labels, which puts the next minute
    // at frame 3598. At 59.94 ten minutes hold 36000 - 9 * 4 = 35964.
    const std::vector<TimecodeCase> cases{
        {0, 25, "00:00:00:00"},
        {24, 25, "00:00:00:24"},
        {25, 25, "00:00:01:00"},
        {90000, 25, "01:00:00:00"},
        {24 * 3600 * 25, 25, "24:00:00:00"}, // hours go on rather than wrap
        {23, 24000.0 / 1001.0, "00:00:00:23"}, // counted at 24
        {24, 24000.0 / 1001.0, "00:00:01:00"},
        {1799, 30, "00:00:59:29"},
        {1800, 30, "00:01:00:00"},
        // Drop-frame: the labels ;00 and ;01 of each minute but every tenth
        // are skipped.
        {0, ntsc, "00:00:00;00"},
        {1799, ntsc, "00:00:59;29"},
        {1800, ntsc, "00:01:00;02"},
        {1801, ntsc, "00:01:00;03"},
        {3597, ntsc, "00:01:59;29"},
        {3598, ntsc, "00:02:00;02"},
        {17981, ntsc, "00:09:59;29"},
        {17982, ntsc, "00:10:00;00"}, // a tenth minute keeps its labels
        {17983, ntsc, "00:10:00;01"},
        {19782, ntsc, "00:11:00;02"},
        {107892, ntsc, "01:00:00;00"},
        {29, 29.97, "00:00:00;29"}, // 29.97 given as a rounded rate
        {1800, 29.97, "00:01:00;02"},
        // At 59.94 four labels are skipped.
        {3599, ntsc_double, "00:00:59;59"},
        {3600, ntsc_double, "00:01:00;04"},
        {35964, ntsc_double, "00:10:00;00"},
        {215784, ntsc_double, "01:00:00;00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formats::smpteTimecode(c.frame, c.rate), c.expected) << c.frame << " at " << c.rate;
        // The reverse direction must return the very same frame, which holds only if no two frames
        // share a label.
        EXPECT_EQ(formats::timecodeFrame(c.expected, c.rate), c.frame) << c.expected << " at " << c.rate;
    }
}

TEST(SmpteTimecode, ReadsOnlyTheLabelsARateHas)
{
    EXPECT_EQ(formats::timecodeFrame("00:01:00.02", ntsc), 1800u); // as some containers tag it
    EXPECT_EQ(formats::timecodeFrame("00:10:00;00", ntsc), 17982u);
    // The first three are well formed but name skipped labels, so no frame has them. The others
    // have a number out of range or break the fixed form of two digits a field, including a sign
    // or a trailing space that a lenient number parser would let through.
    const std::vector<std::pair<const char*, double>> refused{
        {"00:01:00;00", ntsc},        // skipped in drop-frame
        {"00:01:00;01", ntsc},
        {"00:01:00;03", ntsc_double}, // four skipped at 59.94
        {"00:00:00:25", 25},          // no such frame
        {"00:60:00:00", 25},
        {"00:00:60:00", 25},
        {"0:00:00:00", 25},
        {"+1:00:00:00", 25},
        {"00:00:00-00", 25},
        {"00:00:00:00 ", 25},
        {"", 25},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(formats::timecodeFrame(r.first, r.second)) << r.first << " at " << r.second;
}

TEST(SmpteTimecode, IsDropFrameAtTheNtscRatesOnly)
{
    for (const double rate : {ntsc, 29.97, ntsc_double, 59.94})
        EXPECT_TRUE(formats::isDropFrameRate(rate)) << rate;
    // 24000/1001 is a fractional rate too, but its timecode is counted at 24 without skipping
    // labels.
    for (const double rate : {24000.0 / 1001.0, 25.0, 30.0, 60.0, 29.5, 50.0})
        EXPECT_FALSE(formats::isDropFrameRate(rate)) << rate;
    EXPECT_EQ(formats::framesInHours(1, 25), 90000u);
    // 108000 labels less two for each of the 54 minutes that are not a tenth one.
    EXPECT_EQ(formats::framesInHours(1, ntsc), 107892u);
    EXPECT_EQ(formats::smpteTimecode(formats::framesInHours(2, ntsc_double), ntsc_double), "02:00:00;00");
}

TEST(EditDecisionList, LaysTheScenesEndToEndFromTheFirstHour)
{
    // The line break in the clip's name has to come out as a space, or the rest of the name would
    // stand on a line of its own.
    const formats::CutSource source{"take 1", "take\n1.mov", "/videos/take 1.mov", ntsc, 0};
    std::vector<formats::SceneListRow> rows{row(0, boost::none, 1, 1800, 0.0, 60.06),
                                            row(1, 4, 1801, 1830, 60.06, 61.061)};
    const std::string edl = formats::editDecisionList(rows, source);
    // The out point is the frame after the scene's last. Scene 0, frames 1 to 1800, thus runs from
    // frame 0 to frame 1800, labelled 00:01:00;02, and scene 1 starts at that same label. The
    // second pair of times is the same length laid down from 01:00:00;00 on.
    EXPECT_EQ(edl, "TITLE: take 1\n"
                   "FCM: DROP FRAME\n"
                   "\n"
                   "001  AX       V     C        00:00:00;00 00:01:00;02 01:00:00;00 01:01:00;02\n"
                   "* FROM CLIP NAME: take 1.mov\n"
                   "* SOURCE FILE: /videos/take 1.mov\n"
                   "* SCENE: 0\n"
                   "* CLASS: NONE\n"
                   "\n"
                   "002  AX       V     C        00:01:00;02 00:01:01;02 01:01:00;02 01:01:01;02\n"
                   "* FROM CLIP NAME: take 1.mov\n"
                   "* SOURCE FILE: /videos/take 1.mov\n"
                   "* SCENE: 1\n"
                   "* CLASS: 4\n");
    // Frame counts need no times; a rate they do need.
    for (auto& untimed : rows)
        untimed.start = untimed.end = boost::none;
    const std::string counted = formats::editDecisionList(rows, {"a", "a.avi", "/a.avi", 25, 0});
    EXPECT_TRUE(holds(counted, "FCM: NON-DROP FRAME\n"));
    // At 25 frames a second, 1800 frames are 72 s, or 00:01:12:00, and 1830 are 73 s and 5 frames.
    EXPECT_TRUE(holds(counted, "00:01:12:00 00:01:13:05 01:01:12:00 01:01:13:05\n"));
    // From the video's own first timecode, the record still from the hour.
    const std::string tagged = formats::editDecisionList(rows, {"a", "a.avi", "/a.avi", 25, 0, 90000 + 25});
    // The last value of the source is its first timecode as a frame number: 90000 + 25 is
    // 01:00:01:00. It moves the source times alone.
    EXPECT_TRUE(holds(tagged, "001  AX       V     C        01:00:01:00 01:01:13:00 01:00:00:00 01:01:12:00\n"))
        << tagged;
    // Without a rate, frames cannot be turned into timecodes, so the list is refused.
    EXPECT_THROW(formats::editDecisionList(rows, {"a", "a.avi", "/a.avi", 0, 0}), std::invalid_argument);
}

TEST(ConcatList, GivesEachSceneItsPointsAQuarterFrameAhead)
{
    // The video's own times begin at 1.5 s. A quarter of a frame at 25 a second is 0.01 s.
    const formats::CutSource source{"v", "v.mp4", "/videos/v.mp4", 25, 1.5};
    const std::string list = formats::concatList(timedRows(), source);
    // The first in point is 1.5 + 0 - 0.01 = 1.49 and the second 1.5 + 2 - 0.01 = 3.49. The
    // segment times leave the 1.5 out: 2 - 0.01 = 1.99. An out point lies beyond its scene's own
    // end (4.49 against 3.49 for scene 0), and the duration line gives the scene's real length.
    // The last scene has neither, so it runs to the end of the file.
    EXPECT_EQ(list, "ffconcat version 1.0\n"
                    "# segment_times 1.990000,2.990000\n"
                    "\n"
                    "# scene 0, class none, frames 1-50\n"
                    "file '/videos/v.mp4'\n"
                    "inpoint 1.490000\n"
                    "outpoint 4.490000\n"
                    "duration 2.000000\n"
                    "\n"
                    "# scene 1, class 3, frames 51-75\n"
                    "file '/videos/v.mp4'\n"
                    "inpoint 3.490000\n"
                    "outpoint 5.490000\n"
                    "duration 1.000000\n"
                    "\n"
                    "# scene 2, class 0, frames 76-100\n"
                    "file '/videos/v.mp4'\n"
                    "inpoint 4.490000\n");
    auto untimed = timedRows();
    // One scene without times is enough to refuse the whole list.
    untimed[1].start = untimed[1].end = boost::none;
    EXPECT_THROW(formats::concatList(untimed, source), std::invalid_argument);
}

TEST(ConcatList, QuotesEveryPathItCanHoldAndRefusesALineBreak)
{
    // An empty second string marks a path that must be refused. A single quote cannot stand within
    // single quotes, so it is written by closing them, adding an escaped quote and opening them
    // again. A line break would end the path's line in the list.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/a/b.mp4", "'/a/b.mp4'"},
        {"/a/it's.mp4", "'/a/it'\\''s.mp4'"},
        {"/a/''", "'/a/'\\'''\\'''"},
        {"/a/x\\y #1 \"z\".mp4", "'/a/x\\y #1 \"z\".mp4'"}, // a backslash is itself within quotes
        {" /lead and trail/ ", "' /lead and trail/ '"},
        {"/a/\nfile '/etc/passwd'", ""},
        {"/a/b\r.mp4", ""},
    };
    for (const auto& c : cases) {
        if (c.second.empty())
            EXPECT_THROW(formats::concatQuoted(c.first), std::invalid_argument) << c.first;
        else
            EXPECT_EQ(formats::concatQuoted(c.first), c.second) << c.first;
    }
}

TEST(ChapterList, OneChapterPerSceneTitledByItsClass)
{
    auto rows = timedRows();
    rows[0].start = 0.042; // the first chapter still begins with the video
    rows[1].start = rows[0].end = 2.0000004; // rounded up to the microsecond
    // Times are whole microseconds. The shared boundary of 2.0000004 s is 2000000.4 of them and
    // becomes 2000001 both as END and as the next START, so no gap or overlap appears between the
    // chapters.
    EXPECT_EQ(formats::chapterList(rows),
              ";FFMETADATA1\n"
              "\n[CHAPTER]\nTIMEBASE=1/1000000\nSTART=0\nEND=2000001\ntitle=No class\n"
              "\n[CHAPTER]\nTIMEBASE=1/1000000\nSTART=2000001\nEND=3000000\ntitle=Class 3\n"
              "\n[CHAPTER]\nTIMEBASE=1/1000000\nSTART=3000000\nEND=4000000\ntitle=Class 0\n");
    rows[2].end = boost::none;
    EXPECT_THROW(formats::chapterList(rows), std::invalid_argument);
}

TEST(ChapterList, EscapesWhatTheMetadataFileReadsAsSyntax)
{
    // Each character that has a meaning in the file gets a backslash before it. The line break
    // itself stays, with the backslash in front of it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Class 1", "Class 1"},
        {"a=b", "a\\=b"},
        {";x#y", "\\;x\\#y"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\\nlines"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formats::metadataEscaped(c.first), c.second) << c.first;
}
