#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "scenes/built_in_default.h"

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// detect's default is the example itself, not a copy that could drift.
TEST(BuiltInDefault, IsTheFeatureClassExampleByteForByte)
{
    EXPECT_EQ(scenes::builtInPipeline(), fileBytes(ORVANE_EXAMPLES "/feature-classes.xml"));
    EXPECT_EQ(scenes::builtInSettings(), fileBytes(ORVANE_EXAMPLES "/feature-classes.json"));
}
