/*
 * Checks how stages read their settings from a parsed JSON text: exact key lookup, optional keys,
 * strict number conversion and the wording of the errors. It also covers the record of which keys
 * were asked for, and the removal of comments before parsing. The tests start from JSON text and
 * go through the same helper, so the values have passed the settings parser and not been put into
 * a tree by hand.
 */
#include <gtest/gtest.h>

#include <functional>

#include <boost/property_tree/json_parser.hpp>

#include "pipeline/config_files.h"
#include "pipeline/settings.h"

using pipeline::StageSettings;

namespace {

boost::property_tree::ptree parse(const std::string& json)
{
    boost::property_tree::ptree tree;
    pipeline::parseSettingsText(json, tree);
    return tree;
}

} // namespace

TEST(StageSettings, ReadsDirectChildrenByExactKeyFirstOneWins)
{
    // Property tree paths use a dot as separator, so a path lookup of "a.b" would find the nested
    // "deep". The read must treat the key as one name and fail, and for the same reason a member
    // called "a.b" must be found.
    const auto tree = parse(R"({
        "SmoothImageStage": {"input_image": "a.b", "input_image": "second", "a": {"b": "deep"}},
        "SmoothImageStage": {"input_image": "other member"},
        "a.b": {"x": ""}
    })");
    StageSettings smooth(tree, "SmoothImageStage");
    EXPECT_EQ(smooth.text("input_image"), "a.b");
    EXPECT_THROW(smooth.text("a.b"), pipeline::MissingSettingError);
    StageSettings dotted(tree, "a.b");
    EXPECT_EQ(dotted.text("x"), "");
}

TEST(StageSettings, AnOptionalKeyIsNoneOnlyWhenAbsent)
{
    const auto tree = parse(R"({
        "ProcessTracksStage": {"trace_file": "first.csv", "trace_file": "second.csv", "empty": "",
                               "a": {"b": "deep"}}
    })");
    const StageSettings settings(tree, "ProcessTracksStage");
    EXPECT_EQ(settings.optionalText("trace_file"), std::string("first.csv"));
    // An empty text is a value: the key is there, so the result is not none.
    EXPECT_EQ(settings.optionalText("empty"), std::string(""));
    EXPECT_EQ(settings.optionalText("absent"), boost::none);
    EXPECT_EQ(settings.optionalText("a.b"), boost::none);
    // The needed read of the same key still fails when it is absent.
    EXPECT_THROW(settings.text("absent"), pipeline::MissingSettingError);
}

TEST(StageSettings, MissingMemberAndKeyNameWhatIsMissing)
{
    const auto tree = parse(R"({"ResizeImageStage": {"input_image": "grey"}})");
    try {
        // The accessor's constructor throws by itself, before any key is asked for.
        StageSettings settings(tree, "SmoothImageStage");
        FAIL();
    } catch (const pipeline::MissingSettingError& error) {
        EXPECT_EQ(error.stage(), "SmoothImageStage");
        EXPECT_STREQ(error.what(), "settings have no member \"SmoothImageStage\"");
    }
    StageSettings resize(tree, "ResizeImageStage");
    try {
        resize.number<double>("resize_factor");
        // The error is caught as the general property tree error, so code that handles that type
        // also handles a missing key.
        FAIL();
    } catch (const boost::property_tree::ptree_error& error) {
        EXPECT_STREQ(error.what(),
                     "settings member \"ResizeImageStage\" has no key \"resize_factor\"");
    }
}

