/*
 * Checks the templates that name output files, from parsing through filling to reading a finished
 * name back. Constructing a FileNameTemplate parses its text and throws TemplateProblem when it is
 * malformed; fill then puts the values in. Whether two files could get one name depends on how
 * many files a scene yields, so that is judged after parsing, by one check for clips and another
 * for images. matches, numberIn and isTemplateName work the other way, from a name to the
 * template.
 */
#include <gtest/gtest.h>

#include "scenes/file_name_template.h"

namespace {

using scenes::FileNameTemplate;

// An accepted template gives an empty string, so one taken by mistake shows up as a mismatch with
// the expected message.
std::string problemOf(const std::string& text)
{
    try {
        FileNameTemplate names(text);
    } catch (const scenes::TemplateProblem& problem) {
        return problem.what();
    }
    return "";
}

} // namespace

TEST(FileNameTemplate, FillsEachFieldAtItsWidth)
{
    // In order: name, scene, image, frame and seconds. 4.0835 lies between two milliseconds and
    // must round up to 04.084.
    const FileNameTemplate::Values values{"Megamind", 7, 2, 127, 4.0835};
    const struct {
        std::string text, name;
    } cases[] = {
        {"{name}-{scene}-{image}", "Megamind-7-2"},
        {"{name}-{scene:3}-{image:02}", "Megamind-007-02"},
        {"f{frame:6}", "f000127"},
        {"{scene:1}_{frame:2}", "7_127"}, // a width is the least, never a cut
        {"{time}", "00-00-04.084"},
        {"shot {{{scene}}}", "shot {7}"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameTemplate(c.text).fill(values), c.name) << c.text;
}

TEST(FileNameTemplate, RefusesWhatIsNoTemplateSayingWhy)
{
    // Field names are case-sensitive, so {Scene} gets the same list of fields as the unknown
    // {shot}.
    const std::string fields = "the fields are {name}, {scene}, {image}, {frame} and {time}";
    const struct {
        std::string text, problem;
    } cases[] = {
        {"", "the template is empty"},
        {"{shot}", "{shot} is no field; " + fields},
        {"{Scene}", "{Scene} is no field; " + fields},
        {"{}", "{} is no field; " + fields},
        {"{scene", "a \"{\" opens a field that no \"}\" closes (\"{{\" stands for one)"},
        {"scene}", "a \"}\" closes no field (\"}}\" stands for one)"},
        {"{scene:0}", "the width in {scene:0} must be a digit from 1 to 9"},
        {"{scene:12}", "the width in {scene:12} must be a digit from 1 to 9"},
        {"{scene:x}", "the width in {scene:x} must be a digit from 1 to 9"},
        {"{name:3}", "{name} takes no width, only numbers do"},
        {"{time:2}", "{time} takes no width, only numbers do"},
        {"shots/{scene}", "a name holds no \"/\" or \"\\\": the files stay in the output folder"},
        {"shots\\{scene}", "a name holds no \"/\" or \"\\\": the files stay in the output folder"},
        {"..{scene}", "a name holds no \"..\": the files stay in the output folder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problemOf(c.text), c.problem) << c.text;
}

TEST(FileNameTemplate, RefusesTemplatesThatWouldGiveTwoFilesOneName)
{
    // With three images a scene, {scene} alone would name all of scene 7's images "7", and {image}
    // alone would repeat 1 to 3 in each scene. The pair, or the frame number, tells them apart.
    const struct {
        std::string text;
        std::size_t images; // 0: clips
        bool taken;
    } cases[] = {
        {"{name}-{scene}", 0, true},
        {"{frame}", 0, true},
        {"{name}", 0, false},
        {"{time}", 0, false}, // two frames may round to one millisecond
        {"{scene}-{image}", 0, false}, // a clip has no image number
        {"{scene}", 1, true},
        {"{scene}", 3, false},
        {"{scene}-{image}", 3, true},
        {"{frame}", 3, true},
        {"{image}", 3, false},
        {"{name}-{time}", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.images));
        // Built outside check(), so a template that fails to parse fails the test instead of
        // passing for the expected refusal.
        const FileNameTemplate names(c.text);
        const auto check = [&] {
            if (c.images == 0)
                scenes::checkClipTemplate(names);
            else
                scenes::checkImageTemplate(names, c.images);
        };
        if (c.taken)
            EXPECT_NO_THROW(check());
        else
            EXPECT_THROW(check(), scenes::TemplateProblem);
    }
}

TEST(FileNameTemplate, KnowsItsOwnNamesAndTheNumbersInThem)
{
    // The input's name is "a+b" because a plus sign is special in regular expressions: used
    // unescaped, it would also match "aab".
    const FileNameTemplate names("{name}.{scene:3}-f{frame}");
    using Field = FileNameTemplate::Field;
    EXPECT_TRUE(names.matches("a+b", "a+b.007-f127"));
    EXPECT_TRUE(names.matches("a+b", "a+b.1234-f1"));
    EXPECT_FALSE(names.matches("a+b", "a+b.07-f127")) << "narrower than the width";
    EXPECT_FALSE(names.matches("a+b", "aab.007-f127")) << "the input's name is no pattern";
    EXPECT_FALSE(names.matches("a+b", "a+b.007-f127x"));
    // The padding is dropped, 007 reading back as 7, and a field the template lacks gives nullopt,
    // not 0.
    EXPECT_EQ(names.numberIn("a+b", "a+b.007-f127", Field::scene), std::optional<std::size_t>(7));
    EXPECT_EQ(names.numberIn("a+b", "a+b.007-f127", Field::frame), std::optional<std::size_t>(127));
    EXPECT_EQ(names.numberIn("a+b", "a+b.007-f127", Field::image), std::nullopt);
    EXPECT_TRUE(scenes::isTemplateName(names, "a+b", "a+b.007-f127.jpg", {"png", "jpg"}));
    EXPECT_FALSE(scenes::isTemplateName(names, "a+b", "a+b.007-f127.txt", {"png", "jpg"}));
    EXPECT_TRUE(FileNameTemplate("{time}").matches("x", "00-01-02.500"));
}
