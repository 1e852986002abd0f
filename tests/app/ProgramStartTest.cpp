// SPDX-License-Identifier: MIT
// The program started as a user starts it, without a display: what it prints and its exit status.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int exitStatus = -1;  // -1: ended by a signal
    std::string out;
    std::string err;
};

std::string readAll(int descriptor) {
    std::string text;
    std::array<char, 4096> buffer{};
    ssize_t count = 0;
    while ((count = read(descriptor, buffer.data(), buffer.size())) > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    close(descriptor);
    return text;
}

// Runs the program with the given arguments in an environment without any display; the extra
// environment entries are added to it.
Outcome runProgram(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> argumentStrings{VONDREL_PROGRAM};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentStrings{"PATH=/usr/bin:/bin", "QV8DFU_SIMULATOR=default"};
    environmentStrings.insert(environmentStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (std::string& s : strings) {
            result.push_back(s.data());
        }
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argv = pointers(argumentStrings);
    std::vector<char*> envp = pointers(environmentStrings);

    int outPipe[2];
    int errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome outcome;
    // The outputs are short, far below a pipe's capacity: reading one after the other cannot block.
    outcome.out = readAll(outPipe[0]);
    outcome.err = readAll(errPipe[0]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return outcome;
    }
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int exitStatus;
    const char* stdoutStart;  // what standard output starts with
    const char* stderrStart;  // what standard error starts with
    std::size_t stderrLines;
};

// Names the case in the test list instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ProgramStartTest : public testing::TestWithParam<Case> {};

TEST_P(ProgramStartTest, PrintsAndExitsWithoutADisplay) {
    const Case& c = GetParam();
    const Outcome outcome = runProgram(c.arguments, c.environment);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(c.stdoutStart)) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with(c.stderrStart)) << outcome.err;
    EXPECT_EQ(lineCount(outcome.err), c.stderrLines) << outcome.err;
    if (*c.stdoutStart == '\0') {
        EXPECT_EQ(outcome.out, "");
    }
}

const std::string kVersionLine = std::string("vondrel ") + VONDREL_VERSION + "\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramStartTest,
    testing::Values(Case{"help", {"--help"}, {}, 0, "Usage: vondrel [--help | --version]\n", "", 0},
                    Case{"version", {"--version"}, {}, 0, kVersionLine.c_str(), "", 0},
                    Case{"unknownOption",
                         {"--frobnicate"},
                         {},
                         2,
                         "",
                         "vondrel: unknown option '--frobnicate'\nUsage: ",
                         2},
                    Case{"noDisplay", {}, {}, 1, "", "vondrel: no display to open the window on", 1},
                    Case{"noDisplayForX11", {}, {"QT_QPA_PLATFORM=xcb"}, 1, "", "vondrel: no display", 1}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The version line is the whole of standard output, so that scripts can read it.
TEST(ProgramVersion, IsOneLine) {
    EXPECT_EQ(runProgram({"--version"}, {}).out, kVersionLine);
}

}  // namespace