TEST(StageSettings, NumbersMustConsumeTheWholeText)
{
    // Plain values are kept as text, so 5 and "5" read alike and blanks around the number are
    // allowed. 5.0 is kept as "5.0", and a whole-number read would stop at the dot with text left
    // over, so it is refused although its value is whole.
    const auto tree = parse(R"({"S": {
        "five": 5, "five_text": "5", "padded": " 5 ", "five_point_zero": 5.0,
        "one_and_a_half": "1.5", "words": "fast", "empty": ""
    }})");
    StageSettings s(tree, "S");
    EXPECT_EQ(s.number<std::uint64_t>("five"), 5u);
    EXPECT_EQ(s.number<std::uint64_t>("five_text"), 5u);
    EXPECT_EQ(s.number<std::uint64_t>("padded"), 5u);
    EXPECT_DOUBLE_EQ(s.number<double>("one_and_a_half"), 1.5);
    EXPECT_DOUBLE_EQ(s.number<double>("five_point_zero"), 5.0);
    for (const char* key : {"five_point_zero", "one_and_a_half", "words", "empty"}) {
        try {
            s.number<std::uint64_t>(key);
            ADD_FAILURE() << key << " converted";
        } catch (const pipeline::BadSettingError& error) {
            EXPECT_EQ(error.key(), key);
            EXPECT_EQ(error.stage(), "S");
            EXPECT_EQ(error.need(), "a whole number from 0 to 18446744073709551615");
        }
    }
    // The conversion error can also be caught as the property tree library's own bad data error.
    EXPECT_THROW(s.number<double>("words"), boost::property_tree::ptree_bad_data);
}

TEST(StageSettings, UnsignedNumbersRefuseAMinusSignThatSignedOnesTake)
{
    // The stream read behind the typed read would wrap "-5" to 2^64 - 5.
    const auto tree = parse(R"({"S": {"minus": -5, "minus_text": " -5", "minus_zero": "-0"}})");
    StageSettings s(tree, "S");
    // "-0" is refused too, although its value would fit: the sign decides, not the result.
    for (const char* key : {"minus", "minus_text", "minus_zero"}) {
        try {
            s.number<std::uint64_t>(key);
            ADD_FAILURE() << key << " converted";
        } catch (const pipeline::BadSettingError& error) {
            EXPECT_EQ(error.key(), key);
            // The quoted value is taken from the error, so this does not fix whether the leading
            // blank of " -5" is kept in it.
            EXPECT_EQ(std::string(error.what()),
                      "needs a whole number from 0 to 18446744073709551615, got \"" + error.value() +
                          "\"");
        }
    }
    EXPECT_EQ(s.number<std::int64_t>("minus_text"), -5);
    EXPECT_DOUBLE_EQ(s.number<double>("minus"), -5.0);
}

TEST(StageSettings, AValueOfTheWrongKindSaysWhatIsNeededAndWhatIsThere)
{
    const auto tree = parse(R"({"S": {
        "words": "four", "fraction": 4.5, "minus": -5, "empty": "", "object": {"a": 1},
        "list": [1, 2], "too_big": 300
    }})");
    const StageSettings s(tree, "S");
    // The read is held as a function because the number type is a template argument and differs
    // from case to case; the type decides the range named in the message.
    struct Case {
        std::string key;
        std::function<void()> read;
        std::string said;
    };
    // 4.5 read as int is quoted with the limits of int, and 300 read as an 8-bit number with 0 to
    // 255. A stream would take std::uint8_t for a character and read one sign of "300", so that
    // type needs handling as a number. An empty text and a list or object have no value worth
    // quoting and are described in words.
    const Case cases[] = {
        {"words", [&] { s.number<std::uint64_t>("words"); },
         R"(needs a whole number from 0 to 18446744073709551615, got "four")"},
        {"fraction", [&] { s.number<int>("fraction"); },
         R"(needs a whole number from -2147483648 to 2147483647, got "4.5")"},
        {"minus", [&] { s.number<std::uint8_t>("minus"); }, R"(needs a whole number from 0 to 255, got "-5")"},
        {"too_big", [&] { s.number<std::uint8_t>("too_big"); },
         R"(needs a whole number from 0 to 255, got "300")"},
        {"words", [&] { s.number<double>("words"); }, R"(needs a number, got "four")"},
        {"empty", [&] { s.number<double>("empty"); }, "needs a number, got an empty value"},
        {"object", [&] { s.number<double>("object"); }, "needs a number, got a list or an object"},
        {"list", [&] { s.number<double>("list"); }, "needs a number, got a list or an object"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.key << " converted";
        } catch (const pipeline::BadSettingError& error) {
            EXPECT_EQ(error.key(), c.key);
            EXPECT_EQ(error.what(), c.said) << c.key;
        }
    }
}

