#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "pipeline/output_status.h"

namespace testutil {

// A fixture for writers of result files: a fresh folder for the files,
// removed afterwards, and the process's record of failed writes cleared
// before and after, so that no test sees another's failure.
class OutputFolderTest : public testing::Test {
protected:
    boost::filesystem::path folder =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("orvane-output-%%%%-%%%%");

    void SetUp() override
    {
        boost::filesystem::create_directories(folder);
        pipeline::resetOutputStatus();
    }
    void TearDown() override
    {
        boost::filesystem::remove_all(folder);
        pipeline::resetOutputStatus();
    }
};

} // namespace testutil
