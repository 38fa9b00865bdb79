/*
 * Checks the pieces of the HTML report: escaping, embedded images, the run's data read from a JSON
 * report, and the page itself. The page is searched for a few telling fragments instead of being
 * compared whole, so its other markup can change freely. Run reports are written to temporary
 * files because their reader takes a path.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>

#include "formats/report_page.h"

namespace {

// Holds a JSON text in a temporary file for as long as the object lives. The destructor removes
// the file even when an assertion or an exception ends the test early.
class JsonFile {
public:
    explicit JsonFile(const std::string& text)
        : path((boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path("orvane-page-%%%%-%%%%.json"))
                   .string())
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~JsonFile() { boost::filesystem::remove(path); }

    const std::string path;
};

// The fields without their enclosing braces, so that a test can add more before it closes the
// object.
const std::string report_fields = "\"frames\": 9, \"skipped_files\": 0, \"keyframes\": 1, \"classes\": 1, "
                                  "\"seconds\": 0.25, \"exit_status\": 0, \"stopped\": \"end of input\", "
                                  "\"error\": \"\"";

formats::ReportScene scene(std::uint64_t number, boost::optional<std::uint64_t> class_id, std::uint64_t first,
                           std::uint64_t last)
{
    formats::ReportScene scene;
    scene.row.scene = number;
    scene.row.class_id = class_id;
    scene.row.first = first;
    scene.row.last = last;
    scene.row.frames = last - first + 1;
    scene.images.push_back({"images/s" + std::to_string(number) + ".jpg", 160, 90, first});
    return scene;
}

} // namespace

TEST(ReportPage, EscapesEveryCharacterThatEndsTextOrAnAttribute)
{
    // The last two bytes are one UTF-8 character and must pass through unchanged.
    EXPECT_EQ(formats::htmlEscaped("a<b>&\"c\"'d' \xC3\xA9"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39; \xC3\xA9");
    // Text that already looks escaped is escaped again, so that the reader sees it just as it was
    // given.
    EXPECT_EQ(formats::htmlEscaped("&amp;"), "&amp;amp;");
}

TEST(ReportPage, DataUrisAreBase64WithTheirPadding)
{
    // One byte over a group of three needs two padding signs, two bytes need one. The last case
    // has an explicit length because its first byte is a null, which would otherwise end the
    // string; its result also covers the signs / and +.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formats::dataUri("image/png", bytes), "data:image/png;base64," + text) << bytes;
}

TEST(ReportPage, ReadsTheRunsSettingsWhereTheReportNamesThem)
{
    const JsonFile listed("{" + report_fields +
                          ", \"pipeline\": \"p.xml\", \"settings\": \"s.json\", "
                          "\"settings_overrides\": [\"A.b=1\", \"C.d=x\"]}");
    const auto run = formats::readReportRun(listed.path);
    EXPECT_EQ(run.pipeline, "p.xml");
    EXPECT_EQ(run.settings, "s.json");
    EXPECT_EQ(run.overrides, (std::vector<std::string>{"A.b=1", "C.d=x"}));
    EXPECT_DOUBLE_EQ(run.seconds, 0.25);

    // A report without the pipeline and settings fields is still read, leaving them empty; one
    // that lacks the basic fields, as below, is refused.
    const JsonFile older("{" + report_fields + "}");
    const auto plain = formats::readReportRun(older.path);
    EXPECT_TRUE(plain.pipeline.empty() && plain.settings.empty() && plain.overrides.empty());

    const JsonFile lacking("{\"frames\": 9}");
    EXPECT_THROW(formats::readReportRun(lacking.path), std::runtime_error);
}

TEST(ReportPage, ClassesOfMoreScenesComeFirstThenOfMoreFrames)
{
    // Class 5: one scene of 20 frames; class 3: one of 10; class 7: two.
    const std::vector<formats::ReportScene> scenes = {scene(0, boost::none, 1, 4), scene(1, 3, 5, 14),
                                                      scene(2, 7, 15, 16), scene(3, 5, 17, 36),
                                                      scene(4, 7, 37, 38)};
    // Only class 3 is given a colour. The missing last argument stands for a run without a trace.
    const std::string page = formats::reportPageText({}, scenes, {{3, "#123456"}}, boost::none);
    const auto seven = page.find("id=\"class-7\""), five = page.find("id=\"class-5\""),
               three = page.find("id=\"class-3\"");
    // npos is the largest position, so this check and the two comparisons after it together prove
    // that all three entries were found.
    ASSERT_NE(three, std::string::npos);
    EXPECT_LT(seven, five);
    EXPECT_LT(five, three);
    // Scene 0 has no class, so no entry, and a band of grey.
    EXPECT_EQ(page.find("class-0\""), std::string::npos);
    // The width of a band grows with the scene's frames: 4 for frames 1 to 4, and 10 for frames 5
    // to 14 of scene 1.
    EXPECT_NE(page.find("href=\"#scene-0\" style=\"flex-grow:4;background:#9e9e9e\""), std::string::npos);
    EXPECT_NE(page.find("href=\"#scene-1\" style=\"flex-grow:10;background:#123456\""), std::string::npos);
    // No plot without a trace.
    EXPECT_EQ(page.find("id=\"detector\""), std::string::npos);
}