TEST(StageSettings, AMissingKeyNamesAPresentKeyThatLooksMisspelt)
{
    const auto tree = parse(R"({"P": {"input_image": "grey", "weigthing": 3, "Filter_Bufer_Size": 4}})");
    const StageSettings s(tree, "P");
    // Pairs the key asked for with the present key the error should suggest. "Filter_Bufer_Size"
    // is found despite its capitals and the missing "f"; nothing resembles "kernel_sigma", so its
    // suggestion is empty.
    const std::pair<std::string, std::string> cases[] = {
        {"weighting", "weigthing"},
        {"filter_buffer_size", "Filter_Bufer_Size"},
        {"kernel_sigma", ""},
    };
    // This read has to come first: it marks "input_image" as a key the stage uses, and the end of
    // the test relies on that.
    EXPECT_EQ(s.text("input_image"), "grey");
    for (const auto& [key, near_miss] : cases) {
        try {
            s.number<double>(key);
            ADD_FAILURE() << key << " found";
        } catch (const pipeline::MissingSettingError& error) {
            EXPECT_EQ(error.nearMiss(), near_miss) << key;
            const std::string plain = "settings member \"P\" has no key \"" + key + "\"";
            // The question about a misspelling is added just when there is a suggestion; otherwise
            // the message ends after the key.
            EXPECT_EQ(error.what(), near_miss.empty() ? plain
                                                      : plain + " (is its key \"" + near_miss +
                                                            "\" a misspelling of it?)");
        }
    }
    // A key the stage has read is its own, however close: "output_image"
    // is not "input_image" misspelt.
    try {
        s.text("output_image");
        FAIL();
    } catch (const pipeline::MissingSettingError& error) {
        EXPECT_EQ(error.nearMiss(), "");
    }
}

TEST(SettingsLookups, NoteEveryKeyAskedForFoundOrNotWhileOpen)
{
    const auto tree = parse(R"({"A": {"x": 1}, "B": {}})");
    const StageSettings before(tree, "A");
    before.text("x");
    pipeline::SettingsLookups::Keys seen;
    {
        // Lookups are noted while this object lives, through accessors opened in the meantime.
        // Opening one is enough for its member to be listed, as "B" shows with no keys, and a
        // failed read such as "absent" is noted too.
        const pipeline::SettingsLookups lookups;
        const StageSettings a(tree, "A"), b(tree, "B");
        a.text("x");
        a.optionalText("trace_file");
        EXPECT_THROW(a.text("absent"), pipeline::MissingSettingError);
        // Taken out here because the object is gone when the block ends.
        seen = lookups.keys();
    }
    EXPECT_EQ(seen, (pipeline::SettingsLookups::Keys{{"A", {"x", "trace_file", "absent"}}, {"B", {}}}));
    // Once the object is destroyed, no record is open any more.
    EXPECT_EQ(pipeline::SettingsLookups::current(), nullptr);
}

TEST(SettingsComments, AreStrippedOutsideStrings)
{
    const auto tree = parse(R"({
        // a line comment "with quotes"
        "S": { /* a block
                  comment */ "url": "http://x/*not*/y", // trailing
               "quote": "a\"//b" }
    })");
    StageSettings s(tree, "S");
    EXPECT_EQ(s.text("url"), "http://x/*not*/y");
    // The escaped quote does not end the string, so the "//" after it is still text. Taking it for
    // the end would cut off the rest of the line.
    EXPECT_EQ(s.text("quote"), "a\"//b");
}

TEST(SettingsComments, KeepLineNumbersForParseErrors)
{
    const std::string text = "{\n/* one\ntwo */\n\"S\": {\"k\": \"v\",}\n}";
    EXPECT_EQ(pipeline::stripJsonComments(text).find('\n'), text.find('\n'));
    try {
        parse(text);
        FAIL();
    } catch (const boost::property_tree::json_parser_error& error) {
        EXPECT_EQ(error.line(), 4u);
    }
}

TEST(SettingsComments, UnterminatedBlockCommentIsAnError)
{
    EXPECT_THROW(parse("{\"S\": {}} /* open"), boost::property_tree::json_parser_error);
    // An unclosed comment is left in the text as it is, so the parser meets it after the closing
    // brace and reports the error.
    EXPECT_EQ(pipeline::stripJsonComments("{} /* open"), "{} /* open");
}
