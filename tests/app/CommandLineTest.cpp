// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

#include "CommandLine.h"

namespace {

using Action = app::CommandLineRequest::Action;

// One row of the table: the arguments given to parseCommandLine, the action expected, and the
// problem text expected, which is empty unless the request is refused.
struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    Action action;
    const char* problem;
};

// Names the case in the test list instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, AsksForTheRightAction) {
    const Case& c = GetParam();
    const app::CommandLineRequest request = app::parseCommandLine(c.arguments);
    EXPECT_EQ(request.action, c.action);
    EXPECT_EQ(request.problem, c.problem);
}

// The rows show that help wins over version in either order, while an unknown option is refused
// even after --help. Any argument that is not an option is refused, including "-" and the empty
// string. The lambda makes each row's name its test name, so names must stay unique and valid as
// test names.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(Case{"none", {}, Action::OpenWindow, ""}, Case{"help", {"--help"}, Action::ShowHelp, ""},
                    Case{"shortHelp", {"-h"}, Action::ShowHelp, ""},
                    Case{"version", {"--version"}, Action::ShowVersion, ""},
                    Case{"versionThenHelp", {"--version", "--help"}, Action::ShowHelp, ""},
                    Case{"helpThenVersion", {"--help", "--version"}, Action::ShowHelp, ""},
                    Case{"unknownOption", {"--verbose"}, Action::Refuse, "unknown option '--verbose'"},
                    Case{
                        "qtOption", {"-platform", "offscreen"}, Action::Refuse, "unknown option '-platform'"},
                    Case{"unknownAfterHelp", {"--help", "-x"}, Action::Refuse, "unknown option '-x'"},
                    Case{"file", {"flash.s19"}, Action::Refuse, "unexpected argument 'flash.s19'"},
                    Case{"dash", {"-"}, Action::Refuse, "unexpected argument '-'"},
                    Case{"empty", {""}, Action::Refuse, "unexpected argument ''"}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The help text must begin with the usage line and a line end, and must mention each option and
// the simulator environment variable somewhere.
TEST(CommandLineHelp, StartsWithTheUsageLineAndNamesEveryOption) {
    const std::string help = app::helpText("vondrel");
    const std::string usage = app::usageLine("vondrel");
    EXPECT_EQ(usage, "Usage: vondrel [--help | --version]");
    // Taking one character past the usage line checks that a newline follows it directly.
    EXPECT_EQ(help.substr(0, usage.size() + 1), usage + "\n");
    for (const char* option : {"--help", "--version", "QV8DFU_SIMULATOR"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
