/*
 * Checks the note lines that record setting overrides at the head of a trace, and that the
 * keyframe and class trace readers pass over them. The same rows are written with and without
 * notes, and the plain file's result serves as the expected one. Notes after the header, or with
 * no header following, must make the keyframe reader throw.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>
#include <boost/optional/optional_io.hpp>

#include "formats/class_trace.h"
#include "formats/keyframe_trace.h"
#include "formats/trace_notes.h"

namespace {

// Writes its text on construction and removes the file on destruction. Each object has its own
// random name, so a plain and a noted trace can exist side by side.
class TraceText {
public:
    explicit TraceText(const std::string& text)
        : path((boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path("orvane-trace-notes-%%%%-%%%%.csv"))
                   .string())
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~TraceText() { boost::filesystem::remove(path); }

    const std::string path;
};

} // namespace

TEST(TraceNotes, NoneAreWrittenWithoutOverridesAndOneALineWithThem)
{
    EXPECT_EQ(formats::traceNoteLines({}), "");
    EXPECT_EQ(formats::traceNoteLines({"A.b=1", "C.d=x y"}), "# --set A.b=1\n# --set C.d=x y\n");
}

TEST(TraceNotes, BothTracesReadTheSameWithNotesBeforeTheHeaderOrWithout)
{
    const std::string notes = formats::traceNoteLines({"ProcessTracksStage.weighting=5"});
    const std::string keyframe_rows = std::string(formats::keyframe_trace_header) + "\n1,0.5,0,,,,,0\n2,9,1,0.5,0,,,1\n";
    const std::string class_rows = std::string(formats::class_trace_header) + "\n1,,0,,45,\n2,1,0,12.5,45,1\n";
    // The byte order mark goes before the notes, as it can stand only at the very start of a file;
    // the header is then no longer the first line.
    for (const std::string before : {"", "\xEF\xBB\xBF"}) {
        const TraceText plain(before + keyframe_rows), noted(before + notes + keyframe_rows);
        const auto expected = formats::readKeyframeTrace(plain.path);
        const auto back = formats::readKeyframeTrace(noted.path);
        // Has to stop the test on a wrong size, since row 1 is indexed next.
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1].frame, expected[1].frame);
        EXPECT_EQ(back[1].keyframe, expected[1].keyframe);

        const TraceText plain_classes(before + class_rows), noted_classes(before + notes + class_rows);
        const auto expected_classes = formats::readClassTrace(plain_classes.path);
        const auto back_classes = formats::readClassTrace(noted_classes.path);
        ASSERT_EQ(back_classes.size(), 2u);
        EXPECT_EQ(back_classes[1].distance, expected_classes[1].distance);
    }
    // Notes stand before the header only.
    const TraceText late(std::string(formats::keyframe_trace_header) + "\n" + notes + "1,0.5,0,,,,,0\n");
    EXPECT_THROW(formats::readKeyframeTrace(late.path), std::runtime_error);
    const TraceText only_notes(notes);
    EXPECT_THROW(formats::readKeyframeTrace(only_notes.path), std::runtime_error);
}
