// Configuration text nested too deeply for the readers is refused before
// they recurse into it; everything the readers can take still parses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <boost/property_tree/detail/file_parser_error.hpp>
#include <boost/property_tree/ptree.hpp>

#include "pipeline/config_files.h"
#include "pipeline/nesting_depth.h"

using pipeline::max_nesting_depth;

namespace {

using Parser = std::function<void(const std::string&, boost::property_tree::ptree&)>;
// Both readers share one signature, so a table of cases can mix XML and JSON.
const Parser parse_xml = pipeline::parsePipelineText;
const Parser parse_json = pipeline::parseSettingsText;

std::string repeat(const std::string& piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// `depth` elements inside each other, one start tag per line.
std::string nestedXml(std::size_t depth, const std::string& start = "<a>\n")
{
    // Level n opens on line n, and the end tags follow together on the line after. A depth of 2
    // gives "<a>", "<a>", "</a></a>" on three lines.
    return repeat(start, depth) + repeat("</a>", depth);
}

// `depth` levels of objects and arrays in turn, one opener per line.
std::string nestedJson(std::size_t depth)
{
    std::string open, close;
    // Even levels are objects, odd ones arrays, so the outermost is an object. Closers are put in
    // front because the innermost level closes first: a depth of 2 ends in "1]}".
    for (std::size_t level = 0; level < depth; ++level) {
        open += level % 2 == 0 ? "{\"a\":\n" : "[\n";
        close = (level % 2 == 0 ? "}" : "]") + close;
    }
    return open + "1" + close;
}

std::string tooDeep()
{
    return "nesting deeper than " + std::to_string(max_nesting_depth) + " levels";
}

struct Case {
    const char* what;
    // Refers to one of the two parsers above, which outlive every table of cases.
    const Parser& parse;
    std::string text;
};

} // namespace

TEST(NestingDepth, TextsAtTheLimitParse)
{
    const Case cases[] = {
        {"elements", parse_xml, nestedXml(max_nesting_depth)},
        {"elements with attributes", parse_xml, nestedXml(max_nesting_depth, "<a b='1' c=\"/>\">")},
        {"objects and arrays", parse_json, nestedJson(max_nesting_depth)},
    };
    for (const auto& c : cases) {
        boost::property_tree::ptree tree;
        EXPECT_NO_THROW(c.parse(c.text, tree)) << c.what;
        EXPECT_FALSE(tree.empty()) << c.what;
    }
}

TEST(NestingDepth, OneLevelMoreIsAParseErrorAtTheLineThatGoesTooDeep)
{
    // With one opener per line, the first level beyond the limit opens on the line of that number,
    // and the error must name this line rather than the end of the text.
    const int deepest_line = static_cast<int>(max_nesting_depth) + 1;
    const Case cases[] = {
        {"elements", parse_xml, nestedXml(max_nesting_depth + 1)},
        {"objects and arrays", parse_json, nestedJson(max_nesting_depth + 1)},
    };
    for (const auto& c : cases) {
        boost::property_tree::ptree tree;
        try {
            c.parse(c.text, tree);
            ADD_FAILURE() << c.what << " one level too deep parsed";
        } catch (const boost::property_tree::file_parser_error& error) {
            EXPECT_EQ(error.message(), tooDeep()) << c.what;
            EXPECT_EQ(error.line(), deepest_line) << c.what;
        }
    }
}

// Each of these overflowed the reader's stack and killed the process.
TEST(NestingDepth, TextsDeepEnoughToOverflowTheStackAreRefused)
{
    const std::size_t depth = 1000000;
    // None of these texts is ever closed, so the depth must be refused before the missing ends are
    // noticed. Two hold a stray quote, in an element's name and in a comment. A count that took it
    // for the start of a string would skip all the openers after it.
    const Case cases[] = {
        {"elements", parse_xml, repeat("<a>", depth)},
        {"element named with a quote", parse_xml, "<a\"" + repeat("<a>", depth)},
        {"arrays", parse_json, "{\"a\":" + repeat("[", depth)},
        {"arrays after a comment", parse_json, "// {\"\n{\"a\":" + repeat("[", depth)},
    };
    for (const auto& c : cases) {
        boost::property_tree::ptree tree;
        try {
            c.parse(c.text, tree);
            ADD_FAILURE() << c.what << " parsed";
        } catch (const boost::property_tree::file_parser_error& error) {
            EXPECT_EQ(error.message(), tooDeep()) << c.what;
        }
    }
}

TEST(NestingDepth, MarkupAndStringsThatHoldNoLevelsAreNotCounted)
{
    // Twice the limit, so counting any of these as levels would be enough to refuse the text.
    const std::size_t many = max_nesting_depth * 2;
    const std::string starts = repeat("<a>", many);
    const std::string openers = repeat("[{", many);
    // The sibling cases do open real levels, but each closes before the next one opens, so the
    // depth must go down again as well as up. The '>' inside an attribute value must not end its
    // tag, nor an escaped quote its string.
    const Case cases[] = {
        {"comment", parse_xml, "<r><!-- " + starts + " --></r>"},
        {"character data", parse_xml, "<r><![CDATA[" + starts + "]]></r>"},
        {"processing instruction", parse_xml, "<?pi " + starts + "?><r/>"},
        {"document type", parse_xml, "<!DOCTYPE r [" + starts + "]><r/>"},
        {"attribute values", parse_xml, "<r x=\"" + starts + "\" y='" + starts + "'/>"},
        {"self-closing siblings", parse_xml, "<r>" + repeat("<a/><b c='>'/>", many) + "</r>"},
        {"closed siblings", parse_xml, "<r>" + repeat("<a>x</a>", many) + "</r>"},
        {"string", parse_json, "{\"a\": \"" + openers + "\"}"},
        {"string with escaped quotes", parse_json, "{\"a\": \"\\\"" + openers + "\\\"\"}"},
        {"comments", parse_json, "{/* " + openers + " */ \"a\": 1 // " + openers + "\n}"},
        {"closed siblings", parse_json, "{\"a\": [" + repeat("[], {}, ", many) + "1]}"},
    };
    for (const auto& c : cases) {
        boost::property_tree::ptree tree;
        EXPECT_NO_THROW(c.parse(c.text, tree)) << c.what;
        // Each text has a single element or key at the top, so a size of 1 shows that it was read
        // to a sensible result and not merely let through.
        EXPECT_EQ(tree.size(), 1u) << c.what;
    }
}
