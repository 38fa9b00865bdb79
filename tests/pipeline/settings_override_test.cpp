/*
 * Checks settings overrides written as STAGE.KEY=VALUE. Some tests apply the parsed texts to a
 * settings tree and compare it with the tree of a file edited by hand. Another writes a pipeline
 * file and a settings file to a temporary folder, configures a pipeline from them and compares the
 * error line, if there is one. The last test follows which overrides are in force as scopes open
 * and close.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>

#include "pipeline/config_files.h"
#include "pipeline/configured_pipeline.h"
#include "pipeline/settings.h"
#include "pipeline/settings_override.h"

using pipeline::Stage;

namespace {

// Reads the slot keys "input" and "output", the number "level" and the
// text "label".
class LevelStage : public Stage {
public:
    LevelStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
               std::shared_ptr<pipeline::Tray> tray)
        : Stage(name, settings, tray)
    {
        const pipeline::StageSettings config(*settings, this->name);
        bindSlots(config, pipeline::StageContract<LevelStage>{
                              pipeline::reads<bool>("input", &LevelStage::input),
                              pipeline::writes<bool>("output", &LevelStage::output),
                          });
        // The unsigned type sets the limits quoted in the expected messages, 0 to 4294967295, and
        // rules out "-1".
        config.number<unsigned>("level");
        config.text("label");
    }

private:
    std::string input, output;
};

// "SpareStage" is registered but appears neither in the pipeline file nor in the base settings, so
// an override for it can be applied to a tree yet is refused when a pipeline is configured.
const pipeline::StageRegistry registry = {
    pipeline::registryEntry<LevelStage>("LevelStage"),
    pipeline::registryEntry<LevelStage>("SpareStage"),
};

// Serves both as the starting tree and as the content of the settings file. No stage reads
// "nested"; it is there to show what happens to an object.
const std::string base_json =
    R"({"LevelStage": {"input": "source", "output": "flag", "level": 3, "label": "plain",
                       "nested": {"a": 1}}})";

boost::property_tree::ptree settingsOf(const std::string& json)
{
    boost::property_tree::ptree tree;
    pipeline::parseSettingsText(json, tree);
    return tree;
}

// Owns a folder with one pipeline file and one settings file for as long as it lives, and deletes
// the folder with its content at the end.
class ConfigFiles {
public:
    ConfigFiles()
        : folder(boost::filesystem::temp_directory_path() /
                 boost::filesystem::unique_path("orvane-override-%%%%-%%%%"))
    {
        boost::filesystem::create_directories(folder);
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // anything reads the file.
        std::ofstream(pipelineFile()) << "<LevelStage/>";
        std::ofstream(settingsFile()) << base_json;
    }
    ~ConfigFiles() { boost::filesystem::remove_all(folder); }

    std::string pipelineFile() const { return (folder / "p.xml").string(); }
    std::string settingsFile() const { return (folder / "s.json").string(); }

    // The line a run is refused with; "" when the pipeline is built.
    std::string problem(const std::vector<std::string>& texts) const
    {
        // Parsing the overrides happens inside the try as well, so a malformed text and one
        // refused during configuration both come back as a message.
        try {
            // The pipeline that is built is dropped at once, and the empty callback discards what
            // it is given; the test needs to know just whether an exception came out.
            pipeline::configurePipeline(pipelineFile(), settingsFile(), registry, "source",
                                        [](const std::string&) {}, pipeline::parseSettingOverrides(texts));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

private:
    boost::filesystem::path folder;
};

} // namespace

TEST(SettingOverride, SetsTheTreeAsTheEditedFileWouldHoldIt)
{
    // The text is split at the first "=", so "LevelStage.label=a.b=c" sets the key "label" to
    // "a.b=c". A property tree keeps plain values as text, which is why 7 or true in the edited
    // JSON equals the same characters given in an override.
    const struct {
        std::vector<std::string> texts;
        std::string edited; // base_json edited by hand to say the same
    } cases[] = {
        {{"LevelStage.level=7"}, R"({"LevelStage": {"input": "source", "output": "flag", "level": 7,
             "label": "plain", "nested": {"a": 1}}})"},
        {{"LevelStage.level=0.5"}, R"({"LevelStage": {"input": "source", "output": "flag", "level": 0.5,
             "label": "plain", "nested": {"a": 1}}})"},
        {{"LevelStage.label=true"}, R"({"LevelStage": {"input": "source", "output": "flag", "level": 3,
             "label": true, "nested": {"a": 1}}})"},
        // A slot, and text holding the option's own marks.
        {{"LevelStage.output=grey", "LevelStage.label=a.b=c"},
         R"({"LevelStage": {"input": "source", "output": "grey", "level": 3, "label": "a.b=c",
             "nested": {"a": 1}}})"},
        // The later of two wins; an object gives way to a value.
        {{"LevelStage.level=1", "LevelStage.level=2", "LevelStage.nested=x"},
         R"({"LevelStage": {"input": "source", "output": "flag", "level": 2, "label": "plain",
             "nested": "x"}})"},
        // Added at the end of the member, or as a member of its own.
        {{"LevelStage.trace_file=t.csv", "SpareStage.level=1"},
         R"({"LevelStage": {"input": "source", "output": "flag", "level": 3, "label": "plain",
             "nested": {"a": 1}, "trace_file": "t.csv"}, "SpareStage": {"level": 1}})"},
        {{"LevelStage.label="}, R"({"LevelStage": {"input": "source", "output": "flag", "level": 3,
             "label": "", "nested": {"a": 1}}})"},
    };
    for (const auto& c : cases) {
        // A fresh tree for each case, so one case's overrides do not reach the next.
        auto settings = settingsOf(base_json);
        pipeline::applySettingOverrides(settings, pipeline::parseSettingOverrides(c.texts));
        // Comparing trees takes the order of the children into account, so this also proves that a
        // changed key keeps its place and a new one goes to the end.
        EXPECT_TRUE(settings == settingsOf(c.edited)) << c.texts.front();
    }
}

TEST(SettingOverride, OnlyTheFirstOfAKeyGivenTwiceIsSetAsOnlyItIsRead)
{
    auto settings = settingsOf(R"({"S": {"k": 1, "k": 2}, "S": {"k": 3}})");
    // Readers take the first match, so a change to the second "k" or the second "S" would have no
    // effect on a stage.
    pipeline::applySettingOverrides(settings, pipeline::parseSettingOverrides({"S.k=9"}));
    EXPECT_TRUE(settings == settingsOf(R"({"S": {"k": 9, "k": 2}, "S": {"k": 3}})"));
}

TEST(SettingOverride, AGoodOneBuildsThePipelineAndABadOneIsNamedInALine)
{
    const ConfigFiles files;
    // The message quotes the override at fault, then gives the reason, with a suggestion where a
    // known name is close. With "LevelStage.level=4" and "LevelStage.lvel=5" the second is named,
    // since the first is good. A dot after the "=" belongs to the value, so "LevelStage=a.b" has
    // no stage part. In the last case the text holds a real line break, while the raw string
    // expected shows a backslash and an "n", so the message stays on one line.
    const struct {
        std::vector<std::string> texts;
        std::string problem; // "" when the pipeline is built
    } cases[] = {
        {{}, ""},
        {{"LevelStage.level=4", "LevelStage.label=x", "LevelStage.output=other"}, ""},
        {{"LevelStage.level=four"},
         R"(--set "LevelStage.level=four": member "LevelStage", key "level": needs a whole number from 0 to 4294967295, got "four")"},
        {{"LevelStage.level=-1"},
         R"(--set "LevelStage.level=-1": member "LevelStage", key "level": needs a whole number from 0 to 4294967295, got "-1")"},
        {{"LevelStage.level=4", "LevelStage.lvel=5"},
         R"(--set "LevelStage.lvel=5": the stage "LevelStage" has no key "lvel" (did you mean "level"?))"},
        {{"LevelStage.colour=red"}, R"(--set "LevelStage.colour=red": the stage "LevelStage" has no key "colour")"},
        {{"LevelStag.level=1"},
         R"(--set "LevelStag.level=1": the pipeline has no stage "LevelStag" (did you mean "LevelStage"?))"},
        // A stage of the registry, and of the settings, that this pipeline does not use.
        {{"SpareStage.level=1"}, R"(--set "SpareStage.level=1": the pipeline has no stage "SpareStage")"},
        {{"LevelStage.level"}, R"(--set "LevelStage.level": needs STAGE.KEY=VALUE, got no "=")"},
        {{"level=1"}, R"(--set "level=1": needs STAGE.KEY=VALUE, got no "." before the "=")"},
        {{"LevelStage=a.b"}, R"(--set "LevelStage=a.b": needs STAGE.KEY=VALUE, got no "." before the "=")"},
        {{".level=1"}, R"(--set ".level=1": needs STAGE.KEY=VALUE, got no stage before the ".")"},
        {{"LevelStage.=1"}, R"(--set "LevelStage.=1": needs STAGE.KEY=VALUE, got no key before the "=")"},
        {{"LevelStage.label=a\nb"},
         R"(--set "LevelStage.label=a\nb": a value given so cannot hold a line break)"},
    };
    // The list of the first case is empty, and calling back() on an empty vector is undefined,
    // hence the test before it.
    for (const auto& c : cases)
        EXPECT_EQ(files.problem(c.texts), c.problem) << (c.texts.empty() ? "none" : c.texts.back());
}

TEST(SettingOverride, TheOverridesInForceAreThoseOfTheInnermostScope)
{
    EXPECT_TRUE(pipeline::OverridesInForce::texts().empty());
    {
        const pipeline::OverridesInForce outer(pipeline::parseSettingOverrides({"A.b=1"}));
        {
            // The inner scope replaces the outer one and does not add to it: "A.b=1" is not listed
            // while the inner object lives.
            const pipeline::OverridesInForce inner(pipeline::parseSettingOverrides({"C.d=2", "E.f=3"}));
            EXPECT_EQ(pipeline::OverridesInForce::texts(), (std::vector<std::string>{"C.d=2", "E.f=3"}));
        }
        // Destroying the inner object brings the outer texts back.
        EXPECT_EQ(pipeline::OverridesInForce::texts(), std::vector<std::string>{"A.b=1"});
    }
    EXPECT_TRUE(pipeline::OverridesInForce::texts().empty());
}
