/*
 * Runs a program and holds its exit status and both output streams against what help, version or a
 * rejected command line must give. Failures are recorded in the calling test.
 */
#include "usage_checks.h"

#include <gtest/gtest.h>

namespace e2e {

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    RunOptions options;
    options.program = program;
    return runOrvane(arguments, options);
}

void expectHelp(const RunResult& result, const std::string& usage_line,
                const std::vector<std::string>& rows)
{
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const auto out = lines(result.out);
    // Guards out[0]; a failure leaves this function only, and the calling test goes on.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], usage_line);
    for (const auto& row : rows) {
        int starting = 0;
        for (const auto& line : out) {
            const auto text = line.find_first_not_of(' ');
            // Only indented lines count as rows, and npos must be ruled out first because compare
            // throws on it.
            if (text == 0 || text == std::string::npos || line.compare(text, row.size(), row) != 0)
                continue;
            ++starting;
            const auto rest = line.substr(text + row.size());
            // A row given as "--in" also matches a line for "--input" and fails here, the rest
            // being "put".
            EXPECT_EQ(rest.rfind(" ", 0), 0u) << line;
            EXPECT_NE(rest.find_first_not_of(' '), std::string::npos) << line;
        }
        EXPECT_EQ(starting, 1) << row << " in\n" << result.out;
    }
}

void expectVersion(const RunResult& result, const std::string& program)
{
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, program + " " ORVANE_VERSION_EXPECTED "\n");
    EXPECT_EQ(result.err, "");
}

void expectRejected(const RunResult& result, const std::string& usage_line,
                    const std::string& problem)
{
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, usage_line + "\n" + problem + "\n");
    EXPECT_EQ(result.err, "");
}

} // namespace e2e
