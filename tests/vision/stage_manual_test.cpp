// The manual page orvane(1) describes the settings of every stage the
// program knows, and no stage it does not know.
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "vision/builtin_stages.h"

namespace {

// The stages a page's SETTINGS FILE section describes: the ".B <name>" tags
// of its ".TP" entries.
std::set<std::string> describedStages(const std::string& page_path)
{
    std::ifstream page(page_path);
    EXPECT_TRUE(page) << "cannot open " << page_path;
    std::set<std::string> stages;
    const std::regex tag(R"(^\.B ([A-Za-z]+)$)");
    bool in_section = false, after_tp = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) {
            in_section = line == ".SH SETTINGS FILE";
            continue;
        }
        std::smatch name;
        if (in_section && after_tp && std::regex_match(line, name, tag))
            stages.insert(name[1]);
        after_tp = line.rfind(".TP", 0) == 0;
    }
    return stages;
}

} // namespace

TEST(StageManual, DescribesExactlyTheRegisteredStages)
{
    std::set<std::string> registered;
    for (const auto& entry : vision::builtinStages())
        registered.insert(entry.first);
    const auto described = describedStages(ORVANE_MANUAL_PAGES "/orvane.1");
    for (const auto& stage : registered)
        EXPECT_TRUE(described.count(stage)) << "man/orvane.1 does not describe " << stage;
    for (const auto& stage : described)
        EXPECT_TRUE(registered.count(stage)) << "man/orvane.1 describes " << stage
                                             << ", which is no registered stage";
}
