#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "vision/builtin_stages.h"

TEST(BuiltinStages, AreFoundOnlyByTheirExactNames)
{
    const pipeline::StageRegistry& registry = vision::builtinStages();
    EXPECT_EQ(registry.count("Parallel"), 0u);
    EXPECT_EQ(registry.count(""), 0u);
    for (const auto& entry : registry) {
        std::string lower = entry.first;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(registry.count(lower), 0u) << lower;
        EXPECT_EQ(registry.count("vision::" + entry.first), 0u) << entry.first;
    }
}
