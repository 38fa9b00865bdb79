// Reading the two configuration files: what the XML reader lets through and
// is refused here, and files without content. Pipes and endless files are
// run end to end in tests/e2e/bad_input_test.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>
#include <boost/property_tree/detail/file_parser_error.hpp>

#include "pipeline/config_files.h"

namespace fs = boost::filesystem;

namespace {

// The line of the parse error for `text`, or 0 when it parses.
unsigned long errorLine(const std::string& text)
{
    boost::property_tree::ptree tree;
    try {
        pipeline::parsePipelineText(text, tree);
        return 0;
    } catch (const boost::property_tree::file_parser_error& error) {
        return error.line();
    }
}

class ConfigFile : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-config-%%%%-%%%%");

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& content) const
    {
        const std::string path = (folder / name).string();
        std::ofstream(path) << content;
        return path;
    }
};

// The message of the failure reading `path` with `read`, or "" when it reads.
template <typename Read>
std::string readFailure(Read read, const std::string& path)
{
    try {
        read(path);
        return "";
    } catch (const pipeline::ConfigFileError& error) {
        return error.what();
    }
}

} // namespace

TEST(PipelineText, ClosingTagsMustCloseTheOpenElement)
{
    const struct {
        const char* text;
        unsigned long line;
    } cases[] = {
        {"<Parallel>\n<GreyscaleConvertStage/>\n</Parallel>", 0},
        {"<Parallel>\n<GreyscaleConvertStage/>\n</Paralel>", 3},
        {"<a><b></a></b>", 1},
        {"<a>\n<b>\n</b >\n</a\n>", 0},
        // Markup that is not a tag may hold what looks like one.
        {"<a q=\"</b>\" r='x>y'><!-- </c> --><![CDATA[</d>]]><?pi </e> ?></a>", 0},
        {"<!DOCTYPE a [ <!ENTITY e \"</f>\"> ]>\n<a/>", 0},
        {"<?xml version=\"1.0\"?>\n<a>\n</A>", 3},
        {"<a/><b></b><c></a>", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorLine(c.text), c.line) << c.text;
}

TEST_F(ConfigFile, FilesWithoutContentOrElementsAreRefusedByName)
{
    const struct {
        const char* name;
        const char* content;
        const char* problem;
    } cases[] = {
        {"empty.xml", "", "is empty"},
        {"blank.xml", " \n\t\n", "is empty"},
        {"comment.xml", "<!-- <GreyscaleConvertStage/> -->", "holds no elements"},
        {"declaration.xml", "<?xml version=\"1.0\"?>\n", "holds no elements"},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.name, c.content);
        EXPECT_EQ(readFailure(pipeline::readPipelineFile, path),
                  "pipeline file \"" + path + "\" " + c.problem);
    }
    const std::string wrapper = write("wrapper.xml", "<pipeline/>");
    EXPECT_EQ(readFailure(pipeline::readPipelineFile, wrapper), "");
    const std::string empty = write("empty.json", "\n");
    EXPECT_EQ(readFailure(pipeline::readSettingsFile, empty),
              "settings file \"" + empty + "\" is empty");
}
