// The settings file's text: the comment pre-pass, the JSON reader, and the
// way a stage looks up its member and keys.
#include <cstdint>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/ptree.hpp>

#include "fuzz_support.h"
#include "pipeline/config_files.h"
#include "pipeline/settings.h"

namespace {

// The pre-pass only blanks comments: the text keeps its length, and every
// character either stays or becomes a space, line breaks never.
void checkCommentStripping(const std::string& input)
{
    const std::string stripped = pipeline::stripJsonComments(input);
    if (stripped.size() != input.size())
        fuzz::fail("stripping comments changed the length of the text");
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (stripped[i] == input[i])
            continue;
        if (stripped[i] != ' ' || input[i] == '\n')
            fuzz::fail("stripping comments changed more than a comment's characters");
    }
}

// Every member read as a stage would read it, every key as text and as the
// two number types the stages use.
void readLikeStages(const boost::property_tree::ptree& root)
{
    for (const auto& entry : root) {
        try {
            // Of members that share a name, a stage sees only the first.
            const pipeline::StageSettings settings(root, entry.first);
            for (const auto& key : *pipeline::firstChild(root, entry.first)) {
                settings.text(key.first);
                try {
                    settings.number<double>(key.first);
                } catch (const pipeline::BadSettingError&) {
                }
                try {
                    settings.number<std::uint64_t>(key.first);
                } catch (const pipeline::BadSettingError&) {
                }
            }
        } catch (const pipeline::MissingSettingError&) {
            fuzz::fail("a member or key that the tree holds was reported missing");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzz::text(data, size);
    checkCommentStripping(input);
    boost::property_tree::ptree tree;
    try {
        pipeline::parseSettingsText(input, tree);
    } catch (const boost::property_tree::ptree_error&) {
        return 0;
    }
    readLikeStages(tree);
    return 0;
}
