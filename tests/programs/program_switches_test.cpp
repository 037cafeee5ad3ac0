// --version and --help of every program a package installs: the same version as the build's
// project version (what the Windows version resource carries), and help in one form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"

namespace {

using service_test::RunProcess;
using service_test::TProcessResult;
using ::testing::HasSubstr;

struct TProgram {
    const char* Name;
    const char* Binary;
    // Whether the program ends with statuses of its own that its help lists.
    bool HasExitStatuses;
};

const TProgram Programs[] = {
    {"ferrolink", FERROLINK_BINARY, true},
    {"kkt-emulator", KKT_EMULATOR_BINARY, true},
    {"orvane-cli", ORVANE_CLI_BINARY, true},
    {"orvane", ORVANE_BINARY, false},
};

TEST(ProgramSwitches, VersionIsExactlyTheProjectVersion)
{
    for (const auto& program : Programs) {
        SCOPED_TRACE(program.Name);
        const TProcessResult result = RunProcess({program.Binary, "--version"});
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Output, VANTREL_VERSION "\n");
        EXPECT_EQ(result.Errors, "");
    }
}

TEST(ProgramSwitches, HelpHasTheUsageLineTheSwitchesAndTheExitStatuses)
{
    for (const auto& program : Programs) {
        SCOPED_TRACE(program.Name);
        const TProcessResult result = RunProcess({program.Binary, "--help"});
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_THAT(result.Output, HasSubstr(std::string("\nUsage: ") + program.Name + " "));
        EXPECT_THAT(result.Output, HasSubstr("--version"));
        EXPECT_THAT(result.Output, HasSubstr("--help"));
        if (program.HasExitStatuses) {
            EXPECT_THAT(result.Output, HasSubstr("\nExit status: 0 "));
        }
        EXPECT_EQ(result.Errors, "");
    }
}

} // namespace
